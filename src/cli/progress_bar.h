// One line on standard error that says how far a batch of kavuro-list has come, redrawn
// in place on a terminal.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "cli/cli_texts.h"
#include "cli/console.h"
#include "songs/song_batch.h"
#include "text/terminal_text.h"

namespace kavuro::cli {

// One line on standard error that says how far a batch has come, redrawn in place. It
// is wiped before anything else is written to the terminal and drawn again after, so
// that the status lines above it stay whole. Carriage returns and spaces only: no
// control sequence a terminal might not know.
class ProgressBar {
public:
    // Shown only when wanted and standard error is a terminal.
    ProgressBar(Console& console, bool wanted, std::size_t total)
        : console_(console),
          shown_(wanted && console.IsTerminal(Stream::Error)),
          total_(total),
          start_(std::chrono::steady_clock::now()) {}

    void Draw(std::size_t done) {
        if (!shown_) {
            return;
        }
        const double perSecond = static_cast<double>(done) / std::max(Seconds(), 1e-9);
        const std::optional<long> left = SecondsLeft(done);
        ShowFitted(done, [&](std::string_view bar) {
            return ProgressText(bar, done, total_, perSecond, left);
        });
    }

    // Songs being saved: how many ended, the bytes kept and the time the songs still to
    // fetch will take.
    void DrawSongs(const SongBatchProgress& progress) {
        if (!shown_) {
            return;
        }
        std::optional<long> left;
        if (progress.secondsLeft) {
            left = std::lround(*progress.secondsLeft);
        }
        const double perSecond =
            static_cast<double>(progress.bytes) / std::max(progress.seconds, 1e-9);
        ShowFitted(progress.ended, [&](std::string_view bar) {
            return SongProgressText(bar, progress.ended, total_, progress.bytes, perSecond, left);
        });
    }

    void Wipe() {
        if (drawnWidth_ > 0) {
            // Appended piece by piece: GCC 12 at -O3 takes "literal" + a temporary string
            // for an overlapping copy (-Wrestrict).
            std::string wipe = "\r";
            wipe.append(drawnWidth_, ' ').append("\r");
            console_.WriteError(wipe);
            drawnWidth_ = 0;
        }
    }

private:
    static constexpr std::size_t kBarWidth = 20;

    std::string Bar(std::size_t done, std::size_t width) const {
        const std::size_t filled = done * width / std::max<std::size_t>(total_, 1);
        std::string bar(width, '-');
        bar.replace(0, filled, filled, '#');
        return bar;
    }
    // The line that render makes of a bar, on one line of the terminal: a narrow terminal
    // gets a shorter bar, then a cut line, never one that wraps (and then could not be
    // wiped). The last column stays empty: some terminals wrap as soon as it is written.
    template <typename Render>
    void ShowFitted(std::size_t done, const Render& render) {
        std::string line = render(Bar(done, kBarWidth));
        if (const std::optional<std::size_t> columns = console_.ErrorColumns()) {
            const std::size_t room = std::max<std::size_t>(*columns, 2) - 1;
            const std::size_t used = TerminalColumnsOf(line);
            if (used > room) {
                line = CutToTerminalColumns(
                    render(Bar(done, kBarWidth - std::min(kBarWidth, used - room))), room);
            }
        }
        Show(line);
    }
    double Seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }
    std::optional<long> SecondsLeft(std::size_t done) const {
        const double perSecond = static_cast<double>(done) / std::max(Seconds(), 1e-9);
        if (done == 0 || perSecond <= 0) {
            return std::nullopt;
        }
        return std::lround(static_cast<double>(total_ - done) / perSecond);
    }
    void Show(const std::string& line) {
        Wipe();
        console_.WriteError(line);
        drawnWidth_ = TerminalColumnsOf(line);
    }

    Console& console_;
    bool shown_;
    std::size_t total_;
    std::chrono::steady_clock::time_point start_;
    std::size_t drawnWidth_ = 0;
};

}  // namespace kavuro::cli
