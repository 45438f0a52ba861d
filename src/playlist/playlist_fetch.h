// FetchPlaylist: the program's one job. Takes a QQ number, asks the playlist service for
// that user's space playlist and gives back the songs, with whose list it is; a listener
// hears the live status and each song as it is read, so that a window can show them as
// they come. Runs on the caller's thread: a window's worker, kavuro-list's batch.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string_view>
#include <vector>

#include "match/regex_matcher.h"
#include "net/http_read_page.h"
#include "net/transfer_ending.h"
#include "playlist/fetch_failure.h"
#include "playlist/playlist_address.h"
#include "text/text.h"

namespace kavuro {

// One song of a playlist as the service named it. Texts are GBK; the names have their
// character references read, the address is byte for byte.
struct PlaylistSong {
    Text name;
    Text singer;
    Text address;
    friend bool operator==(const PlaylistSong&, const PlaylistSong&) = default;
};

// The song as the list shows it: "name-singer".
Text NameAndSinger(const PlaylistSong& song);

// The fetch whose songs a list holds, as it closed: what a save records of whose list it
// is. Texts are GBK.
struct ListSource {
    Text qqNumber;                              // as it was asked for, trimmed
    Text statusText;                            // the closing status text
    std::optional<std::int64_t> declaredSongs;  // the count the answer declared, if any
    std::string reason;  // in plain English (UTF-8): what the status text does not say
    friend bool operator==(const ListSource&, const ListSource&) = default;
};

// Where and how the playlist is asked for.
struct PlaylistRequest {
    std::string addressPrefix = PlaylistAddressPrefix();  // the number follows it
    PageReadLimits limits;
};

// The one matcher, and the lock that keeps fetches from using it at the same time.
struct SharedMatcher {
    RegexMatcher matcher;
    std::mutex inUse;  // held by a fetch from its run to the end of its song loop
};

// The exit hook's work: the matcher is destroyed unless a fetch still holds it, which
// keeps it; the process's end takes it then.
void DestroyUnlessInUse(SharedMatcher& matcher);

// What a fetch tells as it goes, on the fetch's thread, in this order: the status
// "获取中..", then either a failure's status text, or the list's clearing, each song with
// its status line, the closing status and the list's source. Once stop is requested it
// hears nothing more. Texts are GBK.
class FetchListener {
public:
    virtual ~FetchListener() = default;
    virtual void StatusChanged(const Text& status) = 0;
    // The answer is a playlist: the songs that follow replace the list.
    virtual void ListCleared() = 0;
    // One song of qqNumber's list (trimmed), in playlist order, and the status line that
    // names it.
    virtual void SongRead(const PlaylistSong& song, const Text& qqNumber, const Text& status) = 0;
    // The songs are all there; whose list it is.
    virtual void Listed(const ListSource& source) = 0;
};

// How a fetch ended. A listener has been told already.
struct FetchOutcome {
    enum class Kind {
        Listed,     // the closing total was given (an empty playlist included)
        Failed,     // a failure text was given; a list shown before keeps its rows
        Cancelled,  // stop was requested; nothing more was told
    };
    Kind kind = Kind::Cancelled;
    // When Listed, every song in playlist order.
    std::vector<PlaylistSong> songs;
    // The number asked and the closing status text, when not Cancelled; the count the
    // answer declared, when it was read and held one. When Listed, its reason says in
    // plain English what the status text does not say (fewer or more songs than declared).
    ListSource source;
    FetchFailure failure = FetchFailure::None;  // why, when Failed
    // How the page read ended: why no answer or a cut one, HttpStatus for a status that is
    // no success, with the wait the server asked for before asking again (Retry-After).
    TransferEnding ending;
    // When Failed: asking again may mend it, as the one retry rule says of the ending, or
    // a playlist cut short though its answer looked whole.
    bool worthRetrying = false;
};

// One fetch of number (GBK, as the user gave it; the closing status names it so), asking
// request's address prefix followed by the trimmed, escaped number. When stop is
// requested the page read and the matching are cut short and nothing more is told.
FetchOutcome FetchPlaylist(const Text& number, const PlaylistRequest& request,
                           SharedMatcher& matcher, std::stop_token stop = {},
                           FetchListener* listener = nullptr);

}  // namespace kavuro
