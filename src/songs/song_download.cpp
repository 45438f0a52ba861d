#include "songs/song_download.h"

#include <algorithm>
#include <fstream>
#include <vector>

#include "songs/song_file_name.h"
#include "songs/song_request.h"

namespace kavuro {
namespace {

constexpr int kLastClashNumber = 999;
constexpr std::size_t kComparePiece = 64 * 1024;

// What the body sink saw and did, for the verdict after the transfer.
struct Intake {
    std::uint64_t existing = 0;  // bytes of the .part asked to be resumed
    std::uint64_t written = 0;   // bytes in the .part now
    bool opened = false;
    bool page = false;
    bool rangeMismatch = false;
    bool overBudget = false;
    bool writeFailed = false;
    std::optional<std::uint64_t> total;  // the whole song's size, when the answer said
};

std::uint64_t SizeOr0(const std::filesystem::path& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

// Whether the two files hold the same bytes; read a piece at a time, however large.
bool SameBytes(const std::filesystem::path& one, const std::filesystem::path& other) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(one, error);
    if (error || std::filesystem::file_size(other, error) != size || error) {
        return false;
    }
    std::ifstream a(one, std::ios::binary);
    std::ifstream b(other, std::ios::binary);
    std::vector<char> pieceA(kComparePiece);
    std::vector<char> pieceB(kComparePiece);
    while (a && b) {
        a.read(pieceA.data(), static_cast<std::streamsize>(pieceA.size()));
        b.read(pieceB.data(), static_cast<std::streamsize>(pieceB.size()));
        if (a.gcount() != b.gcount() ||
            !std::equal(pieceA.begin(), pieceA.begin() + a.gcount(), pieceB.begin())) {
            return false;
        }
    }
    return a.eof() && b.eof();
}

struct FinalName {
    std::string name;
    bool alreadyThere = false;  // a file of that name holds the song's very bytes
};

// The name a finished song takes: its stem and extension, numbered when a file of that
// name holds a different song. A file no record vouches for is a different song unless it
// holds the same bytes: then the song was saved before and its record line got lost.
std::optional<FinalName> FreeName(const std::filesystem::path& folder, const std::string& stem,
                                  const std::string& extension, const std::string& address,
                                  const DownloadRecord& record, const std::filesystem::path& part) {
    for (int number = 1; number <= kLastClashNumber; ++number) {
        const std::string name =
            stem + (number == 1 ? std::string() : " (" + std::to_string(number) + ")") + extension;
        const std::optional<std::string> holder = record.AddressOf(name);
        if (holder) {
            if (*holder == address) {
                return FinalName{.name = name};
            }
            continue;
        }
        const std::filesystem::path file = FileInFolder(folder, name);
        std::error_code error;
        if (!std::filesystem::exists(file, error) && !error) {
            return FinalName{.name = name};
        }
        if (!error && SameBytes(part, file)) {
            return FinalName{.name = name, .alreadyThere = true};
        }
    }
    return std::nullopt;
}

SongSaved Ended(SongSaved::Kind kind, std::string reason, long status = 0) {
    SongSaved saved;
    saved.kind = kind;
    saved.reason = std::move(reason);
    saved.status = status;
    return saved;
}

}  // namespace

SongSaved DownloadSong(const SongToSave& song, const std::filesystem::path& folder,
                       DownloadRecord& record, const DownloadSettings& settings,
                       const std::stop_token& stop, const KeptBytes& onBytes) {
    if (const std::optional<DownloadRecord::Entry> finished = record.Finished(song.address)) {
        SongSaved skipped;
        skipped.kind = SongSaved::Kind::Skipped;
        skipped.fileName = finished->fileName;
        skipped.bytes = finished->size;
        return skipped;
    }
    const std::string stem = SongFileStem(song.position, song.nameAndSinger);
    const std::filesystem::path part = FileInFolder(folder, stem + ".part");
    // Once with the range of what is there; again from the start when the server's range
    // does not fit it.
    for (int attempt = 0; attempt < 2; ++attempt) {
        Intake intake;
        intake.existing = attempt == 0 ? SizeOr0(part) : 0;
        if (intake.existing >= settings.budgetBytes) {
            intake.existing = 0;
        }
        std::ofstream out;
        SongRequest request;
        if (intake.existing > 0) {
            request.rangeFrom = intake.existing;
        }
        request.connectTimeout = settings.connectTimeout;
        request.minimumBytesPerSecond = settings.minimumBytesPerSecond;
        request.slowTime = settings.slowTime;
        const auto sink = [&](const SongHead& head, std::string_view bytes) {
            if (head.status < 200 || head.status > 299) {
                return false;
            }
            if (!intake.opened) {
                if (IsTextOrPage(head.contentType, bytes)) {
                    intake.page = true;
                    return false;
                }
                const bool resumed = head.status == 206;
                if (resumed && head.rangeStart != intake.existing) {
                    intake.rangeMismatch = true;
                    return false;
                }
                intake.total = resumed ? head.rangeTotal : head.length ? head.length : std::nullopt;
                if (!resumed) {
                    intake.existing = 0;
                }
                if (intake.total && *intake.total > settings.budgetBytes) {
                    intake.overBudget = true;
                    return false;
                }
                // A part too large to resume is started again, never appended to.
                out.open(part,
                         std::ios::binary |
                             (resumed && intake.existing > 0 ? std::ios::app : std::ios::trunc));
                intake.opened = true;
                intake.written = intake.existing;
                if (!out) {
                    intake.writeFailed = true;
                    return false;
                }
            }
            if (intake.written + bytes.size() > settings.budgetBytes) {
                intake.overBudget = true;
                return false;
            }
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            if (!out) {
                intake.writeFailed = true;
                return false;
            }
            intake.written += bytes.size();
            if (onBytes) {
                onBytes(static_cast<std::int64_t>(bytes.size()));
            }
            return true;
        };
        const SongAnswer answer = RequestSong(song.address, request, stop, sink);
        out.close();
        const bool writeFailed = intake.writeFailed || (intake.opened && out.fail());
        if (answer.stopped) {
            return Ended(SongSaved::Kind::Stopped, "stopped", answer.head.status);
        }
        const long status = answer.head.status;
        // Bytes of this try that a part started again or dropped does not keep.
        const auto drop = [&] {
            if (onBytes && intake.written > intake.existing) {
                onBytes(-static_cast<std::int64_t>(intake.written - intake.existing));
            }
        };
        if (answer.tooSlow) {
            return Ended(SongSaved::Kind::Failed,
                         "too slow (under " + std::to_string(settings.minimumBytesPerSecond) +
                             " bytes/s for " +
                             std::to_string(
                                 std::chrono::duration_cast<std::chrono::seconds>(settings.slowTime)
                                     .count()) +
                             " s)",
                         status);
        }
        if (!answer.answered) {
            SongSaved failed = Ended(SongSaved::Kind::Failed, answer.reason);
            failed.worthRetrying = !answer.unaskable;
            return failed;
        }
        if ((status == 416 && intake.existing > 0) || intake.rangeMismatch) {
            drop();
            std::error_code ignored;
            std::filesystem::remove(part, ignored);
            continue;
        }
        if (status == 429 || (status >= 500 && status <= 599)) {
            SongSaved failed =
                Ended(SongSaved::Kind::Failed, "HTTP " + std::to_string(status), status);
            failed.worthRetrying = true;
            failed.retryAfter = answer.retryAfter;
            return failed;
        }
        if (status < 200 || status > 299) {
            return Ended(SongSaved::Kind::Dead, "HTTP " + std::to_string(status), status);
        }
        if (intake.page) {
            return Ended(SongSaved::Kind::Dead, "a web page or text, not a song", status);
        }
        if (intake.overBudget) {
            drop();
            std::error_code ignored;
            std::filesystem::remove(part, ignored);
            return Ended(
                SongSaved::Kind::Failed,
                "larger than the budget of " + std::to_string(settings.budgetBytes) + " bytes",
                status);
        }
        if (writeFailed) {
            return Ended(SongSaved::Kind::Failed, "cannot write " + stem + ".part", status);
        }
        if (!answer.complete || (intake.total && intake.written != *intake.total)) {
            SongSaved failed =
                Ended(SongSaved::Kind::Failed,
                      answer.complete ? "cut short at " + std::to_string(intake.written) + " bytes"
                                      : answer.reason,
                      status);
            failed.worthRetrying = true;
            return failed;
        }
        if (intake.written == 0) {
            return Ended(SongSaved::Kind::Dead, "an empty answer, not a song", status);
        }
        std::string extension = ExtensionFromAddress(song.address);
        if (extension.empty()) {
            extension = ExtensionFromContentType(answer.head.contentType);
        }
        const std::optional<FinalName> name =
            FreeName(folder, stem, extension, song.address, record, part);
        if (!name) {
            return Ended(SongSaved::Kind::Failed, "no free name for " + stem + extension, status);
        }
        std::error_code error;
        if (name->alreadyThere) {
            std::filesystem::remove(part, error);
        } else {
            std::filesystem::rename(part, FileInFolder(folder, name->name), error);
        }
        if (error) {
            return Ended(SongSaved::Kind::Failed,
                         std::string(name->alreadyThere ? "cannot remove " : "cannot rename ") +
                             stem + ".part: " + error.message(),
                         status);
        }
        SongSaved saved;
        saved.kind = SongSaved::Kind::Saved;
        saved.status = status;
        saved.fileName = name->name;
        saved.bytes = intake.written;
        saved.recordError =
            record.Add(song.address, {.fileName = name->name, .size = intake.written});
        return saved;
    }
    return Ended(SongSaved::Kind::Failed, "the server's ranges do not fit");
}

SongSaved DownloadSongWithRetries(const SongToSave& song, const std::filesystem::path& folder,
                                  DownloadRecord& record, const DownloadSettings& settings,
                                  const RetryPolicy& retries, const std::stop_token& stop,
                                  const KeptBytes& onBytes) {
    SongSaved saved;
    const std::optional<int> tries = TryWithRetries(retries, stop, [&](int) {
        saved = DownloadSong(song, folder, record, settings, stop, onBytes);
        return TryEnding{
            .worthRetrying = saved.kind == SongSaved::Kind::Failed && saved.worthRetrying,
            .retryAfter = saved.retryAfter};
    });
    if (!tries) {
        saved.kind = SongSaved::Kind::Stopped;
    }
    saved.tries = tries.value_or(saved.tries);
    return saved;
}

}  // namespace kavuro
