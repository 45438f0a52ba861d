// The tests' HTTPS server and its authority. tests/support/tls-server runs nginx on
// 127.0.0.1 for a test run (CTest starts and stops it as a fixture), speaking TLS in front
// of a test's loopback server with a certificate the test authority signed, and on another
// port with one that signs itself. A test process trusts the test authority as its TLS
// trusts the system's own authorities: tls_test_server_posix.cpp and its Windows twin say
// how, without changing what the machine trusts.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace kavuro::test {

struct TlsServerPorts {
    int trusted = 0;    // the test authority's certificate
    int untrusted = 0;  // a certificate that signs itself
};

// The running server's ports, read from folder (the path the script was given on the
// build machine); nullopt, and why in whyNot, when it is not running.
std::optional<TlsServerPorts> RunningTlsServer(const std::string& folder, std::string& whyNot);

// "https://127.0.0.1:PORT/to/UPSTREAM" + path: through the server to the loopback server
// on upstreamPort.
std::string ThroughTlsServer(int port, int upstreamPort, const std::string& path);

// The authority of the PEM file trusted by this process, as the system's own store would
// trust it, while this lives. Made before the process starts any thread.
class TrustedTestAuthority {
public:
    explicit TrustedTestAuthority(const std::string& pemFile);
    ~TrustedTestAuthority();
    TrustedTestAuthority(const TrustedTestAuthority&) = delete;
    TrustedTestAuthority& operator=(const TrustedTestAuthority&) = delete;

    bool Trusted() const { return whyNot_.empty(); }
    // Why the authority could not be trusted: the tests that need it skip, saying so.
    const std::string& WhyNot() const { return whyNot_; }

private:
    struct Platform;
    std::unique_ptr<Platform> platform_;
    std::string whyNot_;
};

// A path of the build machine as this platform's programs name it: itself on Linux, on
// Wine's Z: drive for a Windows program.
std::string HostPath(const std::string& path);

}  // namespace kavuro::test
