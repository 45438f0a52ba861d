/*
 * Opens the process's single libcurl share handle on the first successful call. It runs global
 * init first, then shares the DNS cache and TLS sessions, guarded by one mutex per kind of shared
 * data. Later calls return the same handle under the opening mutex. A failed open stores nothing,
 * so the next caller tries again; once opened, the share and its lock table are never freed.
 */
#include "net/curl_share.h"

#include <array>
#include <memory>
#include <mutex>

namespace kavuro {
namespace {

// The share's user data: the lock callbacks find their mutexes through it, so it has to live as
// long as the share does.
struct Internet {
    CURLSH* share = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
};

void LockShared(CURL*, curl_lock_data data, curl_lock_access, void* internet) {
    // libcurl passes the kind of data as the index, which is below CURL_LOCK_DATA_LAST. The access
    // kind is ignored: shared and exclusive access both lock the mutex.
    static_cast<Internet*>(internet)->locks[data].lock();
}

void UnlockShared(CURL*, curl_lock_data data, void* internet) {
    static_cast<Internet*>(internet)->locks[data].unlock();
}

}  // namespace

CURLSH* ProcessCurlShare() {
    static std::mutex opening;
    static Internet* internet = nullptr;
    const std::lock_guard lock(opening);
    if (internet != nullptr) {
        return internet->share;
    }
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        return nullptr;
    }
    auto opened = std::make_unique<Internet>();
    opened->share = curl_share_init();
    if (opened->share == nullptr) {
        // Returning here frees the Internet through opened; the global init stays done.
        return nullptr;
    }
    // Connections are not shared: libcurl does not support sharing them between threads,
    // and HTTP/1.0 closes each one anyway.
    if (curl_share_setopt(opened->share, CURLSHOPT_LOCKFUNC, LockShared) != CURLSHE_OK ||
        curl_share_setopt(opened->share, CURLSHOPT_UNLOCKFUNC, UnlockShared) != CURLSHE_OK ||
        curl_share_setopt(opened->share, CURLSHOPT_USERDATA, opened.get()) != CURLSHE_OK ||
        curl_share_setopt(opened->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) != CURLSHE_OK ||
        curl_share_setopt(opened->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) !=
            CURLSHE_OK) {
        curl_share_cleanup(opened->share);
        return nullptr;
    }
    // Released so that the unique_ptr does not free what the share's user data points to.
    internet = opened.release();
    return internet->share;
}

}  // namespace kavuro
