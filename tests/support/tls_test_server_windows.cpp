// The test authority on Windows: libcurl over Schannel trusts what the user's Root store
// holds, so it is added there, in this user's store alone, and taken out again. (Under
// Wine the store is the test prefix's own registry; a real Windows would ask the user
// before adding a root.)
#include <windows.h>

#include <wincrypt.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "support/tls_test_server.h"

namespace kavuro::test {

struct TrustedTestAuthority::Platform {
    HCERTSTORE store = nullptr;
    PCCERT_CONTEXT added = nullptr;
};

TrustedTestAuthority::TrustedTestAuthority(const std::string& pemFile)
    : platform_(std::make_unique<Platform>()) {
    std::ifstream in(HostPath(pemFile), std::ios::binary);
    const std::string pem{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    DWORD size = 0;
    if (pem.empty() ||
        !CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()),
                              CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr)) {
        whyNot_ = "cannot read the test authority " + pemFile;
        return;
    }
    std::vector<BYTE> der(size);
    CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                         der.data(), &size, nullptr, nullptr);
    platform_->store =
        CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
    if (platform_->store == nullptr ||
        !CertAddEncodedCertificateToStore(platform_->store, X509_ASN_ENCODING, der.data(), size,
                                          CERT_STORE_ADD_REPLACE_EXISTING, &platform_->added)) {
        whyNot_ = "the user's Root store takes no certificate (error " +
                  std::to_string(GetLastError()) + ")";
    }
}

TrustedTestAuthority::~TrustedTestAuthority() {
    if (platform_->added != nullptr) {
        CertDeleteCertificateFromStore(platform_->added);  // frees the context too
    }
    if (platform_->store != nullptr) {
        CertCloseStore(platform_->store, 0);
    }
}

std::string HostPath(const std::string& path) {
    if (path.empty() || path.front() != '/') {
        return path;
    }
    std::string windows = "Z:" + path;
    for (char& c : windows) {
        c = c == '/' ? '\\' : c;
    }
    return windows;
}

}  // namespace kavuro::test
