#include "net/address_check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "support/case_name.h"

namespace kavuro {
namespace {

struct AddressCase {
    const char* name;
    std::string address;
    std::string refusal;  // words the refusal holds; empty when accepted
    friend void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.name; }
};

class AddressCheckTest : public testing::TestWithParam<AddressCase> {};

TEST_P(AddressCheckTest, AcceptsOnlyHttpAddressesWhosePartsFit) {
    const CheckedAddress checked = CheckAddress(GetParam().address);
    if (GetParam().refusal.empty()) {
        EXPECT_NE(checked.url, nullptr);
        EXPECT_EQ(checked.refusal, "");
    } else {
        EXPECT_EQ(checked.url, nullptr);
        EXPECT_THAT(checked.refusal, testing::HasSubstr(GetParam().refusal));
    }
}

const std::string kHost = "http://127.0.0.1:9";

INSTANTIATE_TEST_SUITE_P(
    Cases, AddressCheckTest,
    testing::Values(
        AddressCase{"Plain", kHost + "/fcg-bin/x.fcg?uin=1", ""},
        AddressCase{"Https", "https://127.0.0.1/", ""},
        AddressCase{"SchemeInCapitals", "HTTP://127.0.0.1/", ""},
        AddressCase{"Empty", "", "the address is empty"},
        AddressCase{"FtpScheme", "ftp://127.0.0.1/", "does not start with http:// or https://"},
        AddressCase{"FileScheme", "file:///etc/passwd", "does not start with http:// or https://"},
        AddressCase{"NoScheme", "127.0.0.1:9/", "does not start with http:// or https://"},
        AddressCase{"OneSlashOnly", "http:/127.0.0.1:9", "does not start with http:// or https://"},
        AddressCase{"SpaceInTarget", kHost + "/a b", "the address cannot be parsed"},
        AddressCase{"ControlByteInTarget", kHost + "/a\x01", "the address cannot be parsed"},
        AddressCase{"ZeroByte", kHost + std::string("/a\0b", 4), "it holds a zero byte"},
        AddressCase{"LongestTarget", kHost + "/?uin=" + std::string(2041, '1'), ""},
        AddressCase{"TargetTooLong", kHost + "/?uin=" + std::string(2042, '1'),
                    "path and query are longer than 2047 bytes"},
        AddressCase{"TargetWithFragmentTooLong", kHost + "/?uin=1#" + std::string(2040, 'f'),
                    "path and query are longer than 2047 bytes"},
        AddressCase{"LongestHost", "http://" + std::string(255, 'h') + "/", ""},
        AddressCase{"HostTooLong", "http://" + std::string(256, 'h') + "/",
                    "host name is longer than 255 bytes"},
        AddressCase{"LongestUser", "http://" + std::string(127, 'u') + "@127.0.0.1/", ""},
        AddressCase{"UserTooLong", "http://" + std::string(128, 'u') + "@127.0.0.1/",
                    "user name or password is longer than 127 bytes"},
        AddressCase{"PasswordTooLong", "http://u:" + std::string(128, 'p') + "@127.0.0.1/",
                    "user name or password is longer than 127 bytes"}),
    test::CaseName());

}  // namespace
}  // namespace kavuro
