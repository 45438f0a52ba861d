/*
 * Checks the naming helpers a download uses. SafeFileName turns any text into a name that both
 * Windows and Linux accept. SongFileStem puts a playlist number in front of a name. The extension
 * helpers pick a suffix from an address, or else from a content type. Each table row pairs an
 * input with the exact output expected for it.
 */
#include "songs/song_file_name.h"

#include <gtest/gtest.h>

#include <string>

namespace kavuro {
namespace {

// One table row: an input and the output expected from it. The address table reuses it for an
// address and its expected extension.
struct NameCase {
    const char* given;
    const char* safe;
};

TEST(SafeFileName, KeepsNamesValidOnWindowsAndLinux) {
    const NameCase cases[] = {
        {"夜曲-周杰伦", "夜曲-周杰伦"},
        {"a<b>c:d\"e/f\\g|h?i*j", "a_b_c_d_e_f_g_h_i_j"},
        {"tab\there\nline\x7f", "tab_here_line_"},
        {"trailing. . ", "trailing"},
        {"...", "_"},
        {"", "_"},
        {"CON", "CON_"},
        {"con.mp3", "con_.mp3"},
        {"Nul.tar.gz", "Nul_.tar.gz"},
        {"COM1", "COM1_"},
        {"lpt9.txt", "lpt9_.txt"},
        {"COM0", "COM0"},
        {"CONSOLE", "CONSOLE"},
        {"LPT10", "LPT10"},
        {"bad\xff\xfe utf8", "bad__ utf8"},
        {"\xe4\xb8", "__"},  // a character cut short
    };
    for (const NameCase& c : cases) {
        // Streaming the input into the assertion makes a failing row name itself.
        EXPECT_EQ(SafeFileName(c.given), c.safe) << c.given;
    }
}

TEST(SafeFileName, CutsToTheLimitWithoutSplittingACharacter) {
    std::string many;
    for (int i = 0; i < 200; ++i) {
        many += "歌";  // 3 bytes each
    }
    const std::string safe = SafeFileName(many, 100);
    EXPECT_LE(safe.size(), 100u);
    // Each character is 3 bytes, so a size divisible by 3 shows the cut fell between characters.
    // With a limit of 100 the result is at most 99 bytes, which is 33 characters.
    EXPECT_EQ(safe.size() % 3, 0u);
    EXPECT_EQ(safe, many.substr(0, safe.size()));
}

TEST(SongFileStem, NumbersInPlaylistOrderAndLeavesRoom) {
    EXPECT_EQ(SongFileStem(7, "夜曲-周杰伦"), "007 夜曲-周杰伦");
    EXPECT_EQ(SongFileStem(1234, "a"), "1234 a");
    EXPECT_EQ(SongFileStem(1, ""), "001 _");
    EXPECT_EQ(SongFileStem(6, "嘎达梅林 (合唱)-"), "006 嘎达梅林 (合唱)");  // no singer
    EXPECT_EQ(SongFileStem(6, "a--"), "006 a-");                            // "a-", no singer
    EXPECT_EQ(SongFileStem(6, "-"), "006 -");
    // A stem made from a 1000-byte title must still fit within kMaxFileNameBytes once the 15 bytes
    // of " (99).flac.part" are appended.
    EXPECT_LE(
        SongFileStem(1, std::string(1000, 'x')).size() + std::string(" (99).flac.part").size(),
        kMaxFileNameBytes);
}

TEST(SongExtension, FromTheAddressElseTheContentType) {
    const NameCase fromAddress[] = {
        {"http://h/a/song.MP3", ".mp3"}, {"http://h/a/song.m4a?x=1.txt#y", ".m4a"},
        {"http://h/a/song", ""},         {"http://h.example.com", ""},
        {"http://h/a.dir/song", ""},     {"http://h/a/.hidden", ""},
        {"http://h/a/song.toolong", ""}, {"http://h/a/song.m-p", ""},
    };
    for (const NameCase& c : fromAddress) {
        EXPECT_EQ(ExtensionFromAddress(c.given), c.safe) << c.given;
    }
    // When the address gives no extension, the content type is matched case-insensitively and
    // anything after ';' is ignored, as the second case shows.
    EXPECT_EQ(ExtensionFromContentType("audio/mpeg"), ".mp3");
    EXPECT_EQ(ExtensionFromContentType("Audio/X-M4A; charset=binary"), ".m4a");
    EXPECT_EQ(ExtensionFromContentType("application/octet-stream"), "");
}

}  // namespace
}  // namespace kavuro
