// The test authority on Linux: libcurl over OpenSSL reads the authorities from the CA file
// it was built with. This process gets a mount namespace of its own, in which a copy of
// that file with the test authority added is bound over it: the machine's file and what
// every other process trusts stay as they were, and the binding goes with the process.
// Root may do that; another user may where the system lets users have namespaces.
#include <curl/curl.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "support/tls_test_server.h"

namespace kavuro::test {
namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return in ? std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())
              : std::string();
}

bool WriteTo(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    return static_cast<bool>(out << text) && static_cast<bool>(out.flush());
}

// The CA file this libcurl reads by default; empty when it has none.
std::string CurlCaFile() {
    CURL* easy = curl_easy_init();
    char* file = nullptr;
    std::string found;
    if (easy != nullptr && curl_easy_getinfo(easy, CURLINFO_CAINFO, &file) == CURLE_OK &&
        file != nullptr) {
        found = file;
    }
    curl_easy_cleanup(easy);
    return found;
}

std::string Failed(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// A mount namespace of this process's own, whose mounts reach no other. Where the user
// may not make one, a user namespace of its own, mapped to the same user and group, lets
// it (its creator holds every capability there).
std::string EnterOwnMountNamespace() {
    if (unshare(CLONE_NEWNS) != 0) {
        if (errno != EPERM) {
            return Failed("unshare(CLONE_NEWNS)");
        }
        const uid_t user = getuid();
        const gid_t group = getgid();
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            return Failed(
                "this process may make no mount namespace of its own, nor a user namespace "
                "to make one in (unshare)");
        }
        if (!WriteTo("/proc/self/setgroups", "deny") ||
            !WriteTo("/proc/self/uid_map",
                     std::to_string(user) + " " + std::to_string(user) + " 1") ||
            !WriteTo("/proc/self/gid_map",
                     std::to_string(group) + " " + std::to_string(group) + " 1")) {
            return Failed("the user namespace's maps");
        }
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return Failed("making the namespace's mounts private");
    }
    return {};
}

}  // namespace

struct TrustedTestAuthority::Platform {
    std::string caFile;  // bound over while this lives
    std::string copy;    // the copy bound over it
};

TrustedTestAuthority::TrustedTestAuthority(const std::string& pemFile)
    : platform_(std::make_unique<Platform>()) {
    const std::string authority = ReadAll(pemFile);
    const std::string caFile = CurlCaFile();
    if (authority.empty()) {
        whyNot_ = "cannot read the test authority " + pemFile;
        return;
    }
    if (caFile.empty()) {
        whyNot_ = "this libcurl reads no CA file of its own";
        return;
    }
    char copy[] = "/tmp/kavuro-authorities-XXXXXX";
    const int descriptor = mkstemp(copy);
    if (descriptor < 0) {
        whyNot_ = Failed("mkstemp");
        return;
    }
    close(descriptor);
    platform_->copy = copy;
    if (!WriteTo(copy, ReadAll(caFile) + "\n" + authority)) {
        whyNot_ = "cannot write " + platform_->copy;
        return;
    }
    if (whyNot_ = EnterOwnMountNamespace(); !whyNot_.empty()) {
        return;
    }
    if (mount(copy, caFile.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        whyNot_ = Failed("binding the authorities over " + caFile);
        return;
    }
    platform_->caFile = caFile;
}

TrustedTestAuthority::~TrustedTestAuthority() {
    if (!platform_->caFile.empty()) {
        umount(platform_->caFile.c_str());
    }
    if (!platform_->copy.empty()) {
        unlink(platform_->copy.c_str());
    }
}

std::string HostPath(const std::string& path) {
    return path;
}

}  // namespace kavuro::test
