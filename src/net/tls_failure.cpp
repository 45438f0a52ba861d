#include "net/tls_failure.h"

#include <curl/curl.h>

#include <array>
#include <utility>

#include "text/text.h"

namespace kavuro {
namespace {

// What the error text holds, in lower case, for each kind; the first match decides, so
// the narrower kinds come first ("certificate revoked" is a certificate problem too).
// Schannel's errors are known by their numbers: their descriptions are in the system's
// language.
constexpr std::array<std::pair<std::string_view, TlsFailure>, 27> kMarks{{
    {"0x80092010", TlsFailure::Revoked},  // CRYPT_E_REVOKED
    {"certificate revoked", TlsFailure::Revoked},
    {"0x80092012", TlsFailure::RevocationUnchecked},  // CRYPT_E_NO_REVOCATION_CHECK
    {"0x80092013", TlsFailure::RevocationUnchecked},  // CRYPT_E_REVOCATION_OFFLINE
    {"unable to get certificate crl", TlsFailure::RevocationUnchecked},
    {"crl has expired", TlsFailure::RevocationUnchecked},
    {"0x80090331", TlsFailure::NotSpoken},  // SEC_E_ALGORITHM_MISMATCH
    {"0x80090302", TlsFailure::NotSpoken},  // SEC_E_UNSUPPORTED_FUNCTION
    {"alert protocol version", TlsFailure::NotSpoken},
    {"unsupported protocol", TlsFailure::NotSpoken},
    {"no protocols available", TlsFailure::NotSpoken},
    {"alert handshake failure", TlsFailure::NotSpoken},
    {"no shared cipher", TlsFailure::NotSpoken},
    {"no cipher match", TlsFailure::NotSpoken},
    {"version too low", TlsFailure::NotSpoken},
    {"0x80090325", TlsFailure::NotTrusted},  // SEC_E_UNTRUSTED_ROOT
    {"0x800b0109", TlsFailure::NotTrusted},  // CERT_E_UNTRUSTEDROOT
    {"0x800b010a", TlsFailure::NotTrusted},  // CERT_E_CHAINING
    {"0x800b010f", TlsFailure::NotTrusted},  // CERT_E_CN_NO_MATCH
    {"0x80090322", TlsFailure::NotTrusted},  // SEC_E_WRONG_PRINCIPAL
    {"0x800b0101", TlsFailure::NotTrusted},  // CERT_E_EXPIRED
    {"0x80090328", TlsFailure::NotTrusted},  // SEC_E_CERT_EXPIRED
    {"0x80096004", TlsFailure::NotTrusted},  // TRUST_E_CERT_SIGNATURE
    {"ssl certificate problem", TlsFailure::NotTrusted},
    {"subject name", TlsFailure::NotTrusted},  // "no alternative certificate subject name"
    {"certificate verify failed", TlsFailure::NotTrusted},
    {"self-signed certificate", TlsFailure::NotTrusted},
}};

bool IsTlsResult(int result) {
    switch (static_cast<CURLcode>(result)) {
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_SHUTDOWN_FAILED:
            return true;
        default:
            return false;
    }
}

}  // namespace

TlsFailure ClassifyTlsFailure(int result, std::string_view errorText) {
    if (!IsTlsResult(result)) {
        return TlsFailure::None;
    }
    const std::string text = AsciiLowerCase(errorText);
    for (const auto& [mark, failure] : kMarks) {
        if (text.find(mark) != std::string::npos) {
            return failure;
        }
    }
    // libcurl says "the peer failed verification" whatever the backend's reason.
    return result == CURLE_PEER_FAILED_VERIFICATION ? TlsFailure::NotTrusted : TlsFailure::Other;
}

}  // namespace kavuro
