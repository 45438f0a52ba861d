// The extended form Windows' calls take paths of any length in: which paths get it and
// what it reads, on every platform (it is text).
#include <gtest/gtest.h>

#include <string>

#include "export/long_path.h"
#include "support/case_name.h"

namespace kavuro {
namespace {

// A folder name of n letters.
std::wstring Steps(std::size_t n) {
    // Only the length matters to the cases below, so each folder name is one letter repeated.
    return std::wstring(n, L'a');
}
// With "C:\" in front, 250 letters make 253 characters, past the limit the cases probe, so any
// path built on kLong needs the extended form.
const std::wstring kLong = Steps(250);

// One row of the table: the path given, the folder a relative path is read against, and the exact
// text expected back.
struct LongPathCase {
    std::string name;
    std::wstring path;
    std::wstring currentFolder;
    std::wstring expected;
    // Gtest prints a parameter through PrintTo, so a failing case is shown by its name rather than
    // by its long wide strings.
    friend void PrintTo(const LongPathCase& c, std::ostream* os) { *os << c.name; }
};

class LongPathTest : public testing::TestWithParam<LongPathCase> {};

TEST_P(LongPathTest, GivesTheExtendedFormWhereThePathNeedsIt) {
    // The comparison is exact, so the expected text fixes the prefix, the separators and the case
    // of the drive letter.
    EXPECT_EQ(LongPathForWindows(GetParam().path, GetParam().currentFolder), GetParam().expected);
}

// The limit falls between 247 and 248 characters: "C:\" plus 244 letters is 247 and stays, while
// "C:\" plus 245 is 248 and gets the prefix. A path of "d:" and letters, read against "D:\x",
// becomes "D:\x\" followed by the letters, with the drive letter taken from the current folder.
INSTANTIATE_TEST_SUITE_P(
    Cases, LongPathTest,
    testing::Values(
        LongPathCase{"ShortFullPathStays", L"C:\\Music\\a.m3u8", L"D:\\x", L"C:\\Music\\a.m3u8"},
        LongPathCase{"ShortRelativePathStays", L"a.m3u8", L"C:\\x", L"a.m3u8"},
        LongPathCase{"LongFullPath", L"C:\\" + kLong + L"\\a.m3u8", L"D:\\x",
                     L"\\\\?\\C:\\" + kLong + L"\\a.m3u8"},
        LongPathCase{"JustBelowTheFolderLimitStays", L"C:\\" + Steps(244), L"D:\\x",
                     L"C:\\" + Steps(244)},
        LongPathCase{"AtTheFolderLimit", L"C:\\" + Steps(245), L"D:\\x",
                     L"\\\\?\\C:\\" + Steps(245)},
        LongPathCase{"SlashesBecomeBackslashes", L"C:/" + kLong + L"/a", L"D:\\x",
                     L"\\\\?\\C:\\" + kLong + L"\\a"},
        LongPathCase{"DotsAndEmptyStepsAreTaken", L"C:\\b\\.\\\\..\\" + kLong + L"\\c\\..\\a",
                     L"D:\\x", L"\\\\?\\C:\\" + kLong + L"\\a"},
        LongPathCase{"DotDotStopsAtTheRoot", L"C:\\..\\..\\" + kLong, L"D:\\x",
                     L"\\\\?\\C:\\" + kLong},
        LongPathCase{"RelativeToALongCurrentFolder", L"a.m3u8", L"C:\\" + kLong,
                     L"\\\\?\\C:\\" + kLong + L"\\a.m3u8"},
        LongPathCase{"RelativeWithDotDot", L"..\\a.m3u8", L"C:\\" + kLong + L"\\b",
                     L"\\\\?\\C:\\" + kLong + L"\\a.m3u8"},
        LongPathCase{"RootedOnTheCurrentDrive", L"\\" + kLong, L"D:\\x", L"\\\\?\\D:\\" + kLong},
        LongPathCase{"DriveRelativeOnTheCurrentDrive", L"d:" + kLong, L"D:\\x",
                     L"\\\\?\\D:\\x\\" + kLong},
        LongPathCase{"DriveRelativeOnAnotherDrive", L"C:" + kLong, L"D:\\x",
                     L"\\\\?\\C:\\" + kLong},
        LongPathCase{"NetworkShare", L"\\\\server\\share\\" + kLong, L"D:\\x",
                     L"\\\\?\\UNC\\server\\share\\" + kLong},
        LongPathCase{"NetworkShareWithSlashes", L"//server/share/" + kLong, L"D:\\x",
                     L"\\\\?\\UNC\\server\\share\\" + kLong},
        LongPathCase{"ExtendedAlready", L"\\\\?\\C:\\" + kLong + L"\\..\\a", L"D:\\x",
                     L"\\\\?\\C:\\" + kLong + L"\\..\\a"},
        LongPathCase{"DeviceFormStays", L"\\\\.\\pipe\\" + kLong, L"D:\\x",
                     L"\\\\.\\pipe\\" + kLong},
        LongPathCase{"NoCurrentFolderToReadAgainst", kLong + L"\\a", L"", kLong + L"\\a"}),
    test::CaseName());

}  // namespace
}  // namespace kavuro
