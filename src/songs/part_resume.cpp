/*
 * Writes and reads the small text kept beside a partial download so it can be resumed: a fixed
 * first line, then exactly the fields address, validator and size, each as "KEY<tab>VALUE\n" and
 * in that order. PartResumeText builds it, and ReadPartResume accepts only text of that exact
 * shape, so a text written by one reads back as the same fields.
 */
#include "songs/part_resume.h"

#include <charconv>

namespace kavuro {
namespace {

constexpr std::string_view kFirstLine = "kavuro-part 1\n";

bool FitsOneLine(std::string_view value) {
    return !value.empty() && value.find_first_of("\r\n") == std::string_view::npos;
}

// The value of the line "KEY<tab>VALUE\n" at the start of text, which moves past it.
std::optional<std::string_view> TakeField(std::string_view& text, std::string_view key) {
    // Because key holds no line break, a match of key and tab puts end past the tab: for
    // "size\t42\n", end is 7 and the value is the 2 characters from 5, "42".
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos || !text.starts_with(key) || text.size() <= key.size() ||
        text[key.size()] != '\t') {
        return std::nullopt;
    }
    const std::string_view value = text.substr(key.size() + 1, end - key.size() - 1);
    text.remove_prefix(end + 1);
    if (!FitsOneLine(value)) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::string PartResumeText(const PartResume& resume) {
    if (!FitsOneLine(resume.address) || !FitsOneLine(resume.validator) || resume.size == 0) {
        return {};
    }
    std::string text(kFirstLine);
    text.append("address\t").append(resume.address).append("\n");
    text.append("validator\t").append(resume.validator).append("\n");
    text.append("size\t").append(std::to_string(resume.size)).append("\n");
    return text;
}

std::optional<PartResume> ReadPartResume(std::string_view text) {
    if (!text.starts_with(kFirstLine)) {
        return std::nullopt;
    }
    text.remove_prefix(kFirstLine.size());
    const std::optional<std::string_view> address = TakeField(text, "address");
    const std::optional<std::string_view> validator =
        address ? TakeField(text, "validator") : std::nullopt;
    const std::optional<std::string_view> size = validator ? TakeField(text, "size") : std::nullopt;
    if (!size || !text.empty()) {
        return std::nullopt;
    }
    PartResume resume{.address = std::string(*address), .validator = std::string(*validator)};
    const auto [end, error] =
        std::from_chars(size->data(), size->data() + size->size(), resume.size);
    // from_chars takes no sign or spaces and must use every character, so "42x" and "+42" are
    // refused, as is a zero size.
    if (error != std::errc() || end != size->data() + size->size() || resume.size == 0) {
        return std::nullopt;
    }
    return resume;
}

}  // namespace kavuro
