/*
 * Reads a compiled gettext catalog in place and picks which carried catalog the environment asks
 * for. The constructor checks the header and both string tables once and records their offsets;
 * Find then binary-searches the English table and returns the translation at the same index, going
 * through StringAt, which checks every entry against the bytes. Any failed check leaves count_ at
 * zero, so Find finds nothing. CatalogLanguage is separate from the class: it only names a
 * catalog, and the caller must supply bytes that outlive the MessageCatalog.
 */
#include "cli/message_catalog.h"

#include <array>

namespace kavuro::cli {
namespace {

constexpr std::uint32_t kMagic = 0x950412de;
constexpr std::uint32_t kSwappedMagic = 0xde120495;

// Four bytes at offset at, read little-endian, or big-endian when swapped; bytes 01 02 03 04 give
// 0x04030201, or 0x01020304 swapped. Testing at against the size before subtracting keeps size -
// at from wrapping, so an offset past the end gives nullopt.
std::optional<std::uint32_t> Word(std::string_view bytes, std::uint64_t at, bool swapped) {
    if (at > bytes.size() || bytes.size() - at < 4) {
        return std::nullopt;
    }
    std::uint32_t word = 0;
    for (int i = 0; i < 4; ++i) {
        const auto byte = static_cast<std::uint8_t>(bytes[at + static_cast<std::uint64_t>(i)]);
        const int shift = swapped ? 24 - 8 * i : 8 * i;
        word |= static_cast<std::uint32_t>(byte) << shift;
    }
    return word;
}

// The catalogs kavuro-list carries, each with the language names that choose it.
struct Carried {
    std::string_view catalog;
    std::array<std::string_view, 3> names;
};
constexpr std::array<Carried, 1> kCarried = {{{"zh_CN", {"zh_CN", "zh_SG", "zh"}}}};

// "zh_CN.UTF-8@x" read as "zh_CN". Chinese of other regions is written in traditional
// characters: English stands there, as gettext would leave it.
std::optional<std::string_view> CarriedCatalog(std::string_view locale) {
    // Everything from the first '.' or '@' is dropped; a name with neither is kept whole.
    locale = locale.substr(0, locale.find_first_of(".@"));
    for (const Carried& carried : kCarried) {
        for (const std::string_view known : carried.names) {
            // An empty locale name matches no catalog.
            if (!locale.empty() && locale == known) {
                return carried.catalog;
            }
        }
    }
    return std::nullopt;
}

}  // namespace

// On every early return count_ stays zero, so Usable is false and Find returns nothing.
MessageCatalog::MessageCatalog(std::string_view bytes) : bytes_(bytes) {
    const std::optional<std::uint32_t> magic = Word(bytes, 0, false);
    if (!magic || (*magic != kMagic && *magic != kSwappedMagic)) {
        return;
    }
    // The magic is always read little-endian first: a file written big-endian reads as
    // kSwappedMagic, and every later word is then read big-endian.
    swapped_ = *magic == kSwappedMagic;
    const std::optional<std::uint32_t> revision = Word(bytes, 4, swapped_);
    const std::optional<std::uint32_t> count = Word(bytes, 8, swapped_);
    const std::optional<std::uint32_t> originals = Word(bytes, 12, swapped_);
    const std::optional<std::uint32_t> translations = Word(bytes, 16, swapped_);
    // Major revision 0 and 1 share the tables read here.
    if (!revision || (*revision >> 16) > 1 || !count || !originals || !translations) {
        return;
    }
    // Each table holds count pairs of two words.
    const std::uint64_t tableBytes = std::uint64_t{*count} * 8;
    for (const std::uint32_t table : {*originals, *translations}) {
        if (table > bytes.size() || bytes.size() - table < tableBytes) {
            return;
        }
    }
    // The offsets are kept only after both tables are known to fit.
    count_ = *count;
    originals_ = *originals;
    translations_ = *translations;
}

std::optional<std::string_view> MessageCatalog::StringAt(std::uint32_t table,
                                                         std::uint32_t index) const {
    // Each entry is a length word followed by an offset word; table 28 and index 2 give the length
    // at 44 and the offset at 48. The sum is done in 64 bits and cannot wrap.
    const std::uint64_t entry = table + std::uint64_t{index} * 8;
    const std::optional<std::uint32_t> length = Word(bytes_, entry, swapped_);
    const std::optional<std::uint32_t> offset = Word(bytes_, entry + 4, swapped_);
    // Each string ends with a null byte, which Translate's callers rely on.
    if (!length || !offset || *offset > bytes_.size() || bytes_.size() - *offset <= *length ||
        bytes_[std::uint64_t{*offset} + *length] != '\0') {
        return std::nullopt;
    }
    return bytes_.substr(*offset, *length);
}

std::optional<std::string_view> MessageCatalog::Find(std::string_view english) const {
    if (english.empty()) {
        return std::nullopt;  // the catalog's header, not a text
    }
    // msgfmt sorts the English texts by their bytes.
    std::uint32_t low = 0;
    std::uint32_t high = count_;
    while (low < high) {
        const std::uint32_t middle = low + (high - low) / 2;
        const std::optional<std::string_view> original = StringAt(originals_, middle);
        // A damaged entry ends the search with no translation rather than a guess.
        if (!original) {
            return std::nullopt;
        }
        if (*original == english) {
            const std::optional<std::string_view> translation = StringAt(translations_, middle);
            // An empty translation counts as none, so the caller keeps the English text.
            if (!translation || translation->empty()) {
                return std::nullopt;
            }
            return translation;
        }
        if (*original < english) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return std::nullopt;
}

std::optional<std::string_view> CatalogLanguage(std::string_view language, std::string_view lcAll,
                                                std::string_view lcMessages, std::string_view lang,
                                                std::string_view systemLanguage) {
    // The first of LC_ALL, LC_MESSAGES and LANG that is not empty.
    const std::string_view locale = !lcAll.empty()        ? lcAll
                                    : !lcMessages.empty() ? lcMessages
                                                          : lang;
    // "C", "POSIX" and names such as "C.UTF-8" mean English, and LANGUAGE is not read.
    if (locale == "C" || locale == "POSIX" || locale.starts_with("C.")) {
        return std::nullopt;
    }
    // LANGUAGE is walked in order: "fr:zh_TW:zh" skips fr and zh_TW, then "zh" chooses "zh_CN".
    for (std::string_view rest = language; !rest.empty();) {
        const std::size_t colon = rest.find(':');
        if (const std::optional<std::string_view> catalog = CarriedCatalog(rest.substr(0, colon))) {
            return catalog;
        }
        // An English entry ends the walk: "en_GB:zh_CN" gives English, not Chinese.
        if (rest.substr(0, colon) == "en" || rest.substr(0, colon).starts_with("en_")) {
            return std::nullopt;
        }
        // With no colon left, this was the last entry.
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    // Reached when LANGUAGE names nothing carried and no English; with no locale set, the system
    // language decides.
    return CarriedCatalog(locale.empty() ? systemLanguage : locale);
}

}  // namespace kavuro::cli
