/*
 * Checks that ProxyFromSystemSettings turns the system's proxy list and bypass list into the proxy
 * and no-proxy strings libcurl takes. An empty list gives no setting, a per-scheme list yields its
 * http= entry in either order, and bypass entries are trimmed, joined by commas, "*." cut to ".",
 * "<local>" expanded to three loopback names, and a lone "*" replaces the rest.
 */
#include "net/system_proxy.h"

#include <gtest/gtest.h>

namespace kavuro {
namespace {

TEST(ProxyFromSystemSettings, ReadsTheSettingsAsLibcurlTakesThem) {
    const struct {
        const char* proxies;
        const char* bypass;
        std::optional<ProxySetting> expected;
    } cases[] = {
        {"", "", std::nullopt},
        {"proxy.lan:8080", "", ProxySetting{"proxy.lan:8080", ""}},
        {"http=web.lan:3128;https=tls.lan:3129", "", ProxySetting{"web.lan:3128", ""}},
        {"https=tls.lan:3129;http=web.lan:3128", "", ProxySetting{"web.lan:3128", ""}},
        // Only other schemes: plain HTTP goes direct.
        {"https=tls.lan:3129;ftp=f.lan:21", "*.lan", std::nullopt},
        {"proxy.lan:8080", "*.example.com; intranet;<local>",
         ProxySetting{"proxy.lan:8080", ".example.com,intranet,localhost,127.0.0.1,::1"}},
        {"proxy.lan:8080", "a.lan;*", ProxySetting{"proxy.lan:8080", "*"}},
    };
    for (const auto& c : cases) {
        const std::optional<ProxySetting> got = ProxyFromSystemSettings(c.proxies, c.bypass);
        // ASSERT leaves the test at the first mismatch in presence, so c.expected is only read
        // below when both sides hold a setting.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.proxies;
        if (got) {
            EXPECT_EQ(got->proxy, c.expected->proxy) << c.proxies;
            EXPECT_EQ(got->noProxy, c.expected->noProxy) << c.bypass;
        }
    }
}

}  // namespace
}  // namespace kavuro
