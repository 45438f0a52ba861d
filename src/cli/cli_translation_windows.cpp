// The Windows build has no libintl: the catalogs travel inside kavuro-list.exe as
// resources (kavuro-list.rc), chosen as gettext would choose them, the user's UI
// language standing in for the locale.
#include <windows.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "cli/cli_translation.h"
#include "cli/message_catalog.h"

namespace kavuro::cli {
namespace {

std::optional<MessageCatalog> catalog;  // set once, before any text is looked up

std::string_view Environment(const char* name) {
    const char* const value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string_view SystemLanguage() {
    const LANGID language = GetUserDefaultUILanguage();
    const bool simplified = SUBLANGID(language) == SUBLANG_CHINESE_SIMPLIFIED ||
                            SUBLANGID(language) == SUBLANG_CHINESE_SINGAPORE;
    return PRIMARYLANGID(language) == LANG_CHINESE && simplified ? "zh_CN" : "";
}

// The catalog resource of a language: its name in capitals ("ZH_CN").
std::string_view CatalogResource(std::string_view language) {
    std::wstring name;
    for (const char c : language) {
        name += static_cast<wchar_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    HRSRC const found = FindResourceW(nullptr, name.c_str(), MAKEINTRESOURCEW(10));  // RT_RCDATA
    HGLOBAL const loaded = found != nullptr ? LoadResource(nullptr, found) : nullptr;
    const void* const bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (bytes == nullptr) {
        return {};
    }
    return {static_cast<const char*>(bytes), SizeofResource(nullptr, found)};
}

}  // namespace

void StartTranslation() {
    const std::optional<std::string_view> language =
        CatalogLanguage(Environment("LANGUAGE"), Environment("LC_ALL"), Environment("LC_MESSAGES"),
                        Environment("LANG"), SystemLanguage());
    if (language) {
        catalog.emplace(CatalogResource(*language));
    }
}

const char* Translate(const char* english) {
    if (catalog) {
        if (const std::optional<std::string_view> found = catalog->Find(english)) {
            return found->data();
        }
    }
    return english;
}

}  // namespace kavuro::cli
