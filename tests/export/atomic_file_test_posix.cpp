// What the whole-or-nothing file does with modes: the POSIX half of its tests.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "export/atomic_file.h"
#include "support/temp_folder.h"

namespace kavuro {
namespace {

namespace fs = std::filesystem;

TEST(AtomicFilePosix, ANewFileGetsTheUsualPermissionsNotATemporaryFilesOnes) {
    test::TempFolder folder;
    const fs::path path = folder.Path() / "list.csv";
    EXPECT_FALSE(WriteFileAtomically(path, "a,b\r\n"));
    const mode_t mask = ::umask(022);
    ::umask(mask);
    EXPECT_EQ(fs::status(path).permissions(),
              static_cast<fs::perms>(0666 & ~mask) & fs::perms::all);
}

}  // namespace
}  // namespace kavuro
