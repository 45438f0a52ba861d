/*
 * Asks WinHTTP for the current user's proxy settings when no proxy environment variable is set,
 * turns them from wide text into UTF-8 and hands them to ProxyFromSystemSettings.
 */
#include <windows.h>
#include <winhttp.h>

#include <cstdlib>

#include "net/system_proxy.h"

namespace kavuro {
namespace {

// The variables libcurl reads; plain "http_proxy" is lower case only.
bool EnvironmentNamesAProxy() {
    for (const char* name :
         {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
        // A variable that is set but empty does not count.
        if (const char* value = std::getenv(name); value != nullptr && *value != '\0') {
            return true;
        }
    }
    return false;
}

std::string Narrow(const wchar_t* wide) {
    if (wide == nullptr) {
        return {};
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    // With length -1 the size includes the terminating null, so 1 or less leaves nothing to
    // convert; pop_back drops the null that the second call writes.
    if (size <= 1) {
        return {};
    }
    std::string text(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), size, nullptr, nullptr);
    text.pop_back();
    return text;
}

}  // namespace

std::optional<ProxySetting> SystemProxy() {
    if (EnvironmentNamesAProxy()) {
        return std::nullopt;
    }
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
    if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) {
        return std::nullopt;
    }
    const std::string proxies = Narrow(config.lpszProxy);
    const std::string bypass = Narrow(config.lpszProxyBypass);
    // The strings are copied above before WinHTTP's buffers are freed here; the auto-config
    // address is freed too, though it is never read.
    for (wchar_t* text : {config.lpszAutoConfigUrl, config.lpszProxy, config.lpszProxyBypass}) {
        if (text != nullptr) {
            GlobalFree(text);
        }
    }
    return ProxyFromSystemSettings(proxies, bypass);
}

}  // namespace kavuro
