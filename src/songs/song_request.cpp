#include "songs/song_request.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

#include "net/address_check.h"
#include "net/transfer.h"
#include "text/text.h"

namespace kavuro {
namespace {

// A whole song's body is read in large pieces: about a seventh of the reads and polls of
// libcurl's own 16 KiB (the download benchmark's 4 MB songs).
constexpr long kSongReadBytes = 256 * 1024;

// Hands the final answer's body to the sink; anything the sink throws refuses the body.
class SongListener final : public TransferListener {
public:
    explicit SongListener(const SongBodySink& sink) : sink_(sink) {}

    std::size_t Body(std::string_view bytes, const HttpHead& head, Clock::time_point) override {
        try {
            return !sink_ || sink_(head, bytes) ? bytes.size() : 0;
        } catch (...) {
            return 0;
        }
    }

private:
    const SongBodySink& sink_;
};

}  // namespace

SongAnswer RequestSong(std::string_view address, const SongRequest& request,
                       const std::stop_token& stop, const SongBodySink& sink) {
    TransferRequest transfer;
    transfer.method = request.method == SongRequest::Method::Head ? TransferRequest::Method::Head
                                                                  : TransferRequest::Method::Get;
    if (request.rangeFrom) {
        transfer.range = std::to_string(*request.rangeFrom) + "-" +
                         (request.rangeTo ? std::to_string(*request.rangeTo) : std::string());
    }
    if (!request.ifRange.empty()) {
        transfer.fields.push_back("If-Range: " + request.ifRange);
    }
    transfer.connectTimeout = request.connectTimeout;
    transfer.leastBytesPerSecond = std::max(1L, request.minimumBytesPerSecond);
    transfer.slowTime = request.slowTime;
    transfer.totalTime = request.totalTime;
    // A HEAD or a check's first bytes would not fill one piece.
    if (request.method == SongRequest::Method::Get && !request.rangeTo) {
        transfer.receiveBufferBytes = kSongReadBytes;
    }
    SongListener listener(sink);
    TransferResult result = RunTransfer(address, transfer, listener, stop);

    SongAnswer answer;
    const EndingKind kind = result.ending.kind;
    // A redirect past the last one followed is no final answer.
    answer.answered = result.answered && (result.head.complete || kind == EndingKind::Stopped) &&
                      kind != EndingKind::TooManyRedirects;
    answer.head = std::move(result.head);
    answer.ending = std::move(result.ending);
    return answer;
}

std::string AddressHost(std::string_view address) {
    const CheckedAddress checked = CheckAddress(address);
    char* host = nullptr;
    if (!checked.url || curl_url_get(checked.url.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK) {
        return {};
    }
    std::string lower = AsciiLowerCase(host);
    curl_free(host);
    return lower;
}

bool IsTextOrPage(std::string_view contentType, std::string_view firstBytes) {
    if (StartsWithNoCase(contentType, "text/") ||
        StartsWithNoCase(contentType, "application/xhtml") ||
        StartsWithNoCase(contentType, "application/json")) {
        return true;
    }
    firstBytes.remove_prefix(std::min(firstBytes.find_first_not_of(" \t\r\n"), firstBytes.size()));
    return StartsWithNoCase(firstBytes, "<!doctype html") ||
           StartsWithNoCase(firstBytes, "<html") || StartsWithNoCase(firstBytes, "<?xml") ||
           StartsWithNoCase(firstBytes, "<head") || StartsWithNoCase(firstBytes, "<body");
}

}  // namespace kavuro
