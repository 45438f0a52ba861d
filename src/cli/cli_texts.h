// Every text kavuro-list writes of its own, in UTF-8: written in English and shown in
// the user's language (cli_translation.h); the fetch's texts come from the window's
// status and the reader. po/kavuro-list.pot is made from this file (po/update).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "about/about.h"
#include "cli/cli_translation.h"
#include "export/file_error.h"
#include "net/address_check.h"
#include "net/tls_failure.h"
#include "net/transfer_ending.h"
#include "playlist/fetch_failure.h"
#include "playlist/playlist_address.h"
#include "songs/download_folder.h"
#include "songs/song_content.h"
#include "songs/song_download.h"
#include "songs/song_tags.h"
#include "text/text.h"

namespace kavuro::cli {

// Passed to AboutText as the program's name in VersionText.
inline constexpr std::string_view kProgramName = "kavuro-list";

// How an interruption ends a run: a signal's number on POSIX systems; Windows ends an
// interrupted console program its own way, and --help says so there.
inline std::string InterruptedExitText() {
#ifdef _WIN32
    // Appended to HelpText right after its exit statuses, so it reads as their last entry; the
    // code is given both in hex and in decimal, the same value.
    return Translate(
        "0xC000013A (3221225786) interrupted (Ctrl+C, Ctrl+Break, the console closed;\n"
        "no file written; standard output keeps the numbers written before).\n");
#else
    // 129, 130 and 143 are 128 plus the signal numbers of SIGHUP, SIGINT and SIGTERM, the way
    // POSIX shells report a program ended by a signal.
    return Translate(
        "129, 130 or 143 interrupted (no file written; standard output keeps the\n"
        "numbers written before).\n");
#endif
}

// The songs themselves: kept apart from the list's options so that each translates alone.
inline std::string SongsHelpText() {
    // Appended last to HelpText, after the exit statuses, as a section of its own.
    return Translate(
        "\n"
        "The songs themselves:\n"
        "      --check           ask each song's address (HEAD, then the first bytes)\n"
        "                        whether it still serves a song, and add to csv the\n"
        "                        columns 链接 (可用, 失效 or 无应答), 状态码, 类型 and\n"
        "                        大小, to json link (alive, dead or no answer), status,\n"
        "                        type and size; txt, m3u8, m3u and jsonl stay as they\n"
        "                        are; standard error gets the counts\n"
        "      --download DIR    save every song to DIR as \"NNN name-singer.ext\" in\n"
        "                        playlist order, -j at once (at most 4 from one host),\n"
        "                        tagged with its name and singer, resuming a .part a\n"
        "                        run before left (only from the same address and\n"
        "                        version), skipping songs saved before, with an m3u8\n"
        "                        and a GBK m3u of the saved songs beside them; only\n"
        "                        songs are saved, their extension from their bytes:\n"
        "                        anything else counts as dead; a song over 200 MB, or\n"
        "                        slower than 1 KB/s for a minute, fails; one run writes\n"
        "                        into a folder at a time; the list is written only\n"
        "                        with -o\n"
        "With --download, each song that is not saved goes to standard error, and the\n"
        "run ends with \"saved N, skipped N, dead N, failed N\"; the exit status is 0\n"
        "when every song was saved or skipped, 1 otherwise; an interruption leaves\n"
        "every .part for the next run to resume.\n");
}

inline std::string HelpText() {
    // The main part is translated as one text, with %1 filled by DefaultPlaylistHost; it ends
    // mid-list after exit status 2, so InterruptedExitText continues that list before the songs'
    // section follows.
    return Fill(
               Translate(
                   "Usage: kavuro-list [-f txt|csv|m3u8|m3u|json|jsonl] [-o FILE] [-j N]\n"
                   "                   [--retries N] [--failed FILE] [-q] [--host HOST[:PORT]]\n"
                   "                   [--check] [--download DIR] [NUMBER...]\n"
                   "Lists the QQ Zone space playlist of each QQ number.\n"
                   "Without a NUMBER, the numbers are read from standard input, one a line.\n"
                   "\n"
                   "  -f, --format FORMAT   txt (one \"name-singer\" line a song), csv, m3u8,\n"
                   "                        m3u (GBK, for car stereos and old players), json or\n"
                   "                        jsonl (one JSON object a song); without it, FILE's\n"
                   "                        extension decides (one Kavuro does not write is\n"
                   "                        refused), else txt\n"
                   "  -o, --output FILE     write the list to FILE, whole or not at all, instead\n"
                   "                        of standard output (where each number's songs are\n"
                   "                        written as soon as it is listed, in the order given;\n"
                   "                        json at the end)\n"
                   "  -j, --jobs N          fetch up to N numbers at once (1 to 64, default 4)\n"
                   "      --retries N       ask again up to N times (0 to 10, default 2) for a\n"
                   "                        number or a song whose answer did not come, came cut\n"
                   "                        short, or came with 5xx or 429, after 1 s, 2 s,\n"
                   "                        4 s... or the Retry-After asked for (at most 60 s)\n"
                   "      --failed FILE     write the QQ numbers that failed to FILE, one a line,\n"
                   "                        whole or not at all (empty when none failed)\n"
                   "  -q, --quiet           no progress bar on a terminal\n"
                   "      --host HOST[:PORT]  the playlist service to ask (default %1)\n"
                   "  -h, --help            show this help and exit\n"
                   "      --version         show the version and exit\n"
                   "\n"
                   "Each number's closing status goes to standard error, in the order given, with\n"
                   "[i/n] for a batch, and a batch ends with a summary line there.\n"
                   "A QQ number is 5 to 11 digits; anything else fails without being asked for.\n"
                   "Exit status: 0 every number listed (an empty playlist included), 1 a fetch\n"
                   "failed or a number was no QQ number (the others are still written; with none\n"
                   "listed FILE is left as it was);\n"
                   "2 a usage error or an output that cannot be written;\n"),
               {DefaultPlaylistHost()}) +
           InterruptedExitText() + SongsHelpText();
}

// --version: what both windows' "关于 Kavuro…" shows, in kavuro-list's words.
inline std::string VersionText() {
#ifdef _WIN32
    // Only the pointer to the licences' texts differs between Windows and other systems.
    constexpr auto kLicenceTexts =
        Words("The licences' texts are in the licenses folder beside kavuro-list.exe.");
#else
    constexpr auto kLicenceTexts = Words(
        "The licences' texts are in /usr/share/doc/kavuro/copyright and, for each "
        "library, in its package's /usr/share/doc/PACKAGE/copyright.");
#endif
    // Built through AboutText from these words and LibrariesInside, the same parts the windows'
    // about box is made of.
    return AboutText({.program = kProgramName,
                      .licence = Words("Copyright 2026 Kavuro developers. All rights reserved: no "
                                       "licence to copy, change or pass on Kavuro has been "
                                       "granted yet."),
                      .librariesHeading = Words("Libraries inside:"),
                      .licenceLabel = Words("licence: "),
                      .licenceTexts = kLicenceTexts},
                     LibrariesInside());
}

// Usage errors, each followed by kSeeHelp.
inline constexpr auto kSeeHelp = Words(" (see kavuro-list --help)");
// Each usage error fills its value into %1 of a translated pattern; this one lists the formats -f
// takes.
inline std::string UnknownFormatText(std::string_view format) {
    return Fill(Translate("unknown format '%1' (txt, csv, m3u8, m3u, json or jsonl)"), {format});
}
inline std::string UnknownExtensionText(std::string_view path) {
    // Used when neither -f nor a known extension of the output file's name gives a format; path
    // fills %1.
    return Fill(Translate("no format of Kavuro's ends like '%1' (.txt, .csv, .m3u8, .m3u, .json or "
                          ".jsonl; or give -f)"),
                {path});
}
// The range matches the help's -j line, 1 to 64.
inline std::string UnusableJobsText(std::string_view value) {
    return Fill(Translate("unusable job count '%1' (1 to 64)"), {value});
}
inline std::string UnusableRetriesText(std::string_view value) {
    // The range matches the help's --retries line, 0 to 10.
    return Fill(Translate("unusable retry count '%1' (0 to 10)"), {value});
}
inline constexpr auto kOutputNeedsNameText = Words("-o needs a file name");
// For a --host value that is neither HOST nor HOST:PORT.
inline std::string UnusableHostText(std::string_view host) {
    return Fill(Translate("unusable host '%1' (HOST or HOST:PORT)"), {host});
}
// option fills %1 as it was typed.
inline std::string NeedsValueText(std::string_view option) {
    return Fill(Translate("option '%1' needs a value"), {option});
}
inline std::string UnknownOptionText(std::string_view option) {
    // option is shown as typed, between quotes.
    return Fill(Translate("unknown option '%1'"), {option});
}
inline std::string UnusablePortText(std::string_view host) {
    // For a port outside 1 to 65535, with the whole host value shown.
    return Fill(Translate("unusable port in host '%1' (PORT is 1 to 65535)"), {host});
}
// One -o a run: a second one is a usage error.
inline constexpr auto kRepeatedOutputText = Words("-o given twice: one output file a run");
inline constexpr auto kNoNumberText = Words("no QQ number given");

// Why the run cannot go on or ended early.
inline constexpr auto kNoCodePageText =
    Words("the system has no code page 936 (GBK): Chinese names cannot be read");
inline std::string CannotWriteText(std::string_view path, std::string_view reason) {
    // path and reason fill %1 and %2 in that order.
    return Fill(Translate("cannot write %1: %2"), {path, reason});
}
inline constexpr auto kCannotWriteStandardOutputText = Words("cannot write standard output");
// kInterruptedText is for a run that wrote nothing; kInterruptedAfterOutputText for one whose
// standard output already got numbers, as the help's interruption line also says.
inline constexpr auto kInterruptedText = Words("interrupted, nothing written");
inline constexpr auto kInterruptedAfterOutputText =
    Words("interrupted, standard output holds the numbers listed before");
inline std::string NothingListedText(std::string_view path) {
    // With no number listed the output file is not touched, and path names it.
    return Fill(Translate("no number listed, %1 left as it was"), {path});
}

inline std::string SongsLeftOutText(std::size_t songs) {
    // The count of songs left out of the list for having no playable address fills %1.
    return Fill(Translate("%1 song(s) without a playable address left out"),
                {std::to_string(songs)});
}
// Saved songs the GBK playlist cannot name: their files' names hold what GBK has not.
inline std::string NamesNotGbkText(std::size_t songs, std::string_view path) {
    // The count fills %1 and the playlist's path %2.
    return Fill(Translate("warning: %1 song(s) left out of %2: GBK cannot write their file names"),
                {std::to_string(songs), path});
}

// Why a secure connection failed.
inline Words TlsFailureWords(TlsFailure failure) {
    // Other and None share the general text after the switch, as does any value outside the enum.
    switch (failure) {
        case TlsFailure::NotTrusted:
            return Words("the server's certificate is not trusted");
        case TlsFailure::Revoked:
            return Words("the server's certificate has been revoked");
        case TlsFailure::RevocationUnchecked:
            return Words("whether the server's certificate was revoked could not be checked");
        case TlsFailure::NotSpoken:
            return Words("this system cannot speak the server's TLS");
        case TlsFailure::Other:
        case TlsFailure::None:
            break;
    }
    return Words("the secure connection (TLS) failed");
}
// Why an address cannot be asked.
inline Words AddressRefusalWords(AddressRefusal refusal) {
    // None, like any value not listed, gets the general text after the switch.
    switch (refusal) {
        case AddressRefusal::Empty:
            return Words("the address is empty");
        case AddressRefusal::NotHttp:
            return Words("the address does not start with http:// or https://");
        case AddressRefusal::ZeroByte:
            return Words("the address cannot be parsed: it holds a zero byte");
        case AddressRefusal::Unparsable:
            return Words("the address cannot be parsed");
        case AddressRefusal::HostTooLong:
            return Words("the host name is longer than 255 bytes");
        case AddressRefusal::TargetTooLong:
            return Words("the path and query are longer than 2047 bytes");
        case AddressRefusal::CredentialsTooLong:
            return Words("the user name or password is longer than 127 bytes");
        case AddressRefusal::NoMemory:
            return Words("out of memory");
        case AddressRefusal::None:
            break;
    }
    return Words("the address cannot be asked");
}
// How a transfer ended, as a pattern of the ending's figures (see EndingText); none for a
// whole one, which needs no words.
inline std::optional<Words> EndingWords(const TransferEnding& ending) {
    // The patterns' %1 and %2 are filled by EndingText from the ending's figures.
    switch (ending.kind) {
        case EndingKind::Whole:
            return std::nullopt;
        case EndingKind::Stopped:
            return Words("stopped");
        case EndingKind::Unaskable:
            return AddressRefusalWords(ending.refusal);
        case EndingKind::CannotSetUp:
            return Words("libcurl cannot be set up");
        case EndingKind::NoConnection:
            return Words("cannot connect");
        case EndingKind::TimedOut:
            return Words("the time ran out");
        case EndingKind::Stalled:
            // %1 bytes arrived in %2 ms
            return ending.bytes == 0   ? Words("nothing arrived for %2 ms")
                   : ending.bytes == 1 ? Words("only %1 byte arrived in %2 ms")
                                       : Words("only %1 bytes arrived in %2 ms");
        case EndingKind::TooSlow:
            // %1 bytes a second, %2 seconds
            return Words("too slow (under %1 bytes/s for %2 s)");
        case EndingKind::Cut:
            // %1 bytes of the %2 declared
            return ending.declared ? Words("the connection closed after %1 of %2 bytes")
                                   : Words("the connection ended early");
        case EndingKind::HeadCut:
            return Words("the head was cut short");
        case EndingKind::NotHttp:
            return Words("the server's answer is not HTTP");
        case EndingKind::TooLarge:
            // %1 here is the ending's byte count, which EndingText leaves in place for this kind.
            return Words("larger than %1 bytes");
        case EndingKind::HeadTooLarge:
            return Words("the answer's head is larger than libcurl takes");
        case EndingKind::TooManyRedirects:
            // %1 is kMaxRedirects, put in by EndingText.
            return Words("too many redirects (more than %1)");
        case EndingKind::Tls:
            return TlsFailureWords(ending.tls);
        case EndingKind::HttpStatus:
            // %1 becomes the ending's HTTP status.
            return Words("HTTP %1");
        case EndingKind::Refused:
            return Words("the body was refused");
        // Failed, and any value not listed, gets the general libcurl text after the switch.
        case EndingKind::Failed:
            break;
    }
    return Words("libcurl failed");
}
// How a transfer ended, in words with its figures, then libcurl's own text where it gave
// some and the run speaks English (libcurl speaks nothing else); empty for a whole one.
inline std::string EndingText(const TransferEnding& ending) {
    const std::optional<Words> words = EndingWords(ending);
    // A whole transfer has no words, so its text is empty and no detail is appended.
    if (!words) {
        return {};
    }
    // By default %1 is the bytes and %2 the declared length or 0; the kinds below replace one of
    // them. A Cut of 1000 bytes with 5000 declared reads "the connection closed after 1000 of 5000
    // bytes".
    std::string first = std::to_string(ending.bytes);
    std::string second = std::to_string(ending.declared.value_or(0));
    switch (ending.kind) {
        case EndingKind::Stalled:
            // The stalled pattern reads %2 as milliseconds, and within's count goes in as it is.
            second = std::to_string(ending.within.count());
            break;
        case EndingKind::TooSlow:
            // duration_cast truncates: a window of 90.5 seconds shows as 90.
            second = std::to_string(
                std::chrono::duration_cast<std::chrono::seconds>(ending.within).count());
            break;
        case EndingKind::TooManyRedirects:
            first = std::to_string(kMaxRedirects);
            break;
        case EndingKind::HttpStatus:
            first = std::to_string(ending.status);
            break;
        default:
            break;
    }
    std::string text = Fill(*words, {first, second});
    // libcurl's detail is English only, so it is added, after a colon, just when the run's words
    // are English too.
    if (!ending.detail.empty() && WordsAreEnglish()) {
        text.append(": ").append(ending.detail);
    }
    return text;
}
// Why a fetch failed, in words: what the window's status text does not say.
inline std::string FetchFailureText(FetchFailure failure, const TransferEnding& ending) {
    // These texts go in a status line's parentheses; None gives none.
    switch (failure) {
        case FetchFailure::None:
            break;
        // A NoConnection ending without detail reads "no answer from the server: cannot connect".
        case FetchFailure::NoAnswer:
            // A failed secure connection is no silence of the server's.
            return ending.kind == EndingKind::Tls
                       ? EndingText(ending)
                       : Fill(Translate("no answer from the server: %1"), {EndingText(ending)});
        case FetchFailure::Status:
            // A redirect loop is told by its ending text; any other status by its number, e.g.
            // "the server answered 404".
            return ending.kind == EndingKind::TooManyRedirects
                       ? EndingText(ending)
                       : Fill(Translate("the server answered %1"), {std::to_string(ending.status)});
        case FetchFailure::Incomplete:
            return Fill(Translate("incomplete: %1"), {EndingText(ending)});
        case FetchFailure::MatchingTooLong:
            return Translate("matching the answer took too long");
        case FetchFailure::PlaylistCutShort:
            return Translate("incomplete: the playlist has no closing </playlist>");
        case FetchFailure::NotAPlaylist:
            return Translate("the answer is not a playlist");
    }
    // Reached by None and by any value not listed: an empty reason.
    return {};
}
// A number's closing status as a pattern: %1 the number, %2 the songs in all or the HTTP
// status. The Chinese is the window's status text, figure for figure.
inline Words NumberStatusWords(FetchFailure failure, const TransferEnding& ending) {
    // These follow FetchFailureText's cases but say what the window's status says; only the listed
    // and Status patterns use %2.
    switch (failure) {
        case FetchFailure::None:
            return Words("QQ:%1 listed, songs in all: %2");
        case FetchFailure::NoAnswer:
            // A NoAnswer that is not about TLS falls out of the switch to the "cannot connect"
            // line.
            if (ending.kind != EndingKind::Tls) {
                break;
            }
            switch (ending.tls) {
                case TlsFailure::NotTrusted:
                    return Words("QQ:%1 failed: the server's certificate is not trusted");
                case TlsFailure::Revoked:
                    return Words("QQ:%1 failed: the server's certificate has been revoked");
                case TlsFailure::RevocationUnchecked:
                    return Words(
                        "QQ:%1 failed: whether the server's certificate was revoked cannot be "
                        "checked");
                case TlsFailure::NotSpoken:
                    return Words("QQ:%1 failed: this system cannot speak the server's TLS");
                case TlsFailure::Other:
                    return Words("QQ:%1 failed: the secure connection (TLS) failed");
                case TlsFailure::None:
                    break;
            }
            break;
        case FetchFailure::Status:
            return Words("QQ:%1 failed: the server answered %2");
        case FetchFailure::NotAPlaylist:
            return Words("QQ:%1 failed: the answer is not a playlist");
        case FetchFailure::Incomplete:
        case FetchFailure::MatchingTooLong:
        case FetchFailure::PlaylistCutShort:
            return Words("QQ:%1 failed: the answer is incomplete");
    }
    // Reached by a NoAnswer that is not about TLS, by TlsFailure::None and by any value not
    // listed.
    return Words("QQ:%1 failed: cannot connect to the server");
}
// A number's closing status, in the run's language.
inline std::string NumberStatusText(std::string_view number, FetchFailure failure,
                                    const TransferEnding& ending, std::size_t songs) {
    // %2 is the song count for a listed number and the HTTP status otherwise: number 12345 with 20
    // songs gives "QQ:12345 listed, songs in all: 20".
    const std::string figure =
        failure == FetchFailure::None ? std::to_string(songs) : std::to_string(ending.status);
    return Fill(NumberStatusWords(failure, ending), {number, figure});
}
// Whether a failed number's status line says all that FetchFailureText would add to it.
inline bool StatusSaysAll(FetchFailure failure, const TransferEnding& ending) {
    // True where the status line already holds the reason: NotAPlaylist's line says it whole, and
    // a Status line holds the number FetchFailureText would repeat. A redirect loop's line shows
    // only a status, so its reason must stay.
    return failure == FetchFailure::NotAPlaylist ||
           (failure == FetchFailure::Status && ending.kind != EndingKind::TooManyRedirects);
}
// A listed number whose songs read are not the count its answer declared.
inline std::string DeclaredSongsText(std::int64_t declared, std::int64_t read) {
    return Fill(Translate("declared %1, read %2"),
                {std::to_string(declared), std::to_string(read)});
}
// A number's status line: the window's status text and kavuro-list's own words, if any.
inline std::string StatusLine(std::string_view status, std::string_view words) {
    // StatusLine("QQ:12345 failed: the answer is incomplete", "incomplete: stopped") gives the
    // status then " (incomplete: stopped)"; empty words leave the status alone.
    std::string line(status);
    if (!words.empty()) {
        line.append(" (").append(words).append(")");
    }
    return line;
}
inline std::string AfterTriesText(std::string_view reason, int tries) {
    std::string text(reason);
    // The separator follows only a non-empty reason: ("", 3) gives "3 tries", ("HTTP 503", 3)
    // gives "HTTP 503, 3 tries".
    return text.append(text.empty() ? "" : ", ")
        .append(Fill(Translate("%1 tries"), {std::to_string(tries)}));
}
// A batch's closing line.
inline std::string SummaryText(std::size_t listed, std::size_t total, std::size_t failed) {
    return Fill(Translate("listed %1 of %2, %3 failed"),
                {std::to_string(listed), std::to_string(total), std::to_string(failed)});
}
// The progress bar's line: bar, count, rate and time left (unknown before the first).
inline std::string ProgressText(std::string_view bar, std::size_t done, std::size_t total,
                                double perSecond, std::optional<long> secondsLeft) {
    // Shown as "-:--" until an estimate exists; 125 seconds left become "2:05".
    char left[32] = "-:--";
    if (secondsLeft) {
        std::snprintf(left, sizeof left, "%ld:%02ld", *secondsLeft / 60, *secondsLeft % 60);
    }
    char text[192];
    // The bar is printed by its length, as a string_view need not end in a zero byte; snprintf
    // cuts the line at 191 bytes rather than overrun the buffer.
    std::snprintf(text, sizeof text, "[%.*s] %zu/%zu  %.1f/s  ", static_cast<int>(bar.size()),
                  bar.data(), done, total, perSecond);
    // The translated "%1 left" follows the figures, which are not translated.
    return text + Fill(Translate("%1 left"), {left});
}

// Songs checked and saved.
inline std::string CheckSummaryText(std::size_t alive, std::size_t dead, std::size_t unanswered) {
    return Fill(Translate("checked: alive %1, dead %2, no answer %3"),
                {std::to_string(alive), std::to_string(dead), std::to_string(unanswered)});
}
inline std::string DownloadSummaryText(std::size_t saved, std::size_t skipped, std::size_t dead,
                                       std::size_t failed) {
    return Fill(Translate("saved %1, skipped %2, dead %3, failed %4"),
                {std::to_string(saved), std::to_string(skipped), std::to_string(dead),
                 std::to_string(failed)});
}
// What a body that is no song is instead.
inline std::string NotAudioText(NotAudioKind kind) {
    // Each kind sets what from its own translation, and the returned string copies it.
    const char* what = nullptr;
    switch (kind) {
        case NotAudioKind::Program:
            what = Translate("a program");
            break;
        case NotAudioKind::Script:
            what = Translate("a script");
            break;
        case NotAudioKind::PageOrText:
            what = Translate("a web page or text");
            break;
        case NotAudioKind::Archive:
            what = Translate("an archive");
            break;
        case NotAudioKind::DocumentOrInstaller:
            what = Translate("a document or installer");
            break;
        case NotAudioKind::Image:
            what = Translate("an image");
            break;
        case NotAudioKind::Video:
            what = Translate("a video");
            break;
        case NotAudioKind::Empty:
            what = Translate("an empty answer");
            break;
        case NotAudioKind::Unknown:
            what = Translate("unknown content");
            break;
    }
    return what;
}
// Why a file could not be written, in the user's words where there are some; the system's
// own otherwise.
inline std::string FileErrorText(std::error_code error) {
    // Refusals from the download folder's own category are worded first; their value is read back
    // as a FolderRefusal.
    if (error.category() == FolderRefusalCategory()) {
        switch (static_cast<FolderRefusal>(error.value())) {
            case FolderRefusal::IsALink:
                return Translate("it is a link, which is never followed");
            case FolderRefusal::IsAFolder:
                return Translate("it is a folder");
            case FolderRefusal::NotARegularFile:
                return Translate("it is not a regular file");
            case FolderRefusal::OtherHardLinks:
                return Translate("it has other hard links");
            case FolderRefusal::NotAFileName:
                return Translate("it is not a plain file name");
            case FolderRefusal::Busy:
                return Translate("another download is writing into it");
        }
    }
    // Other errors are sorted by ClassifyFileError; kinds without words here keep the system's own
    // message.
    switch (ClassifyFileError(error)) {
        case FileError::NoPermission:
            return Translate("permission denied");
        case FileError::ReadOnly:
            return Translate("the disk is read-only");
        case FileError::DiskFull:
            return Translate("the disk is full");
        case FileError::NameTooLong:
            return Translate("the name is too long");
        default:
            return error.message();
    }
}
// Why a song was saved without its title and artist.
inline std::string UntaggedText(std::string_view fileName, SongTags::Kind kind) {
    // The general reason stays for any kind not grouped below.
    const char* why = Translate("the tags could not be saved");
    switch (kind) {
        case SongTags::Kind::NotThatFormat:
        case SongTags::Kind::Damaged:
            why = Translate("the file is damaged or not what its bytes began as");
            break;
        case SongTags::Kind::ReadOnly:
        case SongTags::Kind::CannotOpen:
            why = Translate("the file cannot be written");
            break;
        default:
            break;
    }
    return Fill(Translate("warning: %1 saved without its title and artist (%2)"), {fileName, why});
}
// A second run into a folder that a run is writing into.
inline std::string FolderBusyText(std::string_view path) {
    return Fill(Translate("another download is writing into %1"), {path});
}
// Songs saved whose lines the folder's record could not take: said once.
inline std::string CannotRecordText(std::string_view path, std::string_view reason) {
    return Fill(Translate("warning: cannot write %1: %2; the next run downloads those songs "
                          "again and keeps no second copy"),
                {path, reason});
}
// A song whose address served no song: its place, its name-singer and what it served.
inline std::string NotASongLine(std::size_t position, std::string_view nameAndSinger,
                                NotAudioKind kind) {
    return Fill(Translate("%1 %2: not a song (%3)"),
                {std::to_string(position), nameAndSinger, NotAudioText(kind)});
}
// Why a song was not saved: its file's trouble, a whole answer that could not be kept, or
// how its request ended.
inline std::string SongNotSavedText(const SongSaved& saved) {
    // The order is fixed: a file error first, then an answer that could not be kept, and only then
    // how the request ended.
    if (saved.writeError) {
        return FileErrorText(saved.writeError);
    }
    switch (saved.unkept) {
        case SongSaved::Unkept::NoFreeName:
            // wantedName fills %1.
            return Fill(Translate("no free name for %1"), {saved.wantedName});
        case SongSaved::Unkept::RangesDoNotFit:
            return Translate("the server's ranges do not fit");
        case SongSaved::Unkept::None:
            break;
    }
    // A transfer that ended whole, with neither a write error nor an unkept answer, gives an empty
    // reason here.
    return EndingText(saved.ending);
}
// One song not saved: its place, its name-singer and why.
inline std::string SongNotSavedLine(std::size_t position, std::string_view nameAndSinger, bool dead,
                                    std::string_view reason) {
    // dead picks the wording: (3, "a-b", false, "HTTP 503") gives "3 a-b: failed (HTTP 503)".
    return Fill(dead ? Translate("%1 %2: dead (%3)") : Translate("%1 %2: failed (%3)"),
                {std::to_string(position), nameAndSinger, reason});
}
// Points the user at running again, since an interruption leaves each .part for the next run to
// resume.
inline constexpr auto kInterruptedDownloadText =
    Words("interrupted: run the same command again to resume");
inline std::string CannotMakeFolderText(std::string_view path, std::string_view reason) {
    // path and reason fill %1 and %2.
    return Fill(Translate("cannot make folder %1: %2"), {path, reason});
}
// The download's progress line: bar, songs, bytes, rate and time left.
inline std::string SongProgressText(std::string_view bar, std::size_t done, std::size_t total,
                                    std::uint64_t bytes, double bytesPerSecond,
                                    std::optional<long> secondsLeft) {
    // Time left takes the same minutes:seconds form as ProgressText, with "-:--" when unknown.
    char left[32] = "-:--";
    if (secondsLeft) {
        std::snprintf(left, sizeof left, "%ld:%02ld", *secondsLeft / 60, *secondsLeft % 60);
    }
    std::string text = "[";
    text.append(bar).append("] ");
    // The bytes done and the byte rate both go through ByteCountText, so they share its units.
    return text.append(
        Fill(Translate("%1/%2 songs  %3  %4/s  %5 left"),
             {std::to_string(done), std::to_string(total),
              ByteCountText(static_cast<double>(bytes)), ByteCountText(bytesPerSecond), left}));
}

// A number's line when it cannot be a QQ number; given is shown with control bytes as '?'.
inline constexpr auto kNotAQqNumberText = Words("not a QQ number (5 to 11 digits)");
inline std::string NotAQqNumberLine(std::string given) {
    // given is a copy, so only the shown text changes; bytes below 0x20 and 0x7F become '?' one by
    // one, while bytes of 0x80 and up, such as UTF-8's, stay: "12\n34" shows as '12?34'.
    for (char& c : given) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = '?';
        }
    }
    return "'" + given + "': " + std::string(kNotAQqNumberText);
}

}  // namespace kavuro::cli
