// Secure connections that fail, told apart from libcurl's results and texts as OpenSSL
// (Linux) and Schannel (Windows, its descriptions in the system's language) write them.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <string>

#include "net/tls_failure.h"
#include "support/case_name.h"

namespace kavuro {
namespace {

// One libcurl result with the error text that came with it, and the class ClassifyTlsFailure must
// give them; PrintTo makes gtest print a case by its name alone.
struct TlsCase {
    std::string name;
    CURLcode result;
    std::string errorText;
    // None is the class for results that are no TLS failure at all, including success.
    TlsFailure failure;
    friend void PrintTo(const TlsCase& c, std::ostream* os) { *os << c.name; }
};

class TlsFailureTest : public testing::TestWithParam<TlsCase> {};

// Result code and text are judged together. The same CURLE_SSL_CONNECT_ERROR must come out
// NotSpoken, Revoked, RevocationUnchecked, NotTrusted or Other depending on its text, and an empty
// text must still give a class from the code alone.
TEST_P(TlsFailureTest, IsToldApart) {
    EXPECT_EQ(ClassifyTlsFailure(GetParam().result, GetParam().errorText), GetParam().failure);
}

// The line Schannel puts before its handshake failures, shared by the Schannel cases so that each
// one differs only in the error name, code and description after it; those descriptions are in
// English in some cases and Chinese in others.
constexpr char kSchannel[] = "schannel: next InitializeSecurityContext failed: ";

// Grouped as OpenSSL texts, Schannel texts, results without text, and results that are no TLS
// failure. Cases worth noting: "wrong version number" is Other, not NotSpoken; SchannelExpired
// arrives as a connect error yet is NotTrusted; and a timeout whose text says "SSL" is still None,
// since the result code is no TLS one.
INSTANTIATE_TEST_SUITE_P(
    Texts, TlsFailureTest,
    testing::Values(
        TlsCase{"OpenSslUnknownIssuer", CURLE_PEER_FAILED_VERIFICATION,
                "SSL certificate problem: unable to get local issuer certificate",
                TlsFailure::NotTrusted},
        TlsCase{"OpenSslSelfSigned", CURLE_PEER_FAILED_VERIFICATION,
                "SSL certificate problem: self-signed certificate", TlsFailure::NotTrusted},
        TlsCase{"OpenSslExpired", CURLE_PEER_FAILED_VERIFICATION,
                "SSL certificate problem: certificate has expired", TlsFailure::NotTrusted},
        TlsCase{"OpenSslOtherName", CURLE_PEER_FAILED_VERIFICATION,
                "SSL: no alternative certificate subject name matches target host name 'a.b'",
                TlsFailure::NotTrusted},
        TlsCase{"OpenSslRevoked", CURLE_PEER_FAILED_VERIFICATION,
                "SSL certificate problem: certificate revoked", TlsFailure::Revoked},
        TlsCase{"OpenSslOldProtocol", CURLE_SSL_CONNECT_ERROR,
                "OpenSSL/3.0.11: error:0A00042E:SSL routines::tlsv1 alert protocol version",
                TlsFailure::NotSpoken},
        TlsCase{"OpenSslNoSharedCipher", CURLE_SSL_CONNECT_ERROR,
                "error:0A000410:SSL routines::sslv3 alert handshake failure",
                TlsFailure::NotSpoken},
        TlsCase{"OpenSslNotTlsAtAll", CURLE_SSL_CONNECT_ERROR,
                "error:0A00010B:SSL routines::wrong version number", TlsFailure::Other},
        TlsCase{"SchannelUntrustedRoot", CURLE_PEER_FAILED_VERIFICATION,
                std::string(kSchannel) +
                    "SEC_E_UNTRUSTED_ROOT (0x80090325) - 证书链是由不受信任的颁发机构颁发的。",
                TlsFailure::NotTrusted},
        TlsCase{"SchannelWrongName", CURLE_PEER_FAILED_VERIFICATION,
                "schannel: SNI or certificate check failed: SEC_E_WRONG_PRINCIPAL (0x80090322) - "
                "The target principal name is incorrect.",
                TlsFailure::NotTrusted},
        TlsCase{"SchannelExpired", CURLE_SSL_CONNECT_ERROR,
                std::string(kSchannel) + "SEC_E_CERT_EXPIRED (0x80090328) - 收到的证书已过期。",
                TlsFailure::NotTrusted},
        TlsCase{"SchannelRevoked", CURLE_SSL_CONNECT_ERROR,
                std::string(kSchannel) + "Unknown error (0x80092010) - The certificate is revoked.",
                TlsFailure::Revoked},
        TlsCase{
            "SchannelNoRevocationCheck", CURLE_SSL_CONNECT_ERROR,
            std::string(kSchannel) + "Unknown error (0x80092012) - 吊销功能无法检查证书是否吊销。",
            TlsFailure::RevocationUnchecked},
        TlsCase{"SchannelRevocationOffline", CURLE_SSL_CONNECT_ERROR,
                std::string(kSchannel) +
                    "Unknown error (0x80092013) - The revocation function was unable to check "
                    "revocation because the revocation server was offline.",
                TlsFailure::RevocationUnchecked},
        TlsCase{"SchannelNoCommonAlgorithm", CURLE_SSL_CONNECT_ERROR,
                std::string(kSchannel) +
                    "SEC_E_ALGORITHM_MISMATCH (0x80090331) - 客户端和服务器无法通信，因为它们没有"
                    "通用的算法。",
                TlsFailure::NotSpoken},
        TlsCase{"SchannelUnsupportedVersion", CURLE_SSL_CONNECT_ERROR,
                std::string(kSchannel) + "SEC_E_UNSUPPORTED_FUNCTION (0x80090302) - ...",
                TlsFailure::NotSpoken},
        TlsCase{"SchannelHandshakeBroken", CURLE_SSL_CONNECT_ERROR,
                "schannel: failed to receive handshake, SSL/TLS connection failed",
                TlsFailure::Other},
        TlsCase{"VerificationWithoutText", CURLE_PEER_FAILED_VERIFICATION, "",
                TlsFailure::NotTrusted},
        TlsCase{"HandshakeWithoutText", CURLE_SSL_CONNECT_ERROR, "", TlsFailure::Other},
        TlsCase{"RefusedIsNoTlsFailure", CURLE_COULDNT_CONNECT,
                "Failed to connect to 127.0.0.1 port 443: Connection refused", TlsFailure::None},
        TlsCase{"TimeOutIsNoTlsFailure", CURLE_OPERATION_TIMEDOUT, "SSL connection timeout",
                TlsFailure::None},
        TlsCase{"NoFailure", CURLE_OK, "", TlsFailure::None}),
    test::CaseName());

}  // namespace
}  // namespace kavuro
