#include "songs/song_link_check.h"

#include "songs/song_request.h"

namespace kavuro {
namespace {

constexpr std::size_t kSniffBytes = 512;

LinkState FromAnswer(const SongAnswer& answer, std::string_view firstBytes) {
    LinkState state;
    if (!answer.answered) {
        state.reason = answer.reason.empty() ? "no answer" : answer.reason;
        state.worthRetrying = !answer.stopped && !answer.unaskable;
        return state;
    }
    state.status = answer.head.status;
    state.contentType = answer.head.contentType;
    if (state.status < 200 || state.status > 299) {
        state.kind = LinkState::Kind::Dead;
        state.reason = "HTTP " + std::to_string(state.status);
        state.worthRetrying = state.status == 429 || (state.status >= 500 && state.status <= 599);
        state.retryAfter = answer.retryAfter;
    } else if (IsTextOrPage(state.contentType, firstBytes)) {
        state.kind = LinkState::Kind::Dead;
        state.reason = "a web page or text, not a song";
    } else {
        state.kind = LinkState::Kind::Alive;
        state.size = answer.head.status == 206 ? answer.head.rangeTotal : answer.head.length;
    }
    return state;
}

}  // namespace

LinkState CheckSongLink(std::string_view address, const std::stop_token& stop,
                        std::chrono::milliseconds longest) {
    if (AddressHost(address).empty()) {
        LinkState refused;
        refused.reason = "not an http or https address that can be asked";
        return refused;
    }
    const auto deadline = std::chrono::steady_clock::now() + longest;
    SongRequest head;
    head.method = SongRequest::Method::Head;
    head.totalTime = longest;
    const SongAnswer headAnswer = RequestSong(address, head, stop);
    if (headAnswer.stopped || headAnswer.unaskable ||
        (headAnswer.answered && headAnswer.head.status != 405 && headAnswer.head.status != 501)) {
        return FromAnswer(headAnswer, {});
    }
    // The GET has what the HEAD left of the check's time.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
        return FromAnswer(headAnswer, {});
    }
    // A server that ignores the range sends the whole song: a few bytes tell enough.
    std::string firstBytes;
    SongRequest get;
    get.rangeFrom = 0;
    get.rangeTo = 0;
    get.totalTime = left;
    const SongAnswer getAnswer =
        RequestSong(address, get, stop, [&firstBytes](const SongHead&, std::string_view bytes) {
            firstBytes.append(bytes.substr(0, kSniffBytes - firstBytes.size()));
            return firstBytes.size() < kSniffBytes;
        });
    return FromAnswer(getAnswer, firstBytes);
}

LinkState CheckSongLinkWithRetries(std::string_view address, const RetryPolicy& retries,
                                   const std::stop_token& stop, std::chrono::milliseconds longest) {
    LinkState state;
    TryWithRetries(retries, stop, [&](int) {
        state = CheckSongLink(address, stop, longest);
        return TryEnding{.worthRetrying = state.worthRetrying, .retryAfter = state.retryAfter};
    });
    return state;
}

std::string_view LinkKindName(LinkState::Kind kind) {
    switch (kind) {
        case LinkState::Kind::Alive:
            return "alive";
        case LinkState::Kind::Dead:
            return "dead";
        case LinkState::Kind::NoAnswer:
            break;
    }
    return "no answer";
}

}  // namespace kavuro
