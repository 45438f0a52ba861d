// The proxy that the system's own settings name, for Windows, whose users set it there
// rather than in the environment. The environment wins, as libcurl reads it: the system's
// settings are asked only when no proxy variable is set. Linux has no such settings.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kavuro {

struct ProxySetting {
    std::string proxy;    // for CURLOPT_PROXY
    std::string noProxy;  // for CURLOPT_NOPROXY
};

// The system's proxy for plain HTTP requests, or nothing.
std::optional<ProxySetting> SystemProxy();

// The settings' text as libcurl takes it: proxies is "host:port" or per scheme
// ("http=host:port;https=host:port"), the http one chosen; bypass lists hosts separated
// by ';' or spaces, "*.example" for a domain, "<local>" for names without a dot.
std::optional<ProxySetting> ProxyFromSystemSettings(std::string_view proxies,
                                                    std::string_view bypass);

}  // namespace kavuro
