// The one reader of HTTP heads: what the page reader and the songs' requests read of an
// answer's head, line by line as libcurl hands it over.
#include "net/http_head.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/case_name.h"

namespace kavuro {
namespace {

HeadReader ReadHead(std::string_view lines) {
    HeadReader heads;
    while (!lines.empty()) {
        const std::size_t end = std::min(lines.find('\n'), lines.size() - 1) + 1;
        heads.Read(lines.substr(0, end));
        lines.remove_prefix(end);
    }
    return heads;
}

struct HeadCase {
    const char* name;
    std::string lines;
    HttpHead head;
    friend void PrintTo(const HeadCase& c, std::ostream* os) { *os << c.name; }
};

class HeadReaderTest : public testing::TestWithParam<HeadCase> {};

TEST_P(HeadReaderTest, ReadsWhatTheRequestsNeed) {
    const HeadReader heads = ReadHead(GetParam().lines);
    const HttpHead& head = heads.Head();
    const HttpHead& expected = GetParam().head;
    EXPECT_EQ(head.status, expected.status);
    EXPECT_EQ(head.complete, expected.complete);
    EXPECT_EQ(head.contentType, expected.contentType);
    EXPECT_EQ(head.lengthSeen, expected.lengthSeen);
    EXPECT_EQ(head.length, expected.length);
    EXPECT_EQ(head.rangeStart, expected.rangeStart);
    EXPECT_EQ(head.rangeEnd, expected.rangeEnd);
    EXPECT_EQ(head.rangeTotal, expected.rangeTotal);
    EXPECT_EQ(head.etag, expected.etag);
    EXPECT_EQ(head.lastModified, expected.lastModified);
    EXPECT_EQ(head.location, expected.location);
}

INSTANTIATE_TEST_SUITE_P(
    Heads, HeadReaderTest,
    testing::Values(
        HeadCase{"Song",
                 "HTTP/1.1 200 OK\r\nContent-Type: Audio/MPEG; charset=x\r\n"
                 "Content-Length: 844\r\nETag: \"v1\"\r\n"
                 "Last-Modified: Mon, 01 Jan 2024 00:00:00 GMT\r\n\r\n",
                 {.status = 200,
                  .complete = true,
                  .contentType = "audio/mpeg",
                  .lengthSeen = true,
                  .length = 844,
                  .etag = "\"v1\"",
                  .lastModified = "Mon, 01 Jan 2024 00:00:00 GMT"}},
        HeadCase{"Range",
                 "HTTP/1.1 206 Partial\r\ncontent-range: bytes 100-843/844\r\n\r\n",
                 {.status = 206,
                  .complete = true,
                  .rangeStart = 100,
                  .rangeEnd = 843,
                  .rangeTotal = 844}},
        HeadCase{"RangeOfUnknownTotal",
                 "HTTP/1.1 206 Partial\r\nContent-Range: bytes 5-9/*\r\n",
                 {.status = 206, .rangeStart = 5, .rangeEnd = 9}},
        // A weak validator cannot ask for a range.
        HeadCase{"WeakETag",
                 "HTTP/1.1 200 OK\r\nETag: W/\"v1\"\r\n\r\n",
                 {.status = 200, .complete = true}},
        // The first length counts, the first Location that says where.
        HeadCase{"FirstFieldsCount",
                 "HTTP/1.0 302 Found\r\nLocation:\r\nLocation: /next \r\nLocation: /other\r\n"
                 "Content-Length: 10\r\ncontent-length: 2\r\n\r\n",
                 {.status = 302,
                  .complete = true,
                  .lengthSeen = true,
                  .length = 10,
                  .location = "/next"}},
        HeadCase{"LengthThatIsNoNumber",
                 "HTTP/1.0 200 OK\r\nContent-Length: x1\r\n\r\n",
                 {.status = 200, .complete = true, .lengthSeen = true}},
        HeadCase{"InterimAnswerPassedOver",
                 "HTTP/1.1 100 Continue\r\nContent-Length: 7\r\n\r\nHTTP/1.1 204 None\r\n\r\n",
                 {.status = 204, .complete = true}},
        // A chunked body's trailer is no part of the head.
        HeadCase{"TrailerAfterTheHead",
                 "HTTP/1.1 200 OK\r\nETag: \"a\"\r\n\r\nETag: \"b\"\r\nContent-Length: 9\r\n\r\n",
                 {.status = 200, .complete = true, .etag = "\"a\""}},
        HeadCase{"NewAnswerForgetsTheLast",
                 "HTTP/1.0 301 Moved\r\nLocation: /b\r\nContent-Length: 3\r\n\r\n"
                 "HTTP/1.0 200 OK\r\n",
                 {.status = 200}},
        HeadCase{"CutInsideAField", "HTTP/1.0 200 OK\r\nContent-Le", {.status = 200}}),
    test::CaseName());

TEST(HeadReader, CountsAnswersAndKnowsARedirect) {
    HeadReader heads;
    EXPECT_FALSE(heads.Begun());
    EXPECT_TRUE(heads.Read("HTTP/1.0 302 Found\r\n"));
    EXPECT_TRUE(heads.Begun());
    EXPECT_FALSE(heads.Read("Location: /next\r\n"));
    EXPECT_FALSE(heads.Head().IsRedirect());  // not before the head is whole
    heads.Read("\r\n");
    EXPECT_TRUE(heads.Head().IsRedirect());
    EXPECT_FALSE(heads.Begun());
    EXPECT_FALSE(heads.Read("HTTP/1.1 100 Continue\r\n"));
    EXPECT_EQ(heads.Answers(), 1);
    EXPECT_TRUE(heads.Read("HTTP/1.0 201 Created\r\n"));
    heads.Read("Location: /new\r\n\r\n");
    EXPECT_FALSE(heads.Head().IsRedirect());
    EXPECT_EQ(heads.Answers(), 2);
}

// The code libcurl read from the status line is the one that counts: it reads lines that
// the three digits after the first blank would not.
TEST(HeadReader, TakesTheStatusLibcurlRead) {
    HeadReader heads;
    heads.Read("HTTP/1.0  200 OK\r\n", 200);
    EXPECT_EQ(heads.Head().status, 200);
    EXPECT_EQ(HeadStatusCode("HTTP/1.0  200 OK\r\n"), 0);
    EXPECT_FALSE(heads.Read("HTTP/1.1 103 Early Hints\r\n", 103));
    EXPECT_EQ(heads.Head().status, 200);
}

}  // namespace
}  // namespace kavuro
