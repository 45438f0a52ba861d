// One song saved to a download folder: streamed to "NAME.part", resumed with a range only
// from the address and the very body that started it, taken only when its bytes are a
// song's, tagged, marked as come from the internet, then given its final name, skipped
// when a run before saved it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <system_error>

#include "net/retry_policy.h"
#include "net/transfer_ending.h"
#include "songs/download_folder.h"
#include "songs/download_record.h"
#include "songs/song_content.h"
#include "songs/song_tags.h"

namespace kavuro {

struct SongToSave {
    std::size_t position = 1;   // in the playlist, 1-based
    std::string nameAndSinger;  // UTF-8, as the list shows it
    std::string address;
    // What the saved file's tags say: the song's name and singer (UTF-8); blank ones are
    // left out.
    std::string title = {};
    std::string artist = {};
};

struct DownloadSettings {
    std::uint64_t budgetBytes = 200u << 20;  // a larger song is not saved
    std::chrono::milliseconds connectTimeout{15'000};
    // A song slower than this for slowTime fails as too slow: a trickle a few bytes a
    // second would otherwise hold the run for hours.
    long minimumBytesPerSecond = 1024;
    std::chrono::milliseconds slowTime{60'000};
};

struct SongSaved {
    enum class Kind { Saved, Skipped, Dead, Failed, Stopped };
    // A whole answer that still could not be kept.
    enum class Unkept {
        None,
        NoFreeName,      // every name from "stem.ext" to "stem (999).ext" holds another song
        RangesDoNotFit,  // the server's range did not fit the part, asked again from the start
    };
    Kind kind = Kind::Failed;
    long status = 0;          // the final answer's HTTP status, when one came
    std::string fileName;     // UTF-8, in the folder: saved or skipped
    std::uint64_t bytes = 0;  // the file's size, saved or skipped
    // How the song's last request ended, when neither saved nor skipped: HttpStatus for an
    // answer that was no success, TooLarge past the budget, TooSlow, Cut, ... with the
    // server's wait (Retry-After).
    TransferEnding ending;
    Unkept unkept = Unkept::None;
    std::string wantedName;  // NoFreeName: the name whose every numbered form is taken
    std::optional<NotAudioKind> notASong;  // dead: what its bytes are instead
    int tries = 1;                         // downloads made, retries included
    // Saved, but the folder's record could not note it: a later run downloads it again
    // (and finds it is the same song).
    std::error_code recordError;
    // Failed because the song's own file could not be written: why (disk full, a link
    // planted under its name, ...).
    std::error_code writeError;
    // Saved without its title and artist: why. Formats that keep no tags are no failure.
    std::optional<SongTags> tagsNotWritten;

    // A later try may come right: no answer that another may mend, a body cut short, 5xx, 429.
    bool WorthRetrying() const { return kind == Kind::Failed && WorthAnotherTry(ending); }
};

// Told each change of the bytes fetched this run and kept: + as they are written, - when
// a song's part is dropped (started again, or refused).
using KeptBytes = std::function<void(std::int64_t change)>;

// Blocks until the song is saved, skipped, found dead, failed, or stop is requested (then
// it returns within 100 ms and the ".part" stays to resume). onBytes hears the bytes kept.
// Memory stays flat whatever the song's size.
SongSaved DownloadSong(const SongToSave& song, const DownloadFolder& folder, DownloadRecord& record,
                       const DownloadSettings& settings, const std::stop_token& stop,
                       const KeptBytes& onBytes = {});

// DownloadSong, tried again after the policy's back-off while a try may come right. A
// stop during a wait ends it at once, Stopped.
SongSaved DownloadSongWithRetries(const SongToSave& song, const DownloadFolder& folder,
                                  DownloadRecord& record, const DownloadSettings& settings,
                                  const RetryPolicy& retries, const std::stop_token& stop,
                                  const KeptBytes& onBytes = {});

}  // namespace kavuro
