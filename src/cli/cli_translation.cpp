/*
 * Helpers shared by both platforms' translation code. They detect whether any catalog serves the
 * run's texts, and they put numbered values into a translated pattern, so a translation may
 * reorder them.
 */
#include "cli/cli_translation.h"

namespace kavuro::cli {

bool WordsAreEnglish() {
    // A text every catalog translates: untranslated, Translate hands back the very pointer.
    static constexpr const char* kProbe = "libcurl failed";
    return Translate(kProbe) == kProbe;
}

std::string Fill(std::string_view pattern, std::initializer_list<std::string_view> values) {
    std::string filled;
    filled.reserve(pattern.size());
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
        // Below '1' the difference is negative and the cast wraps to a huge index, so the index
        // check rejects it too. Example: Fill("%2 of %1", {"a", "b"}) gives "b of a", while "%3"
        // with two values and a trailing "%" are copied as they are.
        const std::size_t index = static_cast<std::size_t>(next - '1');
        if (pattern[i] == '%' && next >= '1' && next <= '9' && index < values.size()) {
            filled.append(values.begin()[index]);
            ++i;
        } else {
            filled += pattern[i];
        }
    }
    return filled;
}

}  // namespace kavuro::cli
