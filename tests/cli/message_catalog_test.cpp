// kavuro-list's catalogs read without gettext, as the Windows build reads them: the
// catalog msgfmt makes of po/zh_CN.po, small ones of either byte order, and damaged ones.
#include "cli/message_catalog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/cli_texts.h"
#include "net/address_check.h"
#include "net/tls_failure.h"
#include "net/transfer_ending.h"
#include "playlist/fetch_texts.h"
#include "text/gbk.h"

namespace kavuro::cli {
namespace {

// A catalog as msgfmt lays it out: header, the two tables, then the strings, each
// followed by a null byte. pairs must be sorted by their English.
std::string Catalog(const std::vector<std::pair<std::string, std::string>>& pairs,
                    bool bigEndian = false) {
    // bytes collects the header and both tables. The strings are gathered apart and appended last,
    // so every offset is counted from stringsAt, the byte where the strings begin.
    std::string bytes;
    // Appends one 32-bit word in the chosen byte order: shifts 0, 8, 16, 24 for little-endian, or
    // 24, 16, 8, 0 for big-endian. For example, 0x950412de in big-endian becomes the bytes 95 04
    // 12 de.
    const auto word = [&bytes, bigEndian](std::uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            const int shift = bigEndian ? 24 - 8 * i : 8 * i;
            bytes += static_cast<char>((value >> shift) & 0xFF);
        }
    };
    const auto count = static_cast<std::uint32_t>(pairs.size());
    // The header is seven words, 28 bytes, so the originals table starts right after it. Each
    // table entry is a length and an offset, 8 bytes. With the four pairs of kPairs, the
    // translations table starts at 60 and the strings at 92.
    const std::uint32_t originals = 28;
    const std::uint32_t translations = originals + 8 * count;
    // The header's words are the magic, revision 0, the count, the two table offsets, a hash table
    // size of 0, and then a hash table offset that equals where the strings begin.
    word(0x950412de);
    word(0);
    word(count);
    word(originals);
    word(translations);
    word(0);  // no hash table
    word(translations + 8 * count);
    std::string strings;
    const std::uint32_t stringsAt = translations + 8 * count;
    // Each entry holds the string's length without its null byte, and its offset from the start of
    // the whole catalog. All originals are laid down before any translation, so the offsets of the
    // originals do not depend on the translations.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> originalEntries;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> translationEntries;
    for (const auto& [english, translated] : pairs) {
        originalEntries.emplace_back(english.size(), stringsAt + strings.size());
        strings += english + '\0';
    }
    for (const auto& [english, translated] : pairs) {
        translationEntries.emplace_back(translated.size(), stringsAt + strings.size());
        strings += translated + '\0';
    }
    // The originals table is written before the translations table, matching the offsets the
    // header gives (28 and 28 + 8 × count). The strings follow both tables.
    for (const auto& entries : {originalEntries, translationEntries}) {
        for (const auto& [length, offset] : entries) {
            word(length);
            word(offset);
        }
    }
    return bytes + strings;
}

// The pairs are in byte order of their English: "" sorts before "-o…", which sorts before "no…",
// which sorts before "untranslated". The empty original carries a header as msgfmt writes one, and
// "untranslated" has an empty translation.
const std::vector<std::pair<std::string, std::string>> kPairs = {
    {"", "Content-Type: text/plain; charset=UTF-8\n"},
    {"-o needs a file name", "-o 需要一个文件名"},
    {"no QQ number given", "没有给出 QQ 号码"},
    {"untranslated", ""},
};

// Both byte orders are built from the same pairs, so a reader that ignored the magic's order would
// fail the second pass.
TEST(MessageCatalog, FindsTheTranslationsOfEitherByteOrder) {
    for (const bool bigEndian : {false, true}) {
        const std::string bytes = Catalog(kPairs, bigEndian);
        const MessageCatalog catalog(bytes);
        EXPECT_TRUE(catalog.Usable());
        EXPECT_EQ(catalog.Find("no QQ number given"), "没有给出 QQ 号码");
        EXPECT_EQ(catalog.Find("-o needs a file name"), "-o 需要一个文件名");
        // What Translate hands on must end where the translation does.
        const std::optional<std::string_view> found = catalog.Find("-o needs a file name");
        ASSERT_TRUE(found);
        EXPECT_EQ(found->data()[found->size()], '\0');
        // The lookup is exact: a prefix of a known English text finds nothing.
        EXPECT_EQ(catalog.Find("no QQ number"), std::nullopt);
        EXPECT_EQ(catalog.Find("untranslated"), std::nullopt);  // English stands
        EXPECT_EQ(catalog.Find(""), std::nullopt);              // the header is no text
    }
}

// KAVURO_CATALOG_ZH_CN is a path given by the build. The file is read whole in binary mode, so its
// bytes reach MessageCatalog as msgfmt wrote them.
TEST(MessageCatalog, ReadsTheCatalogMadeOfThePo) {
    std::ifstream file(KAVURO_CATALOG_ZH_CN, std::ios::binary);
    ASSERT_TRUE(file) << KAVURO_CATALOG_ZH_CN;
    const std::string bytes{std::istreambuf_iterator<char>(file), {}};
    const MessageCatalog catalog(bytes);
    EXPECT_EQ(catalog.Find("no QQ number given"), "没有给出 QQ 号码");
    // The translation keeps the %1 to %4 placeholders that Fill later replaces.
    EXPECT_EQ(catalog.Find("saved %1, skipped %2, dead %3, failed %4"),
              "已保存 %1 首，已跳过 %2 首，失效 %3 首，失败 %4 首");
}

// Every kind of ending the core gives has its words in Chinese, each TLS failure too.
TEST(MessageCatalog, TranslatesTheWordsOfEveryEnding) {
    std::ifstream file(KAVURO_CATALOG_ZH_CN, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), {}};
    const MessageCatalog catalog(bytes);
    std::vector<TransferEnding> endings;
    // Walks the kinds by their integer values from 0 through Failed. Each kind is added three
    // ways: plain, with 1 of 2 declared bytes, and with 2 of 2, because the words chosen may
    // depend on those counts.
    for (int kind = 0; kind <= static_cast<int>(EndingKind::Failed); ++kind) {
        TransferEnding ending = Ending(static_cast<EndingKind>(kind));
        endings.push_back(ending);
        ending.bytes = 1;
        ending.declared = 2;
        endings.push_back(ending);
        ending.bytes = 2;
        endings.push_back(ending);
    }
    // Every TLS failure in kTlsFailures is tried on a Tls ending, so each has its own words to
    // look up.
    for (const TlsFailure failure : kTlsFailures) {
        TransferEnding ending = Ending(EndingKind::Tls);
        ending.tls = failure;
        endings.push_back(ending);
    }
    // Every address refusal up to NoMemory is tried on an Unaskable ending.
    for (int refusal = 0; refusal <= static_cast<int>(AddressRefusal::NoMemory); ++refusal) {
        TransferEnding ending = Ending(EndingKind::Unaskable);
        ending.refusal = static_cast<AddressRefusal>(refusal);
        endings.push_back(ending);
    }
    // Only a Whole ending may have no words at all. Any ending that has words must find them in
    // the catalog.
    for (const TransferEnding& ending : endings) {
        if (const std::optional<Words> words = EndingWords(ending)) {
            EXPECT_TRUE(catalog.Find(words->English()).has_value()) << words->English();
        } else {
            EXPECT_EQ(ending.kind, EndingKind::Whole);
        }
    }
    EXPECT_EQ(catalog.Find("the server's certificate is not trusted"), "服务器的证书不受信任");
}

// On a Chinese locale a number's status line is the window's status text, for every way a
// fetch can close.
TEST(MessageCatalog, StatusLinesAreTheWindowsStatusTexts) {
    std::ifstream file(KAVURO_CATALOG_ZH_CN, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), {}};
    const MessageCatalog catalog(bytes);
    // Pairs a fetch failure with the transfer ending that closed the fetch, since
    // NumberStatusWords and FailureText take both.
    struct Closing {
        FetchFailure failure;
        TransferEnding ending;
    };
    std::vector<Closing> closings = {
        {FetchFailure::NoAnswer, Ending(EndingKind::NoConnection)},
        {FetchFailure::Status, StatusEnding(404, std::nullopt)},
        {FetchFailure::Status, Ending(EndingKind::TooManyRedirects)},
        {FetchFailure::Incomplete, Ending(EndingKind::Cut)},
        {FetchFailure::MatchingTooLong, Ending(EndingKind::Whole)},
        {FetchFailure::PlaylistCutShort, Ending(EndingKind::Whole)},
        {FetchFailure::NotAPlaylist, Ending(EndingKind::Whole)},
    };
    for (const TlsFailure failure : kTlsFailures) {
        TransferEnding ending = Ending(EndingKind::Tls);
        ending.tls = failure;
        closings.push_back({FetchFailure::NoAnswer, ending});
    }
    for (Closing& closing : closings) {
        // Only Status closings carry a status, 302 here, so that the second placeholder has a
        // number to fill.
        closing.ending.status = closing.failure == FetchFailure::Status ? 302 : 0;
        const Words words = NumberStatusWords(closing.failure, closing.ending);
        const std::optional<std::string_view> chinese = catalog.Find(words.English());
        ASSERT_TRUE(chinese) << words.English();
        // The window's text is built from GBK pieces: kQQ, the number, the failure text, and the
        // status for Status closings. It is converted to UTF-8 and must equal the catalog's
        // Chinese with %1=12345 and %2=302.
        const Text window = ConcatTexts(fetch_texts::kQQ, "12345",
                                        fetch_texts::FailureText(closing.failure, closing.ending),
                                        closing.failure == FetchFailure::Status ? "302" : "");
        EXPECT_EQ(Fill(*chinese, {"12345", "302"}), GbkToUtf8(window)) << words.English();
    }
    // A fetch with no failure gives the "listed" line. There %2 is the song count, 3 here, matched
    // against kDoneTotal.
    const std::optional<std::string_view> listed =
        catalog.Find(NumberStatusWords(FetchFailure::None, {}).English());
    ASSERT_TRUE(listed);
    EXPECT_EQ(Fill(*listed, {"12345", "3"}),
              GbkToUtf8(ConcatTexts(fetch_texts::kQQ, "12345", fetch_texts::kDoneTotal, "3")));
}

// A damaged catalog finds nothing and reads nothing outside its bytes.
TEST(MessageCatalog, ADamagedCatalogFindsNothing) {
    // Overwrites the 4 bytes at `at` in little-endian order, the order Catalog uses by default, so
    // each case damages exactly one header or table word.
    const std::string whole = Catalog(kPairs);
    const auto withWord = [&whole](std::size_t at, std::uint32_t value) {
        std::string bytes = whole;
        for (std::size_t i = 0; i < 4; ++i) {
            bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
        }
        return bytes;
    };
    // Replaces the null byte after the sought translation with 'x', so the string would run on
    // into the next one.
    std::string unterminated = whole;
    const std::string_view translation = "没有给出 QQ 号码";
    unterminated[whole.find(translation) + translation.size()] = 'x';  // its null byte lost
    // The offsets 0, 4, 8 and 12 are the magic, revision, count and originals-table offset. 28 + 8
    // × 2 is the length of the third original, "no QQ number given", and 4 bytes on is its offset.
    // The last 20 bytes hold the end of the sought translation and the final empty one.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"empty", ""},
        {"short header", whole.substr(0, 12)},
        {"other magic", withWord(0, 0x12345678)},
        {"later major revision", withWord(4, 0x20000)},
        {"more entries than bytes", withWord(8, 0x10000000)},
        {"tables past the end", withWord(12, 0xFFFFFFF0)},
        {"cut in the strings", whole.substr(0, whole.size() - 20)},
        {"a string past the end", withWord(28 + 8 * 2 + 4, 0xFFFFFFFF)},
        {"a length past the end", withWord(28 + 8 * 2, 0xFFFFFFFF)},
        {"no null byte after a string", unterminated},
    };
    // Each case tries the one lookup that succeeds on the undamaged catalog, so a nullopt here
    // comes from the damage alone.
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        const MessageCatalog catalog(bytes);
        EXPECT_EQ(catalog.Find("no QQ number given"), std::nullopt);
    }
}

// Arguments follow gettext's order: LANGUAGE, LC_ALL, LC_MESSAGES, LANG, then the system's locale.
// An empty string counts as unset. A C, POSIX or C.UTF-8 locale means English before LANGUAGE is
// read. Otherwise LANGUAGE's colon list is walked for its first carried language, and "en" counts
// as one.
TEST(CatalogLanguage, ChoosesAsGettextDoes) {
    struct Case {
        const char* name;
        const char* language;
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        const char* system;
        std::optional<std::string_view> expected;
    };
    // zh_CN is the only catalog carried. zh_SG and zh_CN with a modifier map to it, and zh_TW does
    // not.
    const std::optional<std::string_view> chinese = "zh_CN";
    const Case cases[] = {
        {"nothing set, an English system", "", "", "", "", "", std::nullopt},
        {"nothing set, a Chinese system", "", "", "", "", "zh_CN", chinese},
        {"LANG", "", "", "", "zh_CN.UTF-8", "", chinese},
        {"LC_MESSAGES over LANG", "", "", "en_US.UTF-8", "zh_CN.UTF-8", "", std::nullopt},
        {"LC_ALL over the others", "", "zh_CN.GBK", "en_US.UTF-8", "", "", chinese},
        {"C means English whatever LANGUAGE says", "zh_CN", "C", "", "", "zh_CN", std::nullopt},
        {"POSIX too", "zh_CN", "", "", "POSIX", "", std::nullopt},
        {"C.UTF-8 too", "zh_CN", "C.UTF-8", "", "", "", std::nullopt},
        {"LANGUAGE before the locale", "zh_CN", "en_US.UTF-8", "", "", "", chinese},
        {"LANGUAGE's list, the first carried", "fr:zh_CN", "de_DE.UTF-8", "", "", "", chinese},
        {"LANGUAGE's English first", "en:zh_CN", "zh_CN.UTF-8", "", "", "", std::nullopt},
        {"Singapore reads simplified", "", "zh_SG.UTF-8", "", "", "", chinese},
        {"Taiwan's traditional is not carried", "", "zh_TW.UTF-8", "", "", "", std::nullopt},
        {"a modifier", "", "zh_CN@pinyin", "", "", "", chinese},
        {"a locale not carried, on a Chinese system", "", "", "", "de_DE.UTF-8", "zh_CN",
         std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CatalogLanguage(c.language, c.lcAll, c.lcMessages, c.lang, c.system), c.expected)
            << c.name;
    }
}

}  // namespace
}  // namespace kavuro::cli
