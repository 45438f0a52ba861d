// The song sniffer over any body cut into any chunks: the verdict, and the chunk that
// brings it, are those of the body fed one byte at a time; Finish never says NeedMore;
// a song's extension is its format's own or the hint when that names the same format.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "songs/song_content.h"
#include "text/text.h"

namespace {

using namespace kavuro;

constexpr ContentVerdict kNeedMore{};

// The verdict fed one byte at a time, after how many bytes it came (size + 1: only at
// Finish), and Finish's.
struct Reference {
    ContentVerdict fed;
    std::size_t decidedAfter = 0;
    ContentVerdict finished;
};

Reference FeedBytewise(std::string_view body) {
    SongContentSniffer sniffer;
    Reference reference;
    reference.decidedAfter = body.size() + 1;
    for (std::size_t i = 0; i < body.size(); ++i) {
        const ContentVerdict verdict = sniffer.Feed(body.substr(i, 1));
        if (reference.fed == kNeedMore && verdict != kNeedMore) {
            reference.fed = verdict;
            reference.decidedAfter = i + 1;
        }
        FUZZ_CHECK(reference.fed == kNeedMore || verdict == reference.fed);
    }
    reference.finished = sniffer.Finish();
    FUZZ_CHECK(reference.finished != kNeedMore);
    FUZZ_CHECK(reference.fed == kNeedMore || reference.finished == reference.fed);
    FUZZ_CHECK(sniffer.Finish() == reference.finished);
    return reference;
}

// Chunk lengths from 0 up to some KiB, most of them short.
class ChunkLengths {
public:
    explicit ChunkLengths(std::uint64_t seed) : state_(seed) {}
    std::size_t Next() {
        state_ += 0x9E3779B97F4A7C15u;  // splitmix64
        std::uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        z ^= z >> 31;
        return static_cast<std::size_t>((z >> 8) % ((std::uint64_t{1} << (z & 15)) + 1));
    }

private:
    std::uint64_t state_;
};

void CheckChunked(std::string_view body, const Reference& reference, std::uint64_t seed) {
    SongContentSniffer sniffer;
    ChunkLengths lengths(seed);
    std::size_t at = 0;
    do {
        const std::size_t length = std::min(lengths.Next(), body.size() - at);
        const ContentVerdict verdict = sniffer.Feed(body.substr(at, length));
        at += length;
        FUZZ_CHECK(verdict == (at >= reference.decidedAfter ? reference.fed : kNeedMore));
    } while (at < body.size());
    FUZZ_CHECK(sniffer.Finish() == reference.finished);
}

void CheckExtension(const ContentVerdict& verdict, const std::string& hint) {
    if (verdict.state != ContentVerdict::State::Audio) {
        return;
    }
    const std::string own = SongExtension(verdict.format, "");
    const std::string extension = SongExtension(verdict.format, hint);
    FUZZ_CHECK(own.size() >= 2 && own[0] == '.');
    FUZZ_CHECK(extension == own || extension == AsciiLowerCase(hint));
    FUZZ_CHECK(SongExtension(verdict.format, extension) == extension);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    const std::string hint = provider.ConsumeRandomLengthString(8);
    const auto seed = provider.ConsumeIntegral<std::uint64_t>();
    const std::string body = provider.ConsumeRemainingBytesAsString();

    const Reference reference = FeedBytewise(body);
    CheckChunked(body, reference, seed);
    CheckChunked(body, reference, ~seed);

    SongContentSniffer whole;
    const ContentVerdict wholeVerdict = whole.Feed(body);
    FUZZ_CHECK(wholeVerdict == (reference.decidedAfter <= body.size() ? reference.fed : kNeedMore));
    FUZZ_CHECK(whole.Finish() == reference.finished);

    CheckExtension(reference.finished, hint);
    return 0;
}
