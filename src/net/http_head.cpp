#include "net/http_head.h"

#include <algorithm>
#include <charconv>

namespace kavuro {

std::string_view HeadFieldValue(std::string_view line, std::size_t nameSize) {
    std::string_view value = line.substr(std::min(nameSize, line.size()));
    value = value.substr(0, value.find_first_of("\r\n"));
    value.remove_prefix(std::min(value.find_first_not_of(" \t"), value.size()));
    value.remove_suffix(value.size() - std::min(value.find_last_not_of(" \t") + 1, value.size()));
    return value;
}

std::optional<std::uint64_t> HeadNumber(std::string_view value) {
    if (!value.empty() && value.front() == '+') {
        value.remove_prefix(1);
    }
    std::uint64_t length = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
    if (error != std::errc() || end == value.data()) {
        return std::nullopt;
    }
    return length;
}

int HeadStatusCode(std::string_view statusLine) {
    const std::size_t space = statusLine.find(' ');
    int code = 0;
    if (space != std::string_view::npos) {
        const std::string_view digits = statusLine.substr(space + 1, 3);
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), code);
        if (error != std::errc() || end != digits.data() + 3) {
            code = 0;
        }
    }
    return code;
}

}  // namespace kavuro
