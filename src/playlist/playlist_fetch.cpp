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
#include "window/list_columns.h"

namespace kavuro {

namespace {

constexpr std::int32_t kStatusPart = 0;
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

// The window as one fetch sees it: once stop is requested, every operation is skipped,
// so a cancelled fetch writes nothing more. (The window's own implementation closes the
// gap between this check and the call.)
class FetchWindow {
public:
    FetchWindow(WindowOperations& window, std::stop_token stop)
        : window_(window), stop_(std::move(stop)) {}

    bool Stopped() const { return stop_.stop_requested(); }
    void SetStatusText(const Text& text) {
        if (!Stopped()) {
            window_.SetStatusText(kStatusPart, text);
        }
    }
    Text EditBoxText() { return Stopped() ? Text() : window_.EditBoxText(); }
    void DeleteAllRows() {
        if (!Stopped()) {
            window_.DeleteAllRows();
        }
    }
    std::int32_t InsertRow() { return Stopped() ? -1 : window_.InsertRow(); }
    void SetCellText(std::int32_t row, std::int32_t column, const Text& text) {
        if (!Stopped()) {
            window_.SetCellText(row, column, text);
        }
    }
    void SetSongFields(std::int32_t row, const SongFields& fields) {
        if (!Stopped()) {
            window_.SetSongFields(row, fields);
        }
    }
    void SetListSource(const ListSource& source) {
        if (!Stopped()) {
            window_.SetListSource(source);
        }
    }

private:
    WindowOperations& window_;
    std::stop_token stop_;
};

}  // namespace

void DestroyUnlessInUse(SharedMatcher& matcher) {
    std::unique_lock lock(matcher.inUse, std::try_to_lock);
    if (lock.owns_lock()) {
        matcher.matcher.Destroy();
    }
}

FetchOutcome PlaylistFetch(WindowOperations& windowOperations, SharedMatcher& matcher,
                           std::string_view addressPrefix, std::stop_token stop,
                           const PageReadLimits& limits) {
    FetchWindow window(windowOperations, stop);
    window.SetStatusText(Text(fetch_texts::kFetching));

    // The closing text names the box as it was read here: a second read could show a
    // number the user typed since (or the box emptied by focus) instead of the one fetched.
    const Text boxText = window.EditBoxText();
    const Text qqNumber = TrimBothEnds(boxText);
    const Text address = ConcatTexts(addressPrefix, EscapeQueryValue(qqNumber));

    PageAnswer answer = HttpReadPage(address, stop, limits);
    if (window.Stopped()) {
        return {};
    }
    if (const FetchFailure failure = UnusableAnswer(answer); failure != FetchFailure::None) {
        TransferEnding ending = std::move(answer.ending);
        // A failing status is the failure, however its body ended; a redirect past the
        // last one followed is named as such.
        if (failure == FetchFailure::Status && ending.kind != EndingKind::TooManyRedirects) {
            ending = StatusEnding(answer.status, ending.retryAfter);
        }
        window.SetStatusText(
            ConcatTexts(fetch_texts::kQQ, boxText, fetch_texts::FailureText(failure, ending),
                        failure == FetchFailure::Status
                            ? IntegerToText(static_cast<std::int32_t>(answer.status))
                            : Text()));
        const bool worthRetrying = WorthAnotherTry(ending);
        return {.kind = FetchOutcome::Kind::Failed,
                .songs = 0,
                .declaredSongs = std::nullopt,
                .failure = failure,
                .ending = std::move(ending),
                .worthRetrying = worthRetrying};
    }

    Text answerText = AnswerText(std::move(answer.body));
    std::int32_t count = 0;
    std::optional<std::int64_t> declaredSongs;
    // A read answer that cannot be listed: the list keeps its rows.
    const auto failed = [&](FetchFailure failure, bool worthRetrying) -> FetchOutcome {
        if (window.Stopped()) {
            return {};
        }
        const TransferEnding whole = Ending(EndingKind::Whole);
        window.SetStatusText(
            ConcatTexts(fetch_texts::kQQ, boxText, fetch_texts::FailureText(failure, whole)));
        return {.kind = FetchOutcome::Kind::Failed,
                .songs = 0,
                .declaredSongs = declaredSongs,
                .failure = failure,
                .ending = whole,
                .worthRetrying = worthRetrying};
    };
    if (!answerText.empty()) {
        // Asked before the answer is handed to the matcher.
        const PlaylistMarks marks = FindPlaylistMarks(answerText);
        declaredSongs = marks.declaredSongs;
        // Held from the run to the last row, so that a cancelled fetch still finishing a row
        // cannot interleave with this one. A run cut short by its time limit leaves the
        // list as it was, like an answer cut short.
        const std::lock_guard inUse(matcher.inUse);
        RegexMatcher& regex = matcher.matcher;
        // The answer and its matches take three times the answer's size: however the
        // fetch ends, that memory goes back then, not at the next fetch.
        struct ForgetSubjectAtEnd {
            RegexMatcher& matcher;
            ~ForgetSubjectAtEnd() { matcher.ForgetSubject(); }
        } forgetSubjectAtEnd{regex};
        regex.Run(Text(kPlaylistPattern), std::move(answerText));
        if (!regex.Complete()) {
            return failed(FetchFailure::MatchingTooLong, false);
        }
        count = regex.MatchCount();
        std::optional<std::size_t> lastSongEnd;
        if (std::int32_t position = -1; count > 0) {
            const Text lastSong = regex.MatchText(count, &position);
            lastSongEnd = static_cast<std::size_t>(position) + lastSong.size();
        }
        if (PlaylistCutShort(marks, lastSongEnd)) {
            // The connection ended early as if whole: another read may be whole.
            return failed(FetchFailure::PlaylistCutShort, true);
        }
        // The list is cleared only for a playlist, so an unrecognised answer keeps it.
        if (count == 0 && !marks.isPlaylist) {
            return failed(FetchFailure::NotAPlaylist, false);
        }
        window.DeleteAllRows();
        for (std::int32_t song = 1; song <= count && !window.Stopped(); ++song) {
            const std::int32_t row = window.InsertRow();
            // Only the names are text for people; the address is used byte for byte.
            const Text singer = DecodeCharacterReferences(regex.SubmatchText(song, kSinger));
            const Text songName = DecodeCharacterReferences(regex.SubmatchText(song, kSongName));
            const Text songAddress = regex.SubmatchText(song, kSongAddress);
            window.SetStatusText(ConcatTexts(songName, fetch_texts::kNameSingerSeparator, singer,
                                             fetch_texts::kAddressLabel, songAddress));
            window.SetCellText(row, kNameAndSingerColumn,
                               ConcatTexts(songName, fetch_texts::kRowNameSingerSeparator, singer));
            window.SetCellText(row, kAddressColumn, songAddress);
            window.SetSongFields(row, {songName, singer, qqNumber});
        }
    }
    if (window.Stopped()) {
        return {};
    }
    const Text closingText =
        ConcatTexts(fetch_texts::kQQ, boxText, fetch_texts::kDoneTotal, IntegerToText(count));
    window.SetStatusText(closingText);
    // A song the engine passed over (a line it gave up on) is missing from a list that
    // looks whole; the window's text stays as it is, the caller can say so. The list's
    // source notes it for a saved file.
    std::string note;
    if (declaredSongs && *declaredSongs != count) {
        note = "declared " + std::to_string(*declaredSongs) + ", read " + std::to_string(count);
    }
    window.SetListSource({qqNumber, closingText, declaredSongs, note});
    return {.kind = FetchOutcome::Kind::Listed,
            .songs = count,
            .declaredSongs = declaredSongs,
            .failure = FetchFailure::None,
            .ending = Ending(EndingKind::Whole),
            .worthRetrying = false};
}

}  // namespace kavuro
