#include "songs/song_link_check.h"

#include "songs/song_content.h"
#include "songs/song_request.h"

namespace kavuro {
namespace {

// Enough of a song's start to see past any usual ID3 tag; a larger tag is an MP3's.
constexpr std::uint64_t kFirstBytes = 64 * 1024;

LinkState FromAnswer(const SongAnswer& answer) {
    LinkState state;
    state.ending = answer.ending;
    if (!answer.answered) {
        return state;
    }
    state.status = answer.head.status;
    state.contentType = answer.head.contentType;
    if (state.status < 200 || state.status > 299) {
        state.kind = LinkState::Kind::Dead;
        state.ending = StatusEnding(state.status, answer.ending.retryAfter);
    } else {
        // Heard out as far as the check asks: its first bytes, not its whole body.
        state.ending = Ending(EndingKind::Whole);
        state.ending.status = state.status;
        state.kind = LinkState::Kind::Alive;
        state.size = answer.head.status == 206 ? answer.head.rangeTotal : answer.head.length;
    }
    return state;
}

}  // namespace

LinkState CheckSongLink(std::string_view address, const std::stop_token& stop,
                        std::chrono::milliseconds longest) {
    const auto deadline = std::chrono::steady_clock::now() + longest;
    SongRequest head;
    head.method = SongRequest::Method::Head;
    head.totalTime = longest;
    const SongAnswer headAnswer = RequestSong(address, head, stop);
    const LinkState headState = FromAnswer(headAnswer);
    const bool headRefused =
        headAnswer.answered && (headAnswer.head.status == 405 || headAnswer.head.status == 501);
    // A GET cannot mend a stop or an address that cannot be asked.
    const EndingKind headEnding = headAnswer.ending.kind;
    if (headEnding == EndingKind::Stopped || headEnding == EndingKind::Unaskable ||
        headEnding == EndingKind::NotHttp || headEnding == EndingKind::TooManyRedirects ||
        (headAnswer.answered && !headRefused && headState.kind != LinkState::Kind::Alive)) {
        return headState;
    }
    // What the address serves is told by its first bytes, in what the HEAD left of the
    // check's time; a server that ignores the range is left after those bytes.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
        return headState;
    }
    SongContentSniffer sniffer;
    ContentVerdict verdict;
    SongRequest get;
    get.rangeFrom = 0;
    get.rangeTo = kFirstBytes - 1;
    get.totalTime = left;
    const SongAnswer getAnswer =
        RequestSong(address, get, stop, [&](const HttpHead&, std::string_view bytes) {
            verdict = sniffer.Feed(bytes);
            return verdict.state == ContentVerdict::State::NeedMore;
        });
    LinkState state = FromAnswer(getAnswer);
    if (state.kind != LinkState::Kind::Alive) {
        return state;
    }
    if (verdict.state == ContentVerdict::State::NeedMore) {
        verdict = sniffer.Finish();
    }
    if (verdict.state == ContentVerdict::State::NotAudio) {
        state.kind = LinkState::Kind::Dead;
        state.size.reset();
        state.notASong = verdict.what;
        return state;
    }
    // The HEAD's word on the whole song stands where it gave one.
    if (headState.kind == LinkState::Kind::Alive) {
        state.contentType = headState.contentType;
        if (headState.size) {
            state.size = headState.size;
        }
    }
    return state;
}

LinkState CheckSongLinkWithRetries(std::string_view address, const RetryPolicy& retries,
                                   const std::stop_token& stop, std::chrono::milliseconds longest) {
    LinkState state;
    TryWithRetries(retries, stop, [&](int) {
        state = CheckSongLink(address, stop, longest);
        return TryEnding{.worthRetrying = state.WorthRetrying(),
                         .retryAfter = state.ending.retryAfter};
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
