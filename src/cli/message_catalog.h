// A compiled message catalog (msgfmt's .mo) read in place: how kavuro-list finds its
// words where the system gives no gettext (the Windows build carries its catalog as a
// resource).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kavuro::cli {

class MessageCatalog {
public:
    // A catalog over bytes, which must outlive it; one whose tables do not fit within
    // the bytes, or of another format, finds nothing.
    explicit MessageCatalog(std::string_view bytes);

    // The translation of english, when the catalog has one (and it is not empty); a null
    // byte follows it.
    std::optional<std::string_view> Find(std::string_view english) const;

    bool Usable() const { return count_ > 0; }

private:
    std::optional<std::string_view> StringAt(std::uint32_t table, std::uint32_t index) const;

    std::string_view bytes_;
    bool swapped_ = false;  // written on a machine of the other byte order
    std::uint32_t count_ = 0;
    std::uint32_t originals_ = 0;     // offset of the table of the English texts
    std::uint32_t translations_ = 0;  // offset of the table of their translations
};

// The language whose catalog kavuro-list reads, as gettext chooses it from the
// environment: LC_ALL, LC_MESSAGES, LANG (the first set), where "C" and "POSIX" mean
// English and LANGUAGE, a list, comes first otherwise; without any of them the system's
// own language (as a locale name such as "zh_CN", or empty). Returns the catalog name
// ("zh_CN") or nothing for English.
std::optional<std::string_view> CatalogLanguage(std::string_view language, std::string_view lcAll,
                                                std::string_view lcMessages, std::string_view lang,
                                                std::string_view systemLanguage);

}  // namespace kavuro::cli
