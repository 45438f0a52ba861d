/*
 * Gathers what the About text shows. LibrariesInside asks libcurl and PCRE2 for the versions they
 * report at run time, builds TagLib's from its header macros, and adds the MinGW and GCC runtimes
 * in MinGW builds. WindowAboutWords gives the windows' Chinese words, with the licence texts'
 * place chosen per platform. AboutText joins the program name, the build version, the licence and
 * a two-line entry for each library.
 */
#include "about/about.h"

#include <curl/curl.h>
// pcre2.h needs the code unit width defined before it is included; 16 selects the _16 functions
// used below.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>
#include <taglib/taglib.h>

#include "build_settings.h"

namespace kavuro {
namespace {

std::string Pcre2Version() {
    // In the 16-bit library's code units; every one of them is ASCII.
    PCRE2_UCHAR16 units[64] = {};
    std::string version;
    // A positive result means the version string was written; on failure the version stays empty.
    // The zeroed buffer guarantees the loop finds a terminator.
    if (pcre2_config_16(PCRE2_CONFIG_VERSION, units) > 0) {
        for (const PCRE2_UCHAR16* unit = units; *unit != 0; ++unit) {
            version += static_cast<char>(*unit);
        }
    }
    return version;
}

std::string CurlVersion() {
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    // A null info or version gives an empty string; the TLS library's version, when there is one,
    // follows after ", ".
    std::string version = info != nullptr && info->version != nullptr ? info->version : "";
    if (info != nullptr && info->ssl_version != nullptr) {
        version.append(", ").append(info->ssl_version);
    }
    return version;
}

}  // namespace

std::vector<LibraryNotice> LibrariesInside() {
    std::vector<LibraryNotice> libraries{
        {"libcurl", CurlVersion(), "curl"},
        {"PCRE2", Pcre2Version(), "BSD-3-Clause WITH PCRE2-exception"},
        {"TagLib",
         std::to_string(TAGLIB_MAJOR_VERSION) + "." + std::to_string(TAGLIB_MINOR_VERSION) +
             (TAGLIB_PATCH_VERSION > 0 ? "." + std::to_string(TAGLIB_PATCH_VERSION) : ""),
         "MPL-1.1 OR LGPL-2.1-only"},
    };
#ifdef __MINGW32__
    // Linked into the exe, not a DLL beside it.
    libraries.push_back(
        {"MinGW-w64 runtime", __MINGW64_VERSION_STR, "ZPL-2.1 AND MIT AND BSD-3-Clause"});
    // __VERSION__ is the compiler's own version string, so the runtime is named by the GCC that
    // built it.
    libraries.push_back({"GCC runtime (libstdc++, libgcc)", __VERSION__,
                         "GPL-3.0-or-later WITH GCC-exception-3.1"});
#endif
    return libraries;
}

AboutWords WindowAboutWords() {
    return {
        .program = "Kavuro",
        .licence =
            "版权所有 2026 Kavuro 开发者。保留所有权利：尚未授予复制、修改或传播 Kavuro 的许可。",
        .librariesHeading = "内含的程序库：",
        .licenceLabel = "许可证：",
#ifdef _WIN32
        .licenceTexts = "许可证全文在程序所在文件夹的 licenses 文件夹中。",
#else
        .licenceTexts =
            "许可证全文在 /usr/share/doc/kavuro/copyright 中，各程序库的在其软件包的 "
            "/usr/share/doc/软件包/copyright 中。",
#endif
    };
}

std::string AboutText(const AboutWords& words, const std::vector<LibraryNotice>& libraries) {
    std::string text(words.program);
    text.append(" ").append(build_settings::kVersion).append("\n");
    text.append(words.licence).append("\n");
    text.append(words.librariesHeading).append("\n");
    for (const LibraryNotice& library : libraries) {
        text.append("  ").append(library.name).append(" ").append(library.version).append("\n");
        text.append("    ").append(words.licenceLabel).append(library.licence).append("\n");
    }
    // An empty licenceTexts adds no trailing line.
    if (!words.licenceTexts.empty()) {
        text.append(words.licenceTexts).append("\n");
    }
    return text;
}

}  // namespace kavuro
