#include "songs/song_download.h"

#include <array>

#include "songs/part_resume.h"
#include "songs/song_file_name.h"
#include "songs/song_request.h"

namespace kavuro {
namespace {

constexpr int kLastClashNumber = 999;
constexpr std::size_t kPiece = 64 * 1024;
constexpr std::size_t kLongestResumeText = 16 * 1024;

bool IsSuccess(long status) {
    return status >= 200 && status <= 299;
}

// The whole of a small file of the folder; nullopt when it cannot be read or is larger.
std::optional<std::string> ReadSmall(const DownloadFolder& folder, std::string_view name,
                                     std::size_t limit) {
    FolderFile file;
    if (folder.OpenFile(name, FileMode::Read, file)) {
        return std::nullopt;
    }
    std::string text;
    std::array<char, 4096> piece{};
    for (std::size_t got = 0; !file.Read(piece, got);) {
        if (got == 0) {
            return text;
        }
        text.append(piece.data(), got);
        if (text.size() > limit) {
            break;
        }
    }
    return std::nullopt;
}

// What a file of the folder is, told by its first bytes.
ContentVerdict SniffFile(const DownloadFolder& folder, std::string_view name) {
    SongContentSniffer sniffer;
    FolderFile file;
    if (folder.OpenFile(name, FileMode::Read, file)) {
        return sniffer.Finish();
    }
    std::array<char, kPiece> piece{};
    for (std::size_t got = 0; !file.Read(piece, got) && got > 0;) {
        const ContentVerdict verdict = sniffer.Feed({piece.data(), got});
        if (verdict.state != ContentVerdict::State::NeedMore) {
            return verdict;
        }
    }
    return sniffer.Finish();
}

// Whether the two files of the folder hold the same bytes; read a piece at a time,
// however large.
bool SameBytes(const DownloadFolder& folder, std::string_view one, std::string_view other) {
    const FolderEntry a = folder.Look(one);
    const FolderEntry b = folder.Look(other);
    if (a.kind != FolderEntry::Kind::Regular || b.kind != FolderEntry::Kind::Regular ||
        a.size != b.size) {
        return false;
    }
    FolderFile fileA;
    FolderFile fileB;
    if (folder.OpenFile(one, FileMode::Read, fileA) ||
        folder.OpenFile(other, FileMode::Read, fileB)) {
        return false;
    }
    std::array<char, kPiece> pieceA{};
    std::array<char, kPiece> pieceB{};
    for (;;) {
        std::size_t gotA = 0;
        std::size_t gotB = 0;
        // A short read of one file is read up to the other's.
        if (fileA.Read(pieceA, gotA) || fileB.Read({pieceB.data(), gotA}, gotB)) {
            return false;
        }
        while (gotB < gotA) {
            std::size_t more = 0;
            if (fileB.Read({pieceB.data() + gotB, gotA - gotB}, more) || more == 0) {
                return false;
            }
            gotB += more;
        }
        if (gotA == 0) {
            return true;
        }
        if (!std::equal(pieceA.begin(), pieceA.begin() + static_cast<std::ptrdiff_t>(gotA),
                        pieceB.begin())) {
            return false;
        }
    }
}

struct FinalName {
    std::string name;
    bool alreadyThere = false;  // a file of that name holds the song's very bytes
};

// The name a finished song takes: its stem and extension, numbered when the name holds
// something else. A file no record vouches for is a different song unless it holds the
// same bytes: then the song was saved before and its record line got lost. Nothing but a
// regular file is ever taken for a song, or replaced.
std::optional<FinalName> FreeName(const DownloadFolder& folder, const std::string& stem,
                                  const std::string& extension, const std::string& address,
                                  const DownloadRecord& record, const std::string& part) {
    for (int number = 1; number <= kLastClashNumber; ++number) {
        const std::string name =
            stem + (number == 1 ? std::string() : " (" + std::to_string(number) + ")") + extension;
        const std::optional<std::string> holder = record.AddressOf(name);
        if (holder && *holder != address) {
            continue;
        }
        const FolderEntry entry = folder.Look(name);
        if (entry.kind == FolderEntry::Kind::None && !entry.error) {
            return FinalName{.name = name};
        }
        if (entry.kind == FolderEntry::Kind::Regular && SameBytes(folder, part, name)) {
            return FinalName{.name = name, .alreadyThere = true};
        }
    }
    return std::nullopt;
}

SongSaved Ended(SongSaved::Kind kind, TransferEnding ending, long status = 0) {
    SongSaved saved;
    saved.kind = kind;
    saved.ending = std::move(ending);
    saved.status = status;
    return saved;
}

SongSaved CannotWrite(std::error_code error, long status) {
    SongSaved failed = Ended(SongSaved::Kind::Failed, Ending(EndingKind::Whole), status);
    failed.writeError = error;
    return failed;
}

SongSaved Unkept(SongSaved::Unkept why, long status) {
    SongSaved failed = Ended(SongSaved::Kind::Failed, Ending(EndingKind::Whole), status);
    failed.unkept = why;
    return failed;
}

// The part's resume record, when the part can be continued: started from this address,
// still shorter than the body it was, and nothing but a song so far.
std::optional<PartResume> ResumeOf(const DownloadFolder& folder, const std::string& part,
                                   std::uint64_t partSize, const std::string& resumeName,
                                   const std::string& address, std::uint64_t budgetBytes) {
    if (partSize == 0) {
        return std::nullopt;
    }
    const std::optional<std::string> text = ReadSmall(folder, resumeName, kLongestResumeText);
    std::optional<PartResume> resume = text ? ReadPartResume(*text) : std::nullopt;
    if (!resume || resume->address != address || partSize >= resume->size ||
        resume->size > budgetBytes ||
        SniffFile(folder, part).state == ContentVerdict::State::NotAudio) {
        return std::nullopt;
    }
    return resume;
}

// What the body sink saw and did, for the verdict after the transfer.
struct Intake {
    std::uint64_t existing = 0;  // bytes of the .part asked to be resumed
    std::uint64_t written = 0;   // bytes in the .part now
    bool opened = false;
    bool resumed = false;  // appended to the part
    bool rangeMismatch = false;
    bool overBudget = false;
    std::error_code writeError;
    std::optional<std::uint64_t> total;  // the whole song's size, when the answer said
    SongContentSniffer sniffer;          // the body's, when it starts the part
    ContentVerdict verdict;
};

}  // namespace

SongSaved DownloadSong(const SongToSave& song, const DownloadFolder& folder, DownloadRecord& record,
                       const DownloadSettings& settings, const std::stop_token& stop,
                       const KeptBytes& onBytes) {
    if (const std::optional<DownloadRecord::Entry> finished = record.Finished(song.address)) {
        SongSaved skipped;
        skipped.kind = SongSaved::Kind::Skipped;
        skipped.fileName = finished->fileName;
        skipped.bytes = finished->size;
        return skipped;
    }
    const std::string stem = SongFileStem(song.position, song.nameAndSinger);
    const std::string part = stem + ".part";
    const std::string resumeName = part + std::string(kPartResumeSuffix);
    const FolderEntry partEntry = folder.Look(part);
    if (partEntry.kind != FolderEntry::Kind::None && partEntry.kind != FolderEntry::Kind::Regular) {
        return CannotWrite(partEntry.kind == FolderEntry::Kind::Link ? FolderRefusal::IsALink
                           : partEntry.kind == FolderEntry::Kind::Folder
                               ? FolderRefusal::IsAFolder
                               : FolderRefusal::NotARegularFile,
                           0);
    }
    std::optional<PartResume> resume =
        ResumeOf(folder, part, partEntry.size, resumeName, song.address, settings.budgetBytes);
    // A part no record vouches for is started again: never continued from another source.
    const auto forget = [&] {
        if (folder.Look(part).kind == FolderEntry::Kind::Regular) {
            folder.Remove(part);
        }
        if (folder.Look(resumeName).kind == FolderEntry::Kind::Regular) {
            folder.Remove(resumeName);
        }
        resume.reset();
    };
    if (!resume) {
        forget();
    }
    // Once with the range of what is there; again from the start when the server's range
    // does not fit it.
    for (int attempt = 0; attempt < 2; ++attempt) {
        Intake intake;
        intake.existing = resume ? partEntry.size : 0;
        SongRequest request;
        if (resume) {
            request.rangeFrom = intake.existing;
            request.ifRange = resume->validator;
        }
        request.connectTimeout = settings.connectTimeout;
        request.minimumBytesPerSecond = settings.minimumBytesPerSecond;
        request.slowTime = settings.slowTime;
        FolderFile out;
        const auto start = [&](const HttpHead& head) {
            intake.resumed = head.status == 206;
            if (intake.resumed) {
                const bool fits =
                    resume && head.rangeStart == intake.existing &&
                    head.rangeTotal == resume->size &&
                    (!head.rangeEnd || *head.rangeEnd + 1 == resume->size) &&
                    // A strong ETag of the answer must be the one the part began with.
                    (head.etag.empty() || !resume->validator.starts_with('"') ||
                     head.etag == resume->validator);
                if (!fits) {
                    intake.rangeMismatch = true;
                    return false;
                }
                intake.total = resume->size;
            } else {
                intake.existing = 0;
                intake.total = head.length;
                // Kept beside the part, so that the next run continues only this body.
                const std::string validator = head.etag.empty() ? head.lastModified : head.etag;
                const std::string text = intake.total && !validator.empty()
                                             ? PartResumeText({.address = song.address,
                                                               .validator = validator,
                                                               .size = *intake.total})
                                             : std::string();
                // Not flushed to disk: a torn record reads as none, and the song starts again.
                FolderFile resumeFile;
                if (text.empty() ||
                    folder.OpenFile(resumeName, FileMode::CreateOrTruncate, resumeFile) ||
                    resumeFile.Write(text) || resumeFile.Close()) {
                    if (folder.Look(resumeName).kind == FolderEntry::Kind::Regular) {
                        folder.Remove(resumeName);
                    }
                }
            }
            if (intake.total && *intake.total > settings.budgetBytes) {
                intake.overBudget = true;
                return false;
            }
            intake.writeError = folder.OpenFile(
                part, intake.resumed ? FileMode::Append : FileMode::CreateOrTruncate, out);
            intake.opened = !intake.writeError;
            intake.written = intake.existing;
            return intake.opened;
        };
        const auto sink = [&](const HttpHead& head, std::string_view bytes) {
            if (!IsSuccess(head.status) || (!intake.opened && !start(head))) {
                return false;
            }
            if (intake.written + bytes.size() > settings.budgetBytes) {
                intake.overBudget = true;
                return false;
            }
            // A body that starts the part shows what it is before much of it is kept.
            if (!intake.resumed && intake.verdict.state == ContentVerdict::State::NeedMore) {
                intake.verdict = intake.sniffer.Feed(bytes);
                if (intake.verdict.state == ContentVerdict::State::NotAudio) {
                    return false;
                }
            }
            if ((intake.writeError = out.Write(bytes))) {
                return false;
            }
            intake.written += bytes.size();
            if (onBytes) {
                onBytes(static_cast<std::int64_t>(bytes.size()));
            }
            return true;
        };
        const SongAnswer answer = RequestSong(song.address, request, stop, sink);
        if (const std::error_code closed = out.Close(); closed && !intake.writeError) {
            intake.writeError = closed;
        }
        const EndingKind ending = answer.ending.kind;
        if (ending == EndingKind::Stopped) {
            return Ended(SongSaved::Kind::Stopped, answer.ending, answer.head.status);
        }
        const long status = answer.head.status;
        // Bytes of this try that a part started again or dropped does not keep.
        const auto drop = [&] {
            if (onBytes && intake.written > intake.existing) {
                onBytes(-static_cast<std::int64_t>(intake.written - intake.existing));
            }
            forget();
        };
        if (ending == EndingKind::TooSlow) {
            return Ended(SongSaved::Kind::Failed, answer.ending, status);
        }
        if (!answer.answered) {
            return Ended(SongSaved::Kind::Failed, answer.ending);
        }
        if ((status == 416 && intake.existing > 0) || intake.rangeMismatch) {
            drop();
            continue;
        }
        if (!IsSuccess(status)) {
            // Worth another try or gone, as the one retry rule says of its status.
            const TransferEnding statusEnding = StatusEnding(status, answer.ending.retryAfter);
            return Ended(
                WorthAnotherTry(statusEnding) ? SongSaved::Kind::Failed : SongSaved::Kind::Dead,
                statusEnding, status);
        }
        if (intake.overBudget) {
            drop();
            TransferEnding tooLarge = Ending(EndingKind::TooLarge);
            tooLarge.bytes = settings.budgetBytes;
            return Ended(SongSaved::Kind::Failed, tooLarge, status);
        }
        if (intake.writeError) {
            return CannotWrite(intake.writeError, status);
        }
        if (intake.verdict.state != ContentVerdict::State::NotAudio &&
            (!answer.Complete() || (intake.total && intake.written != *intake.total))) {
            TransferEnding cut = answer.ending;
            if (answer.Complete()) {
                cut = Ending(EndingKind::Cut);
                cut.bytes = intake.written;
                cut.declared = intake.total;
            }
            return Ended(SongSaved::Kind::Failed, cut, status);
        }
        // Whole: what it is decides whether it is kept, and its extension. An empty body
        // started nothing and is judged as what it is.
        if (intake.verdict.state == ContentVerdict::State::NeedMore) {
            intake.verdict = intake.resumed ? SniffFile(folder, part) : intake.sniffer.Finish();
        }
        if (intake.verdict.state == ContentVerdict::State::NotAudio) {
            drop();
            SongSaved dead = Ended(SongSaved::Kind::Dead, Ending(EndingKind::Whole), status);
            dead.notASong = intake.verdict.what;
            return dead;
        }
        std::string hint = ExtensionFromAddress(song.address);
        if (SongExtension(intake.verdict.format, hint) != hint) {
            hint = ExtensionFromContentType(answer.head.contentType);
        }
        const std::string extension = SongExtension(intake.verdict.format, hint);
        SongSaved saved;
        saved.kind = SongSaved::Kind::Saved;
        saved.status = status;
        const SongTags tags = WriteSongTags(folder, part, extension, song.title, song.artist);
        if (!tags.Tagged() && tags.kind != SongTags::Kind::NoTagsForFormat) {
            saved.tagsNotWritten = tags;
        }
        // Where the system keeps it, Windows then warns before it opens the file.
        folder.MarkFromInternet(part, song.address);
        const std::optional<FinalName> name =
            FreeName(folder, stem, extension, song.address, record, part);
        if (!name) {
            SongSaved failed = Unkept(SongSaved::Unkept::NoFreeName, status);
            failed.wantedName = stem + extension;
            return failed;
        }
        saved.bytes = folder.Look(part).size;
        const std::error_code error =
            name->alreadyThere ? folder.Remove(part) : folder.Rename(part, name->name);
        if (error) {
            return CannotWrite(error, status);
        }
        if (folder.Look(resumeName).kind == FolderEntry::Kind::Regular) {
            folder.Remove(resumeName);
        }
        saved.fileName = name->name;
        saved.recordError = record.Add(song.address, {.fileName = name->name, .size = saved.bytes});
        return saved;
    }
    return Unkept(SongSaved::Unkept::RangesDoNotFit, 0);
}

SongSaved DownloadSongWithRetries(const SongToSave& song, const DownloadFolder& folder,
                                  DownloadRecord& record, const DownloadSettings& settings,
                                  const RetryPolicy& retries, const std::stop_token& stop,
                                  const KeptBytes& onBytes) {
    SongSaved saved;
    const std::optional<int> tries = TryWithRetries(retries, stop, [&](int) {
        saved = DownloadSong(song, folder, record, settings, stop, onBytes);
        return TryEnding{.worthRetrying = saved.WorthRetrying(),
                         .retryAfter = saved.ending.retryAfter};
    });
    if (!tries) {
        saved.kind = SongSaved::Kind::Stopped;
        saved.ending = Ending(EndingKind::Stopped);
    }
    saved.tries = tries.value_or(saved.tries);
    return saved;
}

}  // namespace kavuro
