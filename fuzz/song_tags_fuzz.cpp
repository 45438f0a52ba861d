// Tags written into any bytes, named as any format: a file that is not tagged keeps its
// every byte, no copy stays beside it, and a file that is tagged reads back as tagged.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>

#include "fuzz_check.h"
#include "songs/download_folder.h"
#include "songs/song_tags.h"

namespace {

namespace fs = std::filesystem;
using namespace kavuro;

constexpr std::array<const char*, 8> kExtensions = {".mp3", ".m4a",  ".wma", ".flac",
                                                    ".ogg", ".opus", ".wav", ".aac"};

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The run's own folder, removed when the fuzzer exits.
struct RunFolder {
    fs::path path = fs::temp_directory_path() /
                    ("kavuro-song-tags-fuzz-" + std::to_string(std::random_device()()));
    DownloadFolder held;
    RunFolder() {
        fs::create_directories(path);
        held.Open(path);
    }
    ~RunFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const char* extension =
        kExtensions[input.ConsumeIntegralInRange<std::size_t>(0, kExtensions.size() - 1)];
    const std::string bytes = input.ConsumeRemainingBytesAsString();
    static const RunFolder folder;
    const fs::path part = folder.path / "song.part";
    std::ofstream(part, std::ios::binary | std::ios::trunc) << bytes;

    const SongTags tags = WriteSongTags(folder.held, "song.part", extension, "夜曲", "周杰伦");

    fs::path copy = part;
    copy += ".tags";
    FUZZ_CHECK(!fs::exists(copy));
    if (tags.kind == SongTags::Kind::Written) {
        const std::string tagged = Read(part);
        FUZZ_CHECK(WriteSongTags(folder.held, "song.part", extension, "x", "y").kind ==
                   SongTags::Kind::AlreadyTagged);
        FUZZ_CHECK(Read(part) == tagged);
    } else {
        FUZZ_CHECK(Read(part) == bytes);
        FUZZ_CHECK(tags.Tagged() || !tags.reason.empty());
    }
    return 0;
}
