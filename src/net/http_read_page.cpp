#include "net/http_read_page.h"

#include <utility>

#include "net/page_transfer.h"
#include "net/transfer.h"

namespace kavuro {

PageAnswer HttpReadPage(const Text& address, std::stop_token stop, const PageReadLimits& limits) {
    PageTransfer transfer(limits, TransferListener::Clock::now());
    TransferRequest request;
    request.http10 = true;
    // The body goes on until the server closes, whatever its length said: the page
    // transfer knows when a server that holds the connection open is done.
    request.readPastLength = true;
    request.fields = {"Accept: */*"};
    request.connectTimeout = limits.connectTimeout;
    request.totalTime = limits.totalTime;
    const TransferResult result = RunTransfer(address, request, transfer, stop);

    PageAnswer answer;
    answer.ending = result.ending;
    switch (answer.ending.kind) {
        case EndingKind::Whole:
            // Without an answer, no head was whole either.
            if (std::optional<TransferEnding> shortfall = transfer.Shortfall()) {
                shortfall->status = answer.ending.status;
                shortfall->retryAfter = answer.ending.retryAfter;
                answer.ending = std::move(*shortfall);
            }
            break;
        case EndingKind::Stalled:
            answer.ending.bytes = transfer.BytesInStallWindow();
            answer.ending.within = limits.stallTime;
            break;
        case EndingKind::Refused:
            if (transfer.Capped()) {
                answer.ending.kind = EndingKind::TooLarge;
                answer.ending.bytes = limits.maxBodyBytes;
            }
            break;
        default:
            break;
    }
    if (result.answered) {
        answer.answered = true;
        answer.status = result.head.status;
        answer.body = transfer.TakeBody();
    }
    return answer;
}

}  // namespace kavuro
