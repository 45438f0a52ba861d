// The system's own decoder of code page 936, from which the GBK tables are read once:
// iconv on POSIX systems, MultiByteToWideChar(936) on Windows (always 936, never the
// ANSI code page, so an English Windows still reads GBK).
#pragma once

#include <optional>
#include <string_view>

namespace kavuro {

class CodePage936 {
public:
    CodePage936();
    ~CodePage936();
    CodePage936(const CodePage936&) = delete;
    CodePage936& operator=(const CodePage936&) = delete;

    // False when the system does not know code page 936.
    bool Available() const;
    // The one UTF-16 unit that bytes (one character: a byte or a lead-trail pair) decode
    // to; nothing when the system assigns them none.
    std::optional<char16_t> Decode(std::string_view bytes) const;

private:
    void* decoder_ = nullptr;
};

}  // namespace kavuro
