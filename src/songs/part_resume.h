// What a ".part" needs beside it to be resumed safely: the address that started it, the
// validator the server gave its body (a strong ETag, else Last-Modified) and the size it
// declared. A part is only ever continued from the same address, with the same version of
// the same body, to the same end: never spliced from two sources.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kavuro {

struct PartResume {
    std::string address;
    std::string validator;   // sent as If-Range
    std::uint64_t size = 0;  // the whole body's, as declared
};

// The file beside "STEM.part": "STEM.part.resume".
inline constexpr std::string_view kPartResumeSuffix = ".resume";

// The file's text; empty when a field cannot be written as one line (a line break in it).
std::string PartResumeText(const PartResume& resume);
// The fields of such a text; nullopt for anything else (a torn or edited file).
std::optional<PartResume> ReadPartResume(std::string_view text);

}  // namespace kavuro
