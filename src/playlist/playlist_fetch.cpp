#include "playlist/playlist_fetch.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "net/retry_policy.h"
#include "playlist/character_references.h"
#include "playlist/fetch_texts.h"
#include "playlist/playlist_pattern.h"

namespace kavuro {

namespace {

enum SongField : std::int32_t { kSinger = 1, kSongName = 2, kSongAddress = 3 };

// Pasted text must not add query fields or break the request line, so every byte but
// the unreserved ones travels percent-encoded; a plain number is unchanged.
Text EscapeQueryValue(std::string_view value) {
    Text escaped;
    escaped.reserve(value.size());
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                                byte == '_' || byte == '~';
        if (unreserved) {
            escaped += c;
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", byte);
            escaped += hex;
        }
    }
    return escaped;
}

// Why an answer cannot be used, or None when it can. A body cut short is not listed: its
// songs would replace a whole list as if they were all.
FetchFailure UnusableAnswer(const PageAnswer& answer) {
    if (!answer.answered) {
        return FetchFailure::NoAnswer;
    }
    if (answer.status < 200 || answer.status > 299) {
        return FetchFailure::Status;
    }
    if (!answer.Complete()) {
        return FetchFailure::Incomplete;
    }
    return FetchFailure::None;
}

// What an answer's markup says of it, found by bytes: '<' is never the second byte of a
// GBK character.
struct PlaylistMarks {
    // A playlist all the same when no song is found (a user with no songs), not a login
    // page, an error page served as a success or a changed format.
    bool isPlaylist = false;
    std::optional<std::size_t> firstOpening;    // of "<playlist"
    std::optional<std::size_t> lastClosing;     // of "</playlist"
    std::optional<std::int64_t> declaredSongs;  // the first <xmusicnum>'s number
};

// The number an <xmusicnum> element holds, plain or in CDATA, blanks around it allowed.
std::optional<std::int64_t> DeclaredSongs(std::string_view content) {
    constexpr std::string_view kCdata = "<![CDATA[";
    if (content.starts_with(kCdata)) {
        content.remove_prefix(kCdata.size());
    }
    content.remove_prefix(std::min(content.find_first_not_of(" \t\r\n"), content.size()));
    const std::size_t digits = std::min(content.find_first_not_of("0123456789"), content.size());
    if (digits == 0 || digits > 10) {
        return std::nullopt;
    }
    return std::stoll(std::string(content.substr(0, digits)));
}

// A real answer names its count and opens its playlist near the top and closes it at the
// end, so both searches stop early on one.
PlaylistMarks FindPlaylistMarks(std::string_view answer) {
    constexpr std::string_view kOpening = "<playlist";
    constexpr std::string_view kClosing = "</playlist";
    constexpr std::string_view kSongCount = "<xmusicnum>";
    PlaylistMarks marks;
    bool countSeen = false;
    for (std::size_t tag = answer.find('<');
         tag != std::string_view::npos && !(marks.firstOpening && countSeen);
         tag = answer.find('<', tag + 1)) {
        const std::string_view here = answer.substr(tag);
        if (StartsWithNoCase(here, kOpening)) {
            marks.firstOpening = marks.firstOpening.value_or(tag);
        } else if (!countSeen && StartsWithNoCase(here, kSongCount)) {
            countSeen = true;
            marks.declaredSongs = DeclaredSongs(here.substr(kSongCount.size()));
        }
    }
    marks.isPlaylist = marks.firstOpening || countSeen;
    for (std::size_t end = answer.size(); end > 0;) {
        const std::size_t tag = answer.rfind('<', end - 1);
        if (tag == std::string_view::npos) {
            break;
        }
        if (StartsWithNoCase(answer.substr(tag), kClosing)) {
            marks.lastClosing = tag;
            break;
        }
        end = tag;
    }
    return marks;
}

// An answer whose playlist stops before its closing tag was cut short, though the
// connection ended as if it were whole: songs and the list's opening must be closed after.
bool PlaylistCutShort(const PlaylistMarks& marks, std::optional<std::size_t> lastSongEnd) {
    const std::optional<std::size_t> mustCloseAfter =
        lastSongEnd ? lastSongEnd : marks.firstOpening;
    return mustCloseAfter && (!marks.lastClosing || *marks.lastClosing < *mustCloseAfter);
}

// The answer as text. A zero byte is read as a stray byte, shown as GBK shows what it
// cannot hold: BytesToText would end the text there and lose the songs after it.
Text AnswerText(Bytes body) {
    std::replace(body.begin(), body.end(), '\0', '?');
    return BytesToText(std::move(body));
}

// The listener as one fetch tells it: once stop is requested, it hears nothing more. (The
// window's own listener closes the gap between this check and the call.)
class Teller {
public:
    Teller(FetchListener* listener, std::stop_token stop)
        : listener_(listener), stop_(std::move(stop)) {}

    bool Stopped() const { return stop_.stop_requested(); }
    template <typename Tell>
    void operator()(Tell&& tell) {
        if (listener_ != nullptr && !Stopped()) {
            tell(*listener_);
        }
    }

private:
    FetchListener* listener_;
    std::stop_token stop_;
};

}  // namespace

void DestroyUnlessInUse(SharedMatcher& matcher) {
    std::unique_lock lock(matcher.inUse, std::try_to_lock);
    if (lock.owns_lock()) {
        matcher.matcher.Destroy();
    }
}

Text NameAndSinger(const PlaylistSong& song) {
    return ConcatTexts(song.name, fetch_texts::kRowNameSingerSeparator, song.singer);
}

FetchOutcome FetchPlaylist(const Text& number, const PlaylistRequest& request,
                           SharedMatcher& matcher, std::stop_token stop, FetchListener* listener) {
    Teller tell(listener, stop);
    tell([](FetchListener& heard) { heard.StatusChanged(Text(fetch_texts::kFetching)); });

    // The closing text names the number as it was given: the box as it was read when the
    // button was pressed, not what it holds by the end.
    const Text qqNumber = TrimBothEnds(number);
    const Text address = ConcatTexts(request.addressPrefix, EscapeQueryValue(qqNumber));

    PageAnswer answer = HttpReadPage(address, stop, request.limits);
    if (tell.Stopped()) {
        return {};
    }
    // A read answer that cannot be listed: a list shown keeps its rows.
    const auto failed = [&](FetchFailure failure, TransferEnding ending, bool worthRetrying,
                            std::optional<std::int64_t> declaredSongs) -> FetchOutcome {
        if (tell.Stopped()) {
            return {};
        }
        Text statusText =
            ConcatTexts(fetch_texts::kQQ, number, fetch_texts::FailureText(failure, ending),
                        failure == FetchFailure::Status
                            ? IntegerToText(static_cast<std::int32_t>(answer.status))
                            : Text());
        tell([&](FetchListener& heard) { heard.StatusChanged(statusText); });
        return {.kind = FetchOutcome::Kind::Failed,
                .songs = {},
                .source = {qqNumber, std::move(statusText), declaredSongs, {}},
                .failure = failure,
                .ending = std::move(ending),
                .worthRetrying = worthRetrying};
    };
    if (const FetchFailure failure = UnusableAnswer(answer); failure != FetchFailure::None) {
        TransferEnding ending = std::move(answer.ending);
        // A failing status is the failure, however its body ended; a redirect past the
        // last one followed is named as such.
        if (failure == FetchFailure::Status && ending.kind != EndingKind::TooManyRedirects) {
            ending = StatusEnding(answer.status, ending.retryAfter);
        }
        const bool worthRetrying = WorthAnotherTry(ending);
        return failed(failure, std::move(ending), worthRetrying, std::nullopt);
    }

    Text answerText = AnswerText(std::move(answer.body));
    std::vector<PlaylistSong> songs;
    std::optional<std::int64_t> declaredSongs;
    const auto unusable = [&](FetchFailure failure, bool worthRetrying) {
        return failed(failure, Ending(EndingKind::Whole), worthRetrying, declaredSongs);
    };
    if (!answerText.empty()) {
        // Asked before the answer is handed to the matcher.
        const PlaylistMarks marks = FindPlaylistMarks(answerText);
        declaredSongs = marks.declaredSongs;
        // Held from the run to the last song, so that a cancelled fetch still finishing a
        // song cannot interleave with this one. A run cut short by its time limit leaves the
        // list as it was, like an answer cut short.
        const std::lock_guard inUse(matcher.inUse);
        RegexMatcher& regex = matcher.matcher;
        // The answer and its matches take three times the answer's size: however the
        // fetch ends, that memory goes back then, not at the next fetch.
        struct ForgetSubjectAtEnd {
            RegexMatcher& matcher;
            ~ForgetSubjectAtEnd() { matcher.ForgetSubject(); }
        } forgetSubjectAtEnd{regex};
        regex.Run(Text(kPlaylistPattern), std::move(answerText), false, true, true, stop);
        if (tell.Stopped()) {
            return {};
        }
        if (!regex.Complete()) {
            return unusable(FetchFailure::MatchingTooLong, false);
        }
        const std::int32_t count = regex.MatchCount();
        std::optional<std::size_t> lastSongEnd;
        if (std::int32_t position = -1; count > 0) {
            const Text lastSong = regex.MatchText(count, &position);
            lastSongEnd = static_cast<std::size_t>(position) + lastSong.size();
        }
        if (PlaylistCutShort(marks, lastSongEnd)) {
            // The connection ended early as if whole: another read may be whole.
            return unusable(FetchFailure::PlaylistCutShort, true);
        }
        // The list is cleared only for a playlist, so an unrecognised answer keeps it.
        if (count == 0 && !marks.isPlaylist) {
            return unusable(FetchFailure::NotAPlaylist, false);
        }
        tell([](FetchListener& heard) { heard.ListCleared(); });
        songs.reserve(static_cast<std::size_t>(count));
        for (std::int32_t match = 1; match <= count && !tell.Stopped(); ++match) {
            // Only the names are text for people; the address is used byte for byte.
            PlaylistSong& song = songs.emplace_back(
                PlaylistSong{DecodeCharacterReferences(regex.SubmatchText(match, kSongName)),
                             DecodeCharacterReferences(regex.SubmatchText(match, kSinger)),
                             regex.SubmatchText(match, kSongAddress)});
            tell([&](FetchListener& heard) {
                heard.SongRead(song, qqNumber,
                               ConcatTexts(song.name, fetch_texts::kNameSingerSeparator,
                                           song.singer, fetch_texts::kAddressLabel, song.address));
            });
        }
    }
    if (tell.Stopped()) {
        return {};
    }
    const std::int32_t count = static_cast<std::int32_t>(songs.size());
    // A song the engine passed over (a line it gave up on) is missing from a list that
    // looks whole; the status text stays as it is, the source notes it for a saved file.
    std::string reason;
    if (declaredSongs && *declaredSongs != count) {
        reason = "declared " + std::to_string(*declaredSongs) + ", read " + std::to_string(count);
    }
    ListSource source{
        qqNumber,
        ConcatTexts(fetch_texts::kQQ, number, fetch_texts::kDoneTotal, IntegerToText(count)),
        declaredSongs, std::move(reason)};
    tell([&](FetchListener& heard) {
        heard.StatusChanged(source.statusText);
        heard.Listed(source);
    });
    return {.kind = FetchOutcome::Kind::Listed,
            .songs = std::move(songs),
            .source = std::move(source),
            .failure = FetchFailure::None,
            .ending = Ending(EndingKind::Whole),
            .worthRetrying = false};
}

}  // namespace kavuro
