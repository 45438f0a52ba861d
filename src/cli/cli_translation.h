// kavuro-list's own words in the user's language: written in English, looked up in the
// translations installed with the program (gettext's catalogs on Linux,
// cli_translation_posix.cpp; a Windows twin beside it). Without a translation the
// English text stands. po/ holds the catalogs' sources.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace kavuro::cli {

// Once, before the first text is looked up: takes the language from the environment
// (LANGUAGE, LC_ALL, LC_MESSAGES, LANG) and finds the catalogs.
void StartTranslation();
// The text in the user's language, UTF-8; lives as long as the program.
const char* Translate(const char* english);

// Whether the run speaks the English the words are written in (no catalog serves them): only
// then may a library's own English text stand beside them.
bool WordsAreEnglish();

// pattern with %1, %2... replaced by values in order; other text stays as it is.
std::string Fill(std::string_view pattern, std::initializer_list<std::string_view> values);

// A fixed text of kavuro-list's own, looked up when it is used.
class Words {
public:
    explicit constexpr Words(const char* english) : english_(english) {}
    operator std::string_view() const { return Translate(english_); }  // NOLINT: reads as text
    constexpr std::string_view English() const { return english_; }

private:
    const char* english_;
};

}  // namespace kavuro::cli
