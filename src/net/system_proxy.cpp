/*
 * Turns the proxy and bypass text of the system's settings into the strings that libcurl's proxy
 * and no-proxy options take.
 */
#include "net/system_proxy.h"

#include <vector>

namespace kavuro {
namespace {

std::vector<std::string_view> Split(std::string_view text, std::string_view separators) {
    std::vector<std::string_view> parts;
    // Pieces between adjacent separators are empty and dropped: "a;;b" gives "a" and "b".
    while (!text.empty()) {
        const std::size_t end = text.find_first_of(separators);
        if (const std::string_view part = text.substr(0, end); !part.empty()) {
            parts.push_back(part);
        }
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return parts;
}

}  // namespace

std::optional<ProxySetting> ProxyFromSystemSettings(std::string_view proxies,
                                                    std::string_view bypass) {
    ProxySetting setting;
    for (const std::string_view entry : Split(proxies, "; \t")) {
        const std::size_t equals = entry.find('=');
        if (equals == std::string_view::npos) {
            // An http= entry always wins, and a bare entry counts only while nothing has set the
            // proxy, so "a;http=b" and "http=b;a" both give b.
            if (setting.proxy.empty()) {
                setting.proxy = entry;  // one proxy for every scheme
            }
        } else if (entry.substr(0, equals) == "http") {
            setting.proxy = entry.substr(equals + 1);
        }
    }
    if (setting.proxy.empty()) {
        return std::nullopt;
    }
    for (std::string_view host : Split(bypass, "; \t\r\n")) {
        if (host == "<local>") {
            host = "localhost,127.0.0.1,::1";  // libcurl cannot say "no dot"
        } else if (host == "*") {
            setting.noProxy.assign(1, '*');  // not = "*": GCC 12 at -O3 warns falsely
            break;
        } else if (host.starts_with("*.")) {
            // "*.example" becomes ".example".
            host.remove_prefix(1);
        }
        // Entries are joined with commas, the list form CURLOPT_NOPROXY takes.
        setting.noProxy.append(setting.noProxy.empty() ? "" : ",").append(host);
    }
    return setting;
}

}  // namespace kavuro
