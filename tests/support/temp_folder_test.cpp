// The tests' temporary folder: a parameterised test's names hold '/', which must not
// leave a folder behind in the system's temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/temp_folder.h"

namespace kavuro::test {
namespace {

namespace fs = std::filesystem;

class TempFolderTest : public testing::TestWithParam<int> {};

TEST_P(TempFolderTest, LiesInTheTemporaryFolderAndGoesWhole) {
    fs::path path;
    {
        const TempFolder folder;
        path = folder.Path();
        // Windows gives the temporary folder with a separator at its end.
        EXPECT_EQ((path.parent_path() / "").lexically_normal(),
                  (fs::temp_directory_path() / "").lexically_normal());
        EXPECT_TRUE(fs::is_directory(path));
        std::ofstream(path / "file") << "bytes";
    }
    EXPECT_FALSE(fs::exists(path));
}

INSTANTIATE_TEST_SUITE_P(Cases, TempFolderTest, testing::Values(0, 1));

}  // namespace
}  // namespace kavuro::test
