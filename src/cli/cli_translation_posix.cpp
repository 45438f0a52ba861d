#include <libintl.h>
#include <unistd.h>

#include <clocale>
#include <filesystem>
#include <string>
#include <system_error>

#include "build_settings.h"
#include "cli/cli_translation.h"

namespace kavuro::cli {
namespace {

constexpr const char* kDomain = "kavuro-list";

// The catalogs beside the program in its build folder, else where it is installed
// (found from the program itself, so that an installation can move), else where it was
// meant to be installed.
std::filesystem::path CatalogFolder() {
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    std::error_code error;
    if (length > 0) {
        const std::filesystem::path folder =
            std::filesystem::path(std::string(self, static_cast<std::size_t>(length)))
                .parent_path();
        for (const std::filesystem::path& candidate :
             {folder / "locale", folder / ".." / "share" / "locale"}) {
            if (std::filesystem::is_directory(candidate, error)) {
                return candidate;
            }
        }
    }
    return build_settings::kLocaleFolder;
}

}  // namespace

void StartTranslation() {
    // Only the messages' language: numbers and character classes stay as the C library
    // reads them, and the texts come as UTF-8 whatever the terminal's locale.
    std::setlocale(LC_MESSAGES, "");
    bindtextdomain(kDomain, CatalogFolder().c_str());
    bind_textdomain_codeset(kDomain, "UTF-8");
    // The system's reasons (strerror) come translated too: in UTF-8, not as the C locale's
    // question marks.
    bind_textdomain_codeset("libc", "UTF-8");
}

const char* Translate(const char* english) {
    return dgettext(kDomain, english);
}

}  // namespace kavuro::cli
