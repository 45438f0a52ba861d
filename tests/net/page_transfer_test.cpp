#include "net/page_transfer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "support/case_name.h"

namespace kavuro {
namespace {

using namespace std::chrono_literals;
using Clock = PageTransfer::Clock;

// Head lines as libcurl hands them over, one at a time, read by the head reader before
// the transfer hears them; a last line without its end comes as it is.
void FeedHead(HeadReader& heads, PageTransfer& transfer, std::string_view lines,
              Clock::time_point now) {
    while (!lines.empty()) {
        const std::size_t end = std::min(lines.find('\n'), lines.size() - 1) + 1;
        const std::string_view line = lines.substr(0, end);
        const bool begins = heads.Read(line);
        transfer.HeadLine(line, heads.Head(), begins, now);
        lines.remove_prefix(end);
    }
}

// A transfer fed by hand, with a clock the test moves.
class PageTransferTest : public testing::Test {
protected:
    void Head(std::string_view lines) { FeedHead(heads, transfer, lines, now); }
    std::size_t Body(std::string_view bytes) { return transfer.Body(bytes, heads.Head(), now); }

    PageReadLimits limits{.stallTime = 10s, .maxBodyBytes = 100, .quietAfterLength = 1s};
    Clock::time_point now = Clock::now();
    HeadReader heads;
    PageTransfer transfer{limits, now};
};

TEST_F(PageTransferTest, AnswerWithItsLengthIsDoneOnceQuiet) {
    Head("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\n");
    Body("hel");
    now += 2s;
    EXPECT_FALSE(transfer.DoneAndQuiet(now));  // two bytes are still to come
    Body("lo");
    EXPECT_FALSE(transfer.DoneAndQuiet(now + 999ms));
    EXPECT_TRUE(transfer.DoneAndQuiet(now + 1s));
    EXPECT_EQ(transfer.Watch(now + 1s), EndingKind::Whole);
    EXPECT_EQ(transfer.Shortfall(), std::nullopt);
    EXPECT_EQ(heads.Answers(), 1);
    EXPECT_EQ(transfer.TakeBody(), "hello");
}

// Only a declared length tells that a body is whole while the connection stays open.
TEST_F(PageTransferTest, AnswerWithoutALengthIsNeverDoneBeforeTheClose) {
    Head("HTTP/1.0 200 OK\r\n\r\n");
    Body("hello");
    EXPECT_FALSE(transfer.DoneAndQuiet(now + 5s));
    EXPECT_EQ(transfer.Shortfall(), std::nullopt);
}

struct RedirectCase {
    const char* name;
    std::string head;
    bool isRedirect;
    friend void PrintTo(const RedirectCase& c, std::ostream* os) { *os << c.name; }
};

class RedirectHeadTest : public testing::TestWithParam<RedirectCase> {};

// Whatever length a redirect declares, it is known for one, so that it is followed at its
// head and never waited on as an answer that is done.
TEST_P(RedirectHeadTest, KnowsARedirectByItsStatusAndLocation) {
    const PageReadLimits limits;
    const Clock::time_point now = Clock::now();
    HeadReader heads;
    PageTransfer transfer(limits, now);
    FeedHead(heads, transfer, GetParam().head, now);
    EXPECT_EQ(heads.Head().IsRedirect(), GetParam().isRedirect);
    EXPECT_TRUE(transfer.DoneAndQuiet(now + limits.quietAfterLength));
}

INSTANTIATE_TEST_SUITE_P(
    Heads, RedirectHeadTest,
    testing::Values(
        RedirectCase{"FoundLengthZero",
                     "HTTP/1.0 302 Found\r\nLocation: /next\r\nContent-Length: 0\r\n\r\n", true},
        RedirectCase{"MovedWithLocationInCapitals",
                     "HTTP/1.0 301 Moved\r\nLOCATION:/next\r\nContent-Length: 0\r\n\r\n", true},
        RedirectCase{"EmptyLocation",
                     "HTTP/1.0 302 Found\r\nLocation: \r\nContent-Length: 0\r\n\r\n", false},
        RedirectCase{"NoLocation", "HTTP/1.0 300 Choices\r\nContent-Length: 0\r\n\r\n", false},
        RedirectCase{"SuccessWithLocation",
                     "HTTP/1.0 201 Created\r\nLocation: /new\r\nContent-Length: 0\r\n\r\n", false}),
    test::CaseName());

TEST_F(PageTransferTest, AnswerAfterARedirectIsTheOneRead) {
    Head("HTTP/1.0 302 Found\r\nLocation: /next\r\nContent-Length: 5\r\n\r\n");
    Head("HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\n");
    Body("page");
    EXPECT_FALSE(heads.Head().IsRedirect());
    EXPECT_TRUE(transfer.DoneAndQuiet(now + 1s));
    EXPECT_EQ(heads.Answers(), 2);
    EXPECT_EQ(transfer.TakeBody(), "page");
}

// Once the redirect is followed its length is no page's: nothing is done until the
// target's answer is.
TEST_F(PageTransferTest, AFollowedRedirectIsNotWaitedOnAsDone) {
    Head("HTTP/1.0 302 Found\r\nLocation: /next\r\nContent-Length: 0\r\n\r\n");
    transfer.RedirectFollowed(now);
    EXPECT_FALSE(transfer.DoneAndQuiet(now + 5s));
    heads = HeadReader();
    Head("HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\n");
    Body("page");
    EXPECT_TRUE(transfer.DoneAndQuiet(now + 1s));
    EXPECT_EQ(transfer.TakeBody(), "page");
}

TEST_F(PageTransferTest, NewAnswerDropsTheBodyAndLengthOfTheLast) {
    Head("HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\n");
    Body("old");
    Head("HTTP/1.0 200 OK\r\n\r\n");
    Body("new");
    EXPECT_EQ(heads.Answers(), 2);
    EXPECT_FALSE(transfer.DoneAndQuiet(now + 5s));
    EXPECT_EQ(transfer.TakeBody(), "new");
}

TEST_F(PageTransferTest, InterimAnswerIsNoAnswer) {
    Head("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n\r\n");
    EXPECT_EQ(heads.Answers(), 1);
}

TEST_F(PageTransferTest, FirstContentLengthCounts) {
    Head("HTTP/1.0 200 OK\r\nContent-Length: 10\r\ncontent-length: 2\r\n\r\n");
    Body("ab");
    const std::optional<TransferEnding> shortfall = transfer.Shortfall();
    ASSERT_TRUE(shortfall);
    EXPECT_EQ(shortfall->kind, EndingKind::Cut);
    EXPECT_EQ(shortfall->bytes, 2u);
    EXPECT_EQ(shortfall->declared, 10u);
}

TEST_F(PageTransferTest, HeadWithoutItsBlankLineIsCutShort) {
    Head("HTTP/1.0 200 OK\r\nContent-Le");
    ASSERT_TRUE(transfer.Shortfall());
    EXPECT_EQ(transfer.Shortfall()->kind, EndingKind::HeadCut);
    EXPECT_FALSE(transfer.DoneAndQuiet(now + 5s));
}

TEST_F(PageTransferTest, BodyStopsGrowingAtTheCap) {
    Head("HTTP/1.0 200 OK\r\n\r\n");
    EXPECT_EQ(Body(std::string(60, 'a')), 60u);
    EXPECT_FALSE(transfer.Capped());
    EXPECT_EQ(Body(std::string(60, 'b')), 40u);
    EXPECT_TRUE(transfer.Capped());
    EXPECT_EQ(transfer.TakeBody(), std::string(60, 'a') + std::string(40, 'b'));
}

// At least one byte per second of the stall time must arrive within it.
TEST_F(PageTransferTest, StallsBelowOneBytePerSecond) {
    Head("HTTP/1.0 200 OK\r\n\r\n");  // a new window at once, two bytes into the next
    now += 9s;
    Body("1234567");
    EXPECT_FALSE(transfer.Stalled(now + 999ms));
    EXPECT_EQ(transfer.Watch(now + 999ms), std::nullopt);
    EXPECT_TRUE(transfer.Stalled(now + 1s));
    EXPECT_EQ(transfer.Watch(now + 1s), EndingKind::Stalled);
    Body("8");  // the tenth byte: the window starts again
    EXPECT_FALSE(transfer.Stalled(now + 9s));
}

}  // namespace
}  // namespace kavuro
