/*
 * Builds the POSIX GBK decoding table by asking iconv about each candidate code in turn. ASCII is
 * filled in directly. Then byte 0x80 and every lead 81-FE with a valid trail byte are decoded. Any
 * code that iconv rejects, or that decodes to anything but one UTF-16 unit, keeps kGbkUnassigned.
 */
#include <iconv.h>

#include <memory>
#include <string_view>

#include "text/gbk_tables.h"

namespace kavuro {
namespace {

struct IconvCloser {
    void operator()(void* handle) const { iconv_close(static_cast<iconv_t>(handle)); }
};

bool IsTrailByte(unsigned byte) {
    return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFE);
}

}  // namespace

std::optional<std::vector<char16_t>> ReadGbkDecodingTable() {
    std::unique_ptr<void, IconvCloser> decoder(iconv_open("UTF-16LE", "CP936"));
    // iconv_open reports failure as (iconv_t)-1; release it so the deleter never closes that
    // sentinel.
    if (decoder.get() == reinterpret_cast<void*>(-1)) {
        decoder.release();
        return std::nullopt;
    }
    std::vector<char16_t> table(0x10000, kGbkUnassigned);
    for (unsigned byte = 0; byte < 0x80; ++byte) {
        table[byte] = static_cast<char16_t>(byte);
    }
    const auto decode = [&](unsigned code, std::string_view bytes) {
        char in[2] = {bytes[0], bytes.size() > 1 ? bytes[1] : '\0'};
        unsigned char out[8] = {};
        char* inPtr = in;
        char* outPtr = reinterpret_cast<char*>(out);
        std::size_t inLeft = bytes.size();
        std::size_t outLeft = sizeof out;
        // Resets the shift state before each code so that one conversion cannot leak into the
        // next.
        iconv(static_cast<iconv_t>(decoder.get()), nullptr, nullptr, nullptr, nullptr);
        if (iconv(static_cast<iconv_t>(decoder.get()), &inPtr, &inLeft, &outPtr, &outLeft) !=
                static_cast<std::size_t>(-1) &&
            inLeft == 0 && sizeof out - outLeft == 2) {
            table[code] = static_cast<char16_t>(out[0] | (out[1] << 8));
        }
    };
    // Only 0x80 is tried alone, so single bytes 81-FF stay unassigned.
    decode(0x80, "\x80");
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            if (IsTrailByte(trail)) {
                const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                decode(lead << 8 | trail, std::string_view(pair, 2));
            }
        }
    }
    return table;
}

}  // namespace kavuro
