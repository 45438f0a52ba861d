/*
 * Implements CodePage936 on POSIX with one iconv converter from CP936 to UTF-16LE. The constructor
 * opens it and the destructor closes it. A failed open leaves the (iconv_t)-1 sentinel, which
 * every method checks before use.
 */
#include <iconv.h>

#include "text/code_page_936.h"

namespace kavuro {
namespace {

const auto kNoDecoder = reinterpret_cast<void*>(-1);

}  // namespace

CodePage936::CodePage936() : decoder_(iconv_open("UTF-16LE", "CP936")) {}

CodePage936::~CodePage936() {
    if (decoder_ != kNoDecoder) {
        iconv_close(static_cast<iconv_t>(decoder_));
    }
}

bool CodePage936::Available() const {
    return decoder_ != kNoDecoder;
}

std::optional<char16_t> CodePage936::Decode(std::string_view bytes) const {
    if (decoder_ == kNoDecoder || bytes.empty() || bytes.size() > 2) {
        return std::nullopt;
    }
    char in[2] = {bytes[0], bytes.size() > 1 ? bytes[1] : '\0'};
    unsigned char out[8] = {};
    char* inPtr = in;
    char* outPtr = reinterpret_cast<char*>(out);
    std::size_t inLeft = bytes.size();
    std::size_t outLeft = sizeof out;
    const auto decoder = static_cast<iconv_t>(decoder_);
    // Resets the converter's shift state so that an earlier call cannot affect this one.
    iconv(decoder, nullptr, nullptr, nullptr, nullptr);
    // Succeeds only when every input byte was consumed and exactly one UTF-16 unit (two bytes)
    // came out; a surrogate pair (four bytes) is refused.
    if (iconv(decoder, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) ||
        inLeft != 0 || sizeof out - outLeft != 2) {
        return std::nullopt;
    }
    return static_cast<char16_t>(out[0] | (out[1] << 8));
}

}  // namespace kavuro
