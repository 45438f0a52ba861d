// What Kavuro tells of itself in "关于 Kavuro…" (both windows) and kavuro-list --version:
// its version, its licence, and the libraries inside with their versions and licences.
// The facts are the core's; each front end gives the words, in its language.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kavuro {

struct LibraryNotice {
    std::string name;
    std::string version;  // as the library reports itself where it can, when it runs
    std::string licence;  // an SPDX licence expression
};

// The libraries this build carries or loads: libcurl with its TLS library, PCRE2, TagLib, and on
// Windows the compiler's runtime linked into the exe. A front end adds its own (Qt).
std::vector<LibraryNotice> LibrariesInside();

// A front end's words for the About text, UTF-8.
struct AboutWords {
    std::string_view program;           // "Kavuro", "kavuro-list"
    std::string_view licence;           // Kavuro's own licence, in a sentence
    std::string_view librariesHeading;  // before the libraries' lines
    std::string_view licenceLabel;      // before each library's licence
    std::string_view licenceTexts;      // where the licences' texts are; may be empty
};

// The windows' words, Chinese as both windows speak, with where this platform's package
// keeps the licences' texts.
AboutWords WindowAboutWords();

// "PROGRAM VERSION", the licence, the heading, each library's name and version with its
// licence on the line below, then where the texts are: UTF-8.
std::string AboutText(const AboutWords& words, const std::vector<LibraryNotice>& libraries);

}  // namespace kavuro
