/*
 * Downloads one song and, when a try fails in a way worth retrying, waits the batch's back-off and
 * tries again, until it succeeds, fails for good, runs out of retries or is stopped.
 */
#include "cli/song_batch.h"

#include "cli/cli_texts.h"

namespace kavuro::cli {

SongSaved SaveSong(const SongToSave& song, const std::filesystem::path& folder,
                   DownloadRecord& record, const DownloadSettings& download,
                   const BatchSettings& retries, const std::stop_token& stop,
                   const std::function<void(std::uint64_t)>& onBytes) {
    // retries.retries counts extra tries: with 2, tries 1, 2 and 3 download, and after a third
    // failure tries is 3 > 2, so it returns.
    for (int tries = 1;; ++tries) {
        SongSaved saved = DownloadSong(song, folder, record, download, stop, onBytes);
        if (saved.kind != SongSaved::Kind::Failed || !saved.worthRetrying ||
            tries > retries.retries) {
            // Only a failure after more than one try gets the try count added to its reason.
            if (tries > 1 && saved.kind == SongSaved::Kind::Failed) {
                saved.reason = AfterTriesText(saved.reason, tries);
            }
            return saved;
        }
        // The delay comes from the settings, the try number and any retryAfter the failed try
        // returned; a stop during the wait turns the result into Stopped and keeps the rest of the
        // last try's result.
        if (!WaitUnlessStopped(RetryDelay(retries, tries, saved.retryAfter), stop)) {
            saved.kind = SongSaved::Kind::Stopped;
            return saved;
        }
    }
}

}  // namespace kavuro::cli
