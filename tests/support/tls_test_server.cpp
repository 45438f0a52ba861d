/*
 * Finds the test HTTPS server's ports in files its start script leaves in a folder, and builds
 * addresses that reach a loopback server through it.
 */
#include "support/tls_test_server.h"

#include <fstream>

namespace kavuro::test {
namespace {

// Zero stands for no port: a missing file, or one that does not start with an integer, leaves the
// stream failed.
int ReadPort(const std::string& file) {
    std::ifstream in(file);
    int port = 0;
    in >> port;
    return in ? port : 0;
}

}  // namespace

std::optional<TlsServerPorts> RunningTlsServer(const std::string& folder, std::string& whyNot) {
    const std::string here = HostPath(folder);
    // An unavailable file wins over any port files, and its first line becomes the reason.
    if (std::ifstream unavailable(here + "/unavailable"); unavailable) {
        std::getline(unavailable, whyNot);
        return std::nullopt;
    }
    const TlsServerPorts ports{ReadPort(here + "/trusted.port"),
                               ReadPort(here + "/untrusted.port")};
    if (ports.trusted == 0 || ports.untrusted == 0) {
        whyNot =
            "the HTTPS server is not running: run the tests through ctest, whose fixture "
            "tls_server_start starts it";
        return std::nullopt;
    }
    return ports;
}

std::string ThroughTlsServer(int port, int upstreamPort, const std::string& path) {
    return "https://127.0.0.1:" + std::to_string(port) + "/to/" + std::to_string(upstreamPort) +
           path;
}

}  // namespace kavuro::test
