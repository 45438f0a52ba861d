#include "net/address_check.h"

#include <curl/curl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "support/case_name.h"

namespace kavuro {
namespace {

struct AddressCase {
    const char* name;
    std::string address;
    AddressRefusal refusal;  // None when accepted
    friend void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.name; }
};

class AddressCheckTest : public testing::TestWithParam<AddressCase> {};

TEST_P(AddressCheckTest, AcceptsOnlyHttpAddressesWhosePartsFit) {
    const CheckedAddress checked = CheckAddress(GetParam().address);
    EXPECT_EQ(checked.refusal, GetParam().refusal);
    EXPECT_EQ(checked.url == nullptr, GetParam().refusal != AddressRefusal::None);
    // Only the parser has words of its own to add.
    EXPECT_EQ(checked.detail.empty(), GetParam().refusal != AddressRefusal::Unparsable);
}

const std::string kHost = "http://127.0.0.1:9";

INSTANTIATE_TEST_SUITE_P(
    Cases, AddressCheckTest,
    testing::Values(
        AddressCase{"Plain", kHost + "/fcg-bin/x.fcg?uin=1", AddressRefusal::None},
        AddressCase{"Https", "https://127.0.0.1/", AddressRefusal::None},
        AddressCase{"SchemeInCapitals", "HTTP://127.0.0.1/", AddressRefusal::None},
        AddressCase{"Empty", "", AddressRefusal::Empty},
        AddressCase{"FtpScheme", "ftp://127.0.0.1/", AddressRefusal::NotHttp},
        AddressCase{"FileScheme", "file:///etc/passwd", AddressRefusal::NotHttp},
        AddressCase{"NoScheme", "127.0.0.1:9/", AddressRefusal::NotHttp},
        AddressCase{"OneSlashOnly", "http:/127.0.0.1:9", AddressRefusal::NotHttp},
        AddressCase{"SpaceInTarget", kHost + "/a b", AddressRefusal::Unparsable},
        AddressCase{"ControlByteInTarget", kHost + "/a\x01", AddressRefusal::Unparsable},
        AddressCase{"ZeroByte", kHost + std::string("/a\0b", 4), AddressRefusal::ZeroByte},
        AddressCase{"LongestTarget", kHost + "/?uin=" + std::string(2041, '1'),
                    AddressRefusal::None},
        AddressCase{"TargetTooLong", kHost + "/?uin=" + std::string(2042, '1'),
                    AddressRefusal::TargetTooLong},
        AddressCase{"TargetWithFragmentTooLong", kHost + "/?uin=1#" + std::string(2040, 'f'),
                    AddressRefusal::TargetTooLong},
        AddressCase{"LongestHost", "http://" + std::string(255, 'h') + "/", AddressRefusal::None},
        AddressCase{"HostTooLong", "http://" + std::string(256, 'h') + "/",
                    AddressRefusal::HostTooLong},
        AddressCase{"LongestUser", "http://" + std::string(127, 'u') + "@127.0.0.1/",
                    AddressRefusal::None},
        AddressCase{"UserTooLong", "http://" + std::string(128, 'u') + "@127.0.0.1/",
                    AddressRefusal::CredentialsTooLong},
        AddressCase{"PasswordTooLong", "http://u:" + std::string(128, 'p') + "@127.0.0.1/",
                    AddressRefusal::CredentialsTooLong}),
    test::CaseName());

std::string UrlText(const CurlUrl& url) {
    char* text = nullptr;
    if (curl_url_get(url.get(), CURLUPART_URL, &text, 0) != CURLUE_OK) {
        return {};
    }
    std::string owned(text);
    curl_free(text);
    return owned;
}

// A redirect's Location, read against the address that answered with it, is checked as any
// address: it never leaves http and https, and its parts must fit.
struct RedirectCase {
    const char* name;
    std::string location;
    std::string target;  // empty when refused
    AddressRefusal refusal;
    friend void PrintTo(const RedirectCase& c, std::ostream* os) { *os << c.name; }
};

class RedirectCheckTest : public testing::TestWithParam<RedirectCase> {};

TEST_P(RedirectCheckTest, ReadsTheLocationAgainstTheAddressItCameFrom) {
    const CheckedAddress from = CheckAddress("http://u:p@127.0.0.1:9/a/b?q=1");
    ASSERT_NE(from.url, nullptr);
    const CheckedAddress target = CheckRedirect(from.url, GetParam().location);
    EXPECT_EQ(target.refusal, GetParam().refusal);
    if (GetParam().refusal == AddressRefusal::None) {
        ASSERT_NE(target.url, nullptr);
        EXPECT_EQ(UrlText(target.url), GetParam().target);
    } else {
        EXPECT_EQ(target.url, nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Locations, RedirectCheckTest,
    testing::Values(
        RedirectCase{"AbsolutePath", "/c?x=1", "http://u:p@127.0.0.1:9/c?x=1",
                     AddressRefusal::None},
        RedirectCase{"RelativePath", "c", "http://u:p@127.0.0.1:9/a/c", AddressRefusal::None},
        RedirectCase{"DotSegments", "../d/./e", "http://u:p@127.0.0.1:9/d/e", AddressRefusal::None},
        // Another server gets no credentials of this one.
        RedirectCase{"OtherServer", "https://other.example/x", "https://other.example/x",
                     AddressRefusal::None},
        RedirectCase{"SchemeRelative", "//other.example:8/y", "http://other.example:8/y",
                     AddressRefusal::None},
        RedirectCase{"SpaceEscaped", "/a b", "http://u:p@127.0.0.1:9/a%20b", AddressRefusal::None},
        RedirectCase{"Ftp", "ftp://127.0.0.1/x", "", AddressRefusal::NotHttp},
        RedirectCase{"File", "file:///etc/passwd", "", AddressRefusal::NotHttp},
        RedirectCase{"UnknownScheme", "kavuro://x/y", "", AddressRefusal::NotHttp},
        RedirectCase{"ZeroByte", std::string("/a\0b", 4), "", AddressRefusal::ZeroByte},
        RedirectCase{"HostTooLong", "http://" + std::string(256, 'h') + "/", "",
                     AddressRefusal::HostTooLong}),
    test::CaseName());

}  // namespace
}  // namespace kavuro
