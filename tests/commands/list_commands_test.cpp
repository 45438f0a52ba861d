/*
 * Tests the list window's commands: copying a cell or every row, the right-click menu's item
 * states, choosing and suggesting save targets, saving the list in each format, deleting dead
 * songs, and checking and downloading songs from a loopback server. RecordingWindow holds the
 * rows, their marks, links and songs, and records each call made on it. FakePlatform records
 * messages, questions, the clipboard and progress lines, and answers every dialog with values set
 * before the command runs. SaveMemory carries the last folder and format from one command to the
 * next, so tests that call a command twice read the second call's suggestion or start folder.
 */
#include "commands/list_commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "commands/command_texts.h"
#include "commands/save_memory.h"
#include "songs/download_folder.h"
#include "songs/song_file_name.h"
#include "support/case_name.h"
#include "support/loopback_http_server.h"
#include "support/recording_window.h"
#include "support/song_bytes.h"
#include "support/temp_folder.h"
#include "text/gbk.h"

namespace kavuro {
namespace {

using test::RecordingWindow;

// Expectations are written as readable UTF-8 and turned into the GBK Text that the commands and
// RecordingWindow use.
Text Gbk(std::string_view utf8) {
    return Utf8ToGbk(utf8);
}

// Concatenates the parts with nothing between them, for expected messages built from command_texts
// pieces and numbers.
Text Joined(std::initializer_list<std::string_view> parts) {
    Text joined;
    for (const std::string_view part : parts) {
        joined += part;
    }
    return joined;
}

// Keeps what the commands hand to the platform; its clipboard may refuse, and its save
// dialog gives saveChoice (nullopt: cancelled).
class FakePlatform final : public CommandPlatform {
public:
    // Each answer field is set by a test before a command runs. Each record field is read after
    // the command returns.
    bool clipboardWorks = true;
    std::optional<Text> clipboard;
    std::vector<Text> messages;
    std::optional<SaveChoice> saveChoice;
    std::vector<SaveSuggestion> suggestions;  // one per dialog shown
    UserFolders folders;
    int dialogs = 0;

    // A refused clipboard keeps its earlier value, nullopt if never set. This lets a test tell a
    // clipboard that was not touched from one set to empty text.
    bool SetClipboardText(const Text& text) override {
        if (clipboardWorks) {
            clipboard = text;
        }
        return clipboardWorks;
    }
    void ShowMessage(const Text& text) override { messages.push_back(text); }
    // The summary box's "打开文件夹" is chosen when openFolder is set; opening it works
    // when folderOpens.
    bool openFolder = false;
    bool folderOpens = true;
    std::vector<std::filesystem::path> openedFolders;
    // The summary is kept in messages like any other box. The return tells the command whether
    // "打开文件夹" was chosen.
    bool ShowMessageOfferingFolder(const Text& text) override {
        messages.push_back(text);
        return openFolder;
    }
    bool OpenFolder(const std::filesystem::path& opened) override {
        openedFolders.push_back(opened);
        return folderOpens;
    }
    // The question box answers yes when answerYes.
    bool answerYes = false;
    std::vector<Text> questions;
    bool AskYesNo(const Text& question) override {
        questions.push_back(question);
        return answerYes;
    }
    // dialogs counts save and folder dialogs together, so a test can show that an empty list or an
    // early refusal opened neither.
    std::optional<SaveChoice> ChooseSaveFile(const SaveSuggestion& suggestion) override {
        ++dialogs;
        suggestions.push_back(suggestion);
        return saveChoice;
    }
    UserFolders Folders() override { return folders; }

    // The folder dialog gives folder; the progress dialog takes every line the work
    // reports as a real one does, and is cancelled once cancelWhen returns, when set.
    std::optional<std::filesystem::path> folder;
    std::function<void()> cancelWhen;
    std::vector<Text> progressCaptions;
    std::vector<Text> progressLines;                  // written by the work's thread, read after it
    std::vector<std::filesystem::path> startFolders;  // one per folder dialog shown
    std::optional<std::filesystem::path> ChooseFolder(
        const std::filesystem::path& startFolder) override {
        ++dialogs;
        startFolders.push_back(startFolder);
        return folder;
    }
    // cancelWhen runs on the calling thread before polling begins, so a test can wait there for
    // the server to reach a point before Cancel. Lines are then taken every millisecond until the
    // run finishes. A last take after Finished keeps a line reported just before the end.
    bool ShowProgress(const Text& title, ProgressRun& run) override {
        progressCaptions.push_back(title);
        const auto take = [&] {
            if (std::optional<LatestProgress::Shown> shown = run.TakeNew()) {
                progressLines.push_back(std::move(shown->line));
            }
        };
        if (cancelWhen) {
            cancelWhen();
            run.Cancel();
        }
        while (!run.Finished()) {
            take();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        take();
        return true;
    }
};

// The second row has an empty name but an address. It exercises copying an empty cell and an m3u8
// entry with no title.
const std::vector<RecordingWindow::Row> kRows = {
    {"\xB5\xBE\xCF\xE3-\xD6\xDC\xBD\xDC\xC2\xD7", "http://music.example/1.mp3"},  // 稻香-周杰伦
    {"", "http://music.example/2.mp3"},
};

struct CopyCase {
    std::string name;
    std::int32_t selected;
    std::int32_t column;
    bool clipboardWorks;
    // nullopt is compared against FakePlatform's clipboard. That clipboard stays nullopt only if
    // SetClipboardText never succeeded.
    std::optional<Text> clipboard;  // what lands there; nullopt: it is not touched
    std::vector<Text> messages;
    friend void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }
};

class CopyCellTest : public testing::TestWithParam<CopyCase> {};

// Copying must leave the rows as they were, whichever case runs.
TEST_P(CopyCellTest, CopiesTheSelectedCellAndSaysHowItWent) {
    RecordingWindow window;
    window.SetRows(kRows);
    window.SelectRow(GetParam().selected);
    FakePlatform platform;
    platform.clipboardWorks = GetParam().clipboardWorks;
    CopyCellOfSelectedRow(window, platform, GetParam().column);
    EXPECT_EQ(platform.clipboard, GetParam().clipboard);
    EXPECT_EQ(platform.messages, GetParam().messages);
    EXPECT_EQ(window.Rows(), kRows);
}

const Text kCopied(command_texts::kCopied);
const Text kFailed(command_texts::kCopyFailed);

// selected -1 means no row is selected. column 0 is the name and singer, and column 1 is the
// address. An empty cell still replaces the clipboard and says "copied".
INSTANTIATE_TEST_SUITE_P(
    Cases, CopyCellTest,
    testing::Values(CopyCase{"NameAndSinger", 0, 0, true, kRows[0][0], {kCopied}},
                    CopyCase{"Address", 1, 1, true, kRows[1][1], {kCopied}},
                    CopyCase{"EmptyCellReplacesTheClipboard", 1, 0, true, Text(), {kCopied}},
                    CopyCase{"NoRowSelectedChangesNothing", -1, 0, true, std::nullopt, {}},
                    CopyCase{"ClipboardRefused", 0, 1, false, std::nullopt, {kFailed}}),
    test::CaseName());

struct RightClickCase {
    std::string name;
    std::vector<RecordingWindow::Row> rows;
    std::vector<std::int32_t> deadRows;
    bool itemsEnabled;
    bool deleteDeadEnabled;
};

class RightClickTest : public testing::TestWithParam<RightClickCase> {};

TEST_P(RightClickTest, SetsEveryItemThenPopsTheMenuUp) {
    RecordingWindow window;
    window.SetRows(GetParam().rows);
    for (const std::int32_t row : GetParam().deadRows) {
        window.SetRowMark(row, RowMark::Dead);
    }
    // Calls made while filling the rows and marks are skipped, so only the right-click's own calls
    // are compared.
    const std::size_t callsBefore = window.Calls().size();
    OnListRightClick(window, window);
    // The reads that decide the states may come in any number; the states come first.
    std::vector<std::string> changes;
    const std::vector<std::string> calls = window.Calls();
    for (auto call = calls.begin() + static_cast<std::ptrdiff_t>(callsBefore); call != calls.end();
         ++call) {
        if (*call != "RowCount" && *call != "RowMarkOf") {
            changes.push_back(*call);
        }
    }
    EXPECT_EQ(changes, (std::vector<std::string>{
                           "SetMenuItemEnabled", "SetMenuItemEnabled", "SetMenuItemEnabled",
                           "SetMenuItemEnabled", "SetMenuItemEnabled", "SetMenuItemEnabled",
                           "SetMenuItemEnabled", "SetMenuItemEnabled", "PopupMenu"}));
    const bool enabled = GetParam().itemsEnabled;
    EXPECT_EQ(window.MenuAtLastPopup(),
              (std::map<MenuItem, bool>{
                  {MenuItem::CopyNameAndSinger, enabled},
                  {MenuItem::CopyAddress, enabled},
                  {MenuItem::ClearAll, enabled},
                  {MenuItem::CopyAll, enabled},
                  {MenuItem::SaveList, enabled},
                  {MenuItem::CheckLinks, enabled},
                  {MenuItem::DeleteDeadSongs, GetParam().deleteDeadEnabled},
                  {MenuItem::DownloadAll, enabled},
              }));
}

// Every item follows whether there are rows, except DeleteDeadSongs, which needs at least one row
// marked dead.
INSTANTIATE_TEST_SUITE_P(
    Cases, RightClickTest,
    testing::Values(RightClickCase{"EmptyListGreysEveryItem", {}, {}, false, false},
                    RightClickCase{"RowsEnableEveryItemButDeletingTheDead", kRows, {}, true, false},
                    RightClickCase{"ADeadRowEnablesDeletingTheDead", kRows, {1}, true, true}),
    test::CaseName());

TEST(CopyAllRows, CopiesEveryRowAsOneLineOfTwoColumns) {
    RecordingWindow window;
    window.SetRows({kRows[0], kRows[1], {"a\tb\r", "http://x/\n1"}});
    FakePlatform platform;
    CopyAllRows(window, platform);
    EXPECT_EQ(platform.clipboard,
              kRows[0][0] + "\t" + kRows[0][1] + "\n\t" + kRows[1][1] + "\na b \thttp://x/ 1\n");
    EXPECT_EQ(platform.messages, std::vector<Text>{kCopied});

    // The same rows copied again with the clipboard refusing add only kFailed.
    platform.clipboardWorks = false;
    CopyAllRows(window, platform);
    EXPECT_EQ(platform.messages, (std::vector<Text>{kCopied, kFailed}));
}

// With no rows, the clipboard stays untouched and no message is shown.
TEST(CopyAllRows, AnEmptyListChangesNothing) {
    RecordingWindow window;
    FakePlatform platform;
    CopyAllRows(window, platform);
    EXPECT_EQ(platform.clipboard, std::nullopt);
    EXPECT_TRUE(platform.messages.empty());
}

struct TargetCase {
    std::string name;
    SaveChoice chosen;
    std::string path;
    ListFormat format;
    friend void PrintTo(const TargetCase& c, std::ostream* os) { *os << c.name; }
};

class SaveTargetTest : public testing::TestWithParam<TargetCase> {};

// A known list extension decides the format in any case, as ".M3U8" shows. A name with no
// extension gets the filter's extension, including a hidden ".a" and a dot in the folder only. An
// unknown extension keeps both the name and the filter's format.
TEST_P(SaveTargetTest, TheExtensionWinsOverTheFilter) {
    const SaveChoice target = ResolveSaveTarget(GetParam().chosen);
    EXPECT_EQ(target.path, GetParam().path);
    EXPECT_EQ(target.filterFormat, GetParam().format);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SaveTargetTest,
    testing::Values(
        TargetCase{"FilterMatches", {"/t/a.csv", ListFormat::Csv}, "/t/a.csv", ListFormat::Csv},
        TargetCase{"ExtensionWins", {"/t/a.M3U8", ListFormat::Csv}, "/t/a.M3U8", ListFormat::M3u8},
        TargetCase{"NoExtensionGetsTheFilters",
                   {"/t.d/a", ListFormat::Json},
                   "/t.d/a.json",
                   ListFormat::Json},
        TargetCase{
            "HiddenNameGetsTheFilters", {"/t/.a", ListFormat::Txt}, "/t/.a.txt", ListFormat::Txt},
        TargetCase{"UnknownExtensionKeepsTheNameAndTheFilter",
                   {"/t/a.list", ListFormat::Csv},
                   "/t/a.list",
                   ListFormat::Csv}),
    test::CaseName());

struct ChosenTypeCase {
    std::string name;
    std::string shown;
    ListFormat chosen;
    std::string renamed;
    friend void PrintTo(const ChosenTypeCase& c, std::ostream* os) { *os << c.name; }
};

class ChosenTypeTest : public testing::TestWithParam<ChosenTypeCase> {};

// What a Windows save dialog's name becomes when the user picks a type.
TEST_P(ChosenTypeTest, AListExtensionBecomesTheTypesAndOthersStay) {
    // Only the last extension is looked at, without regard to case. It is replaced only when it is
    // one of the list extensions in these cases. ".2" of "Kavuro 1.2" is not one, so the name
    // stays.
    EXPECT_EQ(NameForChosenFormat(GetParam().shown, GetParam().chosen).string(),
              GetParam().renamed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChosenTypeTest,
    testing::Values(
        ChosenTypeCase{"TxtToM3u8", "QQ1-list.txt", ListFormat::M3u8, "QQ1-list.m3u8"},
        ChosenTypeCase{"UpperCaseCsvToJson", "a.CSV", ListFormat::Json, "a.json"},
        ChosenTypeCase{"M3uToTxt", "a.m3u", ListFormat::Txt, "a.txt"},
        ChosenTypeCase{"SameTypeUnchanged", "a.json", ListFormat::Json, "a.json"},
        ChosenTypeCase{"OnlyTheLastExtension", "a.csv.txt", ListFormat::Csv, "a.csv.csv"},
        ChosenTypeCase{"NoExtensionStays", "QQ1-list", ListFormat::Csv, "QQ1-list"},
        ChosenTypeCase{"OtherExtensionStays", "Kavuro 1.2", ListFormat::Csv, "Kavuro 1.2"},
        ChosenTypeCase{"EmptyStays", "", ListFormat::Csv, ""}),
    test::CaseName());

// A folder of its own per test, removed afterwards.
class SaveListTest : public testing::Test {
protected:
    // Each test has its own TempFolder member. folder is declared after tempFolder, so tempFolder
    // already exists when folder is initialised from its Path.
    void SetUp() override { window.SetRows(kRows); }

    static std::string Read(const std::filesystem::path& path) { return test::ReadWholeFile(path); }
    // The success message gives the count of songs saved and the full path. The path's UTF-8 is
    // converted to GBK like the rest of the text.
    static Text SavedText(const std::string& songs, const std::filesystem::path& file) {
        return Gbk("保存成功!!共 " + songs + " 首歌曲已保存到 ") + Utf8ToGbk(file.string());
    }

    test::TempFolder tempFolder;
    const std::filesystem::path folder = tempFolder.Path();
    RecordingWindow window;
    FakePlatform platform;
    SaveMemory saves;
};

TEST_F(SaveListTest, WritesTheRowsInTheChosenFormatAndSaysHowManyWentWhere) {
    // The choice has no extension, so the M3u8 filter adds ".m3u8". The empty name still gives an
    // "#EXTINF:-1," line with no title.
    platform.saveChoice = SaveChoice{folder / "list", ListFormat::M3u8};
    SaveList(window, platform, saves);
    EXPECT_EQ(Read(folder / "list.m3u8"),
              "#EXTM3U\n#EXTINF:-1,稻香-周杰伦\nhttp://music.example/1.mp3\n#EXTINF:-1,\n"
              "http://music.example/2.mp3\n");
    EXPECT_EQ(platform.messages, std::vector<Text>{SavedText("2", folder / "list.m3u8")});
    EXPECT_EQ(window.Rows(), kRows);

    // A song without an address is no entry of a playlist, and is not counted as saved.
    window.SetRows({kRows[0], {"no address", ""}});
    platform.saveChoice = SaveChoice{folder / "中文.m3u8", ListFormat::M3u8};
    SaveList(window, platform, saves);
    EXPECT_EQ(platform.messages.back(), SavedText("1", folder / "中文.m3u8"));
}

// The file records whose list it is, as kavuro-list records each number it lists.
TEST_F(SaveListTest, JsonNamesTheFetchThatFilledTheList) {
    // The second argument gives each row's song (name, singer, QQ number). The ListSource gives
    // the fetch's number, its GBK status, its declared count of 2 and a reason. The json carries
    // the status as UTF-8, beside "listed": true.
    window.SetRows(
        {kRows[0]}, {{Gbk("稻香"), Gbk("周杰伦"), "12345"}},
        ListSource{"12345", Gbk("QQ:12345获取完成!!空间音乐总数:1"), 2, "declared 2, read 1"});
    platform.saveChoice = SaveChoice{folder / "list.json", ListFormat::Json};
    SaveList(window, platform, saves);
    const std::string json = Read(folder / "list.json");
    EXPECT_NE(json.find(R"("numbers": [)"
                        "\n    "
                        R"({"qq": "12345", "status": "QQ:12345获取完成!!空间音乐总数:1", )"
                        R"("declared": 2, "listed": true, "reason": "declared 2, read 1"})"),
              std::string::npos)
        << json;

    // A list no fetch finished (one cut off by a new press) names no number.
    window.SetRows({kRows[0]});
    SaveList(window, platform, saves);
    EXPECT_NE(Read(folder / "list.json").find(R"("numbers": [])"), std::string::npos);
}

// The first dialog suggests the first user folder, a name from the fetch's number, and Txt. After
// a save to "chosen" as Csv, the second suggests that folder and format with the same name's .csv.
TEST_F(SaveListTest, TheNextDialogSuggestsTheNumberTheFolderAndTheFormatOfTheLastSave) {
    std::filesystem::create_directories(folder / "Music");
    platform.folders = {folder / "Music", folder};
    window.SetRows(kRows, {}, ListSource{"12345", "closed", std::nullopt, ""});
    std::filesystem::create_directories(folder / "chosen");
    platform.saveChoice = SaveChoice{folder / "chosen" / "list", ListFormat::Csv};
    SaveList(window, platform, saves);
    SaveList(window, platform, saves);
    ASSERT_EQ(platform.suggestions.size(), 2u);
    EXPECT_EQ(platform.suggestions[0].folder, folder / "Music");
    EXPECT_EQ(platform.suggestions[0].fileName, std::filesystem::path(u8"QQ12345-空间音乐.txt"));
    EXPECT_EQ(platform.suggestions[0].format, ListFormat::Txt);
    EXPECT_EQ(platform.suggestions[1].folder, folder / "chosen");
    EXPECT_EQ(platform.suggestions[1].fileName, std::filesystem::path(u8"QQ12345-空间音乐.csv"));
    EXPECT_EQ(platform.suggestions[1].format, ListFormat::Csv);
}

TEST_F(SaveListTest, AFailureNamesItsReasonAndKeepsTheOldFile) {
    std::ofstream(folder / "file") << "kept";
    // folder/"file" is a regular file, so writing beneath it fails with not_a_directory. The
    // message is kSaveFailed followed by the reason's words, and the existing file stays as it
    // was.
    platform.saveChoice = SaveChoice{folder / "file" / "list.csv", ListFormat::Csv};
    SaveList(window, platform, saves);
    EXPECT_EQ(platform.messages,
              std::vector<Text>{ConcatTexts(
                  command_texts::kSaveFailed,
                  SaveFailureReason(std::make_error_code(std::errc::not_a_directory)))});
    EXPECT_EQ(Read(folder / "file"), "kept");
    // The folder is not one to suggest again; the format chosen is.
    SaveList(window, platform, saves);
    // The failed folder is not remembered, and platform.folders is empty here, so no folder is
    // suggested. The format chosen before the failure is remembered all the same.
    EXPECT_EQ(platform.suggestions.back().folder, std::filesystem::path());
    EXPECT_EQ(platform.suggestions.back().format, ListFormat::Csv);
}

TEST_F(SaveListTest, CancellingOrAnEmptyListWritesNothing) {
    // saveChoice is nullopt by default, so this dialog is cancelled. The empty list afterwards
    // opens no dialog at all, so the count stays at 1.
    SaveList(window, platform, saves);  // cancelled
    EXPECT_EQ(platform.dialogs, 1);
    window.SetRows({});
    platform.saveChoice = SaveChoice{folder / "list.txt", ListFormat::Txt};
    SaveList(window, platform, saves);
    EXPECT_EQ(platform.dialogs, 1);
    EXPECT_TRUE(platform.messages.empty());
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

// Where and as what the dialog opens, after what this run saved before.
struct SuggestionCase {
    std::string name;
    Text qqNumber;
    std::vector<std::string> folders;  // that exist, of "Music", "home", "last"
    std::optional<ListFormat> chosen;  // a save to "last" as this format went before
    std::string folder;                // suggested, of those; "" for none
    std::u8string fileName;
    friend void PrintTo(const SuggestionCase& c, std::ostream* os) { *os << c.name; }
};

class SuggestionTest : public testing::TestWithParam<SuggestionCase> {};

// Suggest takes the remembered folder while it exists, else the first existing folder of the list
// given (Music, then home), else an empty path. The file name is ListName of the number with the
// format's extension. The folder remembered from "last/a.list" is its parent.
TEST_P(SuggestionTest, NamesTheNumberInTheLastFolderOrTheUsersOwn) {
    test::TempFolder tempFolder;
    for (const std::string& existing : GetParam().folders) {
        std::filesystem::create_directories(tempFolder.Path() / existing);
    }
    SaveMemory saves;
    if (GetParam().chosen) {
        saves.FormatChosen(*GetParam().chosen);
        saves.SavedTo(tempFolder.Path() / "last" / "a.list");
    }
    const SaveSuggestion suggestion = saves.Suggest(
        GetParam().qqNumber, {tempFolder.Path() / "Music", tempFolder.Path() / "home"});
    EXPECT_EQ(suggestion.folder, GetParam().folder.empty() ? std::filesystem::path()
                                                           : tempFolder.Path() / GetParam().folder);
    EXPECT_EQ(suggestion.fileName, std::filesystem::path(GetParam().fileName));
    EXPECT_EQ(suggestion.format, GetParam().chosen.value_or(ListFormat::Txt));
}

const std::vector<std::string> kAllFolders{"Music", "home", "last"};

INSTANTIATE_TEST_SUITE_P(
    Cases, SuggestionTest,
    testing::Values(SuggestionCase{"FirstSaveGoesToMusic", "12345", kAllFolders, std::nullopt,
                                   "Music", u8"QQ12345-空间音乐.txt"},
                    SuggestionCase{"NoMusicFolderMeansHome",
                                   "12345",
                                   {"home"},
                                   std::nullopt,
                                   "home",
                                   u8"QQ12345-空间音乐.txt"},
                    SuggestionCase{"NoFolderAtAllLeavesItToTheDialog",
                                   "12345",
                                   {},
                                   std::nullopt,
                                   "",
                                   u8"QQ12345-空间音乐.txt"},
                    SuggestionCase{"LastFolderAndFormatWin", "12345", kAllFolders, ListFormat::Json,
                                   "last", u8"QQ12345-空间音乐.json"},
                    SuggestionCase{"LastFolderGoneMeansMusic",
                                   "12345",
                                   {"Music", "home"},
                                   ListFormat::M3u8,
                                   "Music",
                                   u8"QQ12345-空间音乐.m3u8"},
                    SuggestionCase{"NoNumber", "", kAllFolders, std::nullopt, "Music",
                                   u8"空间音乐.txt"},
                    SuggestionCase{"PastedTextIsNoName", "../12345", kAllFolders, ListFormat::Csv,
                                   "last", u8"空间音乐.csv"},
                    SuggestionCase{"AnEndlessNumberIsNoName", Text(300, '1'), kAllFolders,
                                   std::nullopt, "Music", u8"空间音乐.txt"}),
    test::CaseName());

struct DownloadFolderCase {
    std::string name;
    std::vector<std::string> folders;  // that exist, of "Music", "home", "last"
    bool downloadedBefore;             // a download into "last" went before
    std::string folder;                // suggested, of those; "" for none
    friend void PrintTo(const DownloadFolderCase& c, std::ostream* os) { *os << c.name; }
};

class DownloadFolderTest : public testing::TestWithParam<DownloadFolderCase> {};

// Download folders are remembered apart from save folders. The last download's folder wins while
// it exists, even when Music and home do not.
TEST_P(DownloadFolderTest, OpensWhereTheLastDownloadWentOrInTheUsersOwn) {
    test::TempFolder tempFolder;
    for (const std::string& existing : GetParam().folders) {
        std::filesystem::create_directories(tempFolder.Path() / existing);
    }
    SaveMemory saves;
    // A save elsewhere leaves the download's folder alone.
    saves.SavedTo(tempFolder.Path() / "home" / "a.txt");
    if (GetParam().downloadedBefore) {
        saves.DownloadedTo(tempFolder.Path() / "last");
    }
    EXPECT_EQ(
        saves.SuggestDownloadFolder({tempFolder.Path() / "Music", tempFolder.Path() / "home"}),
        GetParam().folder.empty() ? std::filesystem::path()
                                  : tempFolder.Path() / GetParam().folder);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadFolderTest,
    testing::Values(DownloadFolderCase{"FirstDownloadOpensInMusic", kAllFolders, false, "Music"},
                    DownloadFolderCase{"NoMusicFolderMeansHome", {"home"}, false, "home"},
                    DownloadFolderCase{"NoFolderAtAllLeavesItToTheDialog", {}, false, ""},
                    DownloadFolderCase{"LastDownloadsFolderWins", kAllFolders, true, "last"},
                    DownloadFolderCase{
                        "LastFolderGoneMeansMusic", {"Music", "home"}, true, "Music"},
                    DownloadFolderCase{"LastFolderGoneAndNoMusicMeansHome", {"home"}, true, "home"},
                    DownloadFolderCase{"LastFolderWithoutMusicOrHome", {"last"}, true, "last"}),
    test::CaseName());

// The two common causes come out as GBK Chinese. Other errors keep the system's own words, here
// those for EIO.
TEST(SaveFailureReason, SaysCommonCausesInChineseAndOthersAsTheSystemDoes) {
    EXPECT_EQ(SaveFailureReason(std::make_error_code(std::errc::no_such_file_or_directory)),
              "\xCE\xC4\xBC\xFE\xBC\xD0\xB2\xBB\xB4\xE6\xD4\xDA");  // 文件夹不存在
    EXPECT_EQ(SaveFailureReason(std::make_error_code(std::errc::permission_denied)),
              "\xC3\xBB\xD3\xD0\xD0\xB4\xC8\xEB\xC8\xA8\xCF\xDE");  // 没有写入权限
    EXPECT_EQ(SaveFailureReason(std::make_error_code(std::errc::io_error)), "Input/output error");
}

// Clearing makes exactly one call on the window. The selection is gone with the rows, and the
// status text is left alone.
TEST(ClearAllRows, DeletesTheRowsAndNothingElse) {
    RecordingWindow window;
    window.SetRows(kRows);
    window.SelectRow(1);
    window.ShowStatus("kept");
    ClearAllRows(window);
    EXPECT_EQ(window.Calls(), std::vector<std::string>{"DeleteAllRows"});
    EXPECT_TRUE(window.Rows().empty());
    EXPECT_EQ(window.SelectedRow(), -1);
    EXPECT_EQ(window.StatusText(), "kept");
}

TEST(OnEditBoxFocusGained, EmptiesTheEditBox) {
    RecordingWindow window("12345");
    OnEditBoxFocusGained(window);
    EXPECT_EQ(window.Calls(), std::vector<std::string>{"SetEditBoxText"});
    EXPECT_EQ(window.EditBoxText(), "");
}

// An answer whose Content-Type marks audio, which the check counts alive. Page gives an HTML body
// at a song's address, which the check and the download count dead.
test::ScriptedAnswer Song(std::string body) {
    test::ScriptedAnswer answer;
    answer.fields = {"Content-Type: audio/mpeg"};
    answer.body = std::move(body);
    return answer;
}

test::ScriptedAnswer Page() {
    test::ScriptedAnswer answer;
    answer.fields = {"Content-Type: text/html"};
    answer.body = "<html>login</html>";
    return answer;
}

// A list with a live song, a dead one, one whose address serves a web page, and one
// whose server refuses the connection.
class SongCommands : public testing::Test {
protected:
    // The second row's path has no answer set, so it gets the server's default 404 "gone". The
    // fourth row points at a port that refuses connections.
    void SetUp() override {
        server_.SetAnswer("/live.mp3", Song(test::Mp3Song("live")));
        server_.SetAnswer("/page.mp3", Page());
        window_.SetRows({{"a-x", server_.Address("/live.mp3")},
                         {"b-y", server_.Address("/dead.mp3")},
                         {"c-z", server_.Address("/page.mp3")},
                         {"d-w", "http://127.0.0.1:" + std::to_string(refusing_.Port()) + "/x"}});
    }

    test::LoopbackHttpServer server_{test::Status(404, "gone")};
    test::RefusingPort refusing_;
    // The refused song is tried again as by default, without the default's waits.
    const RetryPolicy quickRetries_{.retries = 2,
                                    .firstDelay = std::chrono::milliseconds(1),
                                    .longestDelay = std::chrono::milliseconds(5)};
    RecordingWindow window_;
    FakePlatform platform_;
    SaveMemory saves_;
    test::TempFolder folder_;
    // Where the songs of a list whose number is not known go, inside the folder chosen.
    const std::filesystem::path listFolder_ = FileInFolder(folder_.Path(), "空间音乐");

    // The download's summary, naming the list's folder.
    Text Summary(std::initializer_list<std::string_view> parts) const {
        return ConcatTexts(Joined(parts), command_texts::kSavedIn,
                           Utf8ToGbk(PathUtf8(listFolder_)));
    }
    // u8string's char8_t text is copied byte for byte into a std::string, giving UTF-8 whatever
    // the platform's narrow encoding is.
    static std::string PathUtf8(const std::filesystem::path& path) {
        const std::u8string text = path.u8string();
        return {text.begin(), text.end()};
    }
};

// The dead mark left from an earlier check is cleared once the song answers. The HTML page and the
// 404 count as dead. The refused connection counts as no answer and leaves its row unmarked.
TEST_F(SongCommands, CheckMarksDeadRowsOnlyAndCountsEachKind) {
    window_.SetRowMark(0, RowMark::Dead);  // from a check before: alive again now
    CheckLinks(window_, platform_, quickRetries_);
    EXPECT_EQ(platform_.progressCaptions, std::vector<Text>{Text(command_texts::kCheckingLinks)});
    const std::vector<RowMark> marks{window_.RowMarkOf(0), window_.RowMarkOf(1),
                                     window_.RowMarkOf(2), window_.RowMarkOf(3)};
    EXPECT_EQ(marks,
              (std::vector<RowMark>{RowMark::None, RowMark::Dead, RowMark::Dead, RowMark::None}));
    EXPECT_EQ(
        platform_.messages,
        std::vector<Text>{Joined({command_texts::kAlive, "1", command_texts::kSongsDead, "2",
                                  command_texts::kSongsNoAnswer, "1", command_texts::kSongsUnit})});
    EXPECT_EQ(window_.Rows()[1][0], "b-y");  // the cells stay as they were
}

// Each row keeps what the check found, and the window's csv and json carry it as
// kavuro-list's do; a row the check never reached carries none.
TEST_F(SongCommands, ACheckedListIsSavedWithEachSongsLinkState) {
    window_.SetRows({{"a-x", server_.Address("/live.mp3")},
                     {"b-y", server_.Address("/dead.mp3")},
                     {"no address", ""}});
    CheckLinks(window_, platform_, quickRetries_);
    const std::optional<CheckedLink> live = window_.RowLinkOf(0);
    const std::optional<CheckedLink> dead = window_.RowLinkOf(1);
    ASSERT_TRUE(live && dead);
    EXPECT_EQ(live->state, "alive");
    EXPECT_EQ(live->status, 200);
    EXPECT_EQ(live->contentType, "audio/mpeg");
    EXPECT_EQ(live->size, test::Mp3Song("live").size());
    EXPECT_EQ(dead->state, "dead");
    EXPECT_EQ(dead->status, 404);
    EXPECT_EQ(dead->size, std::nullopt);
    EXPECT_EQ(window_.RowLinkOf(2), std::nullopt);

    const std::vector<ListRow> rows = ListRowsOf(window_);
    for (const ListFormat format : {ListFormat::Csv, ListFormat::Json}) {
        SCOPED_TRACE(FormatName(format));
        const std::filesystem::path file =
            folder_.Path() / ("list." + std::string(FormatName(format)));
        platform_.saveChoice = SaveChoice{file, format};
        SaveList(window_, platform_, saves_);
        EXPECT_EQ(test::ReadWholeFile(file), WriteList({rows, {}}, format));
    }
    const std::string json = test::ReadWholeFile(folder_.Path() / "list.json");
    EXPECT_NE(json.find(R"("link": "alive", "status": 200, "type": "audio/mpeg", "size": )"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find(R"("link": "dead", "status": 404)"), std::string::npos) << json;
}

struct DeleteDeadCase {
    std::string name;
    std::vector<std::int32_t> deadRows;
    bool answerYes;
    std::vector<Text> questions;
    std::vector<RecordingWindow::Row> rowsAfter;
};

class DeleteDeadSongsTest : public testing::TestWithParam<DeleteDeadCase> {};

// Each row has a song with QQ number 1, 2 or 3, and row 2 has a link. After deleting, each
// remaining row must still have its own number and link, which shows they moved with it.
TEST_P(DeleteDeadSongsTest, AsksWithTheirNumberAndDeletesOnlyOnYes) {
    RecordingWindow window;
    window.SetRows({{"a", "http://x/a"}, {"b", "http://x/b"}, {"c", "http://x/c"}},
                   {{"", "", "1"}, {"", "", "2"}, {"", "", "3"}});
    for (const std::int32_t row : GetParam().deadRows) {
        window.SetRowMark(row, RowMark::Dead);
    }
    window.SetRowLink(
        2, CheckedLink{.state = "alive", .status = 200, .contentType = "", .size = std::nullopt});
    FakePlatform platform;
    platform.answerYes = GetParam().answerYes;
    DeleteDeadSongs(window, platform);
    EXPECT_EQ(platform.questions, GetParam().questions);
    EXPECT_EQ(window.Rows(), GetParam().rowsAfter);
    // What is kept beside a row moves with it.
    const std::vector<RecordingWindow::Row> rows = window.Rows();
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const std::string wanted = rows[row][0] == "a" ? "1" : rows[row][0] == "b" ? "2" : "3";
        EXPECT_EQ(window.Songs()[row].qqNumber, wanted);
        EXPECT_EQ(window.RowLinkOf(static_cast<std::int32_t>(row)).has_value(),
                  rows[row][0] == "c");
    }
    EXPECT_TRUE(platform.messages.empty());
}

// The question counts the dead rows. On yes they are removed, with the survivors kept in order. No
// dead row means no question is asked.
const Text kTwoDeadQuestion = Gbk("删除 2 首失效歌曲？");

INSTANTIATE_TEST_SUITE_P(
    Cases, DeleteDeadSongsTest,
    testing::Values(DeleteDeadCase{"YesDeletesTheDeadRowsAndKeepsTheOrder",
                                   {0, 1},
                                   true,
                                   {kTwoDeadQuestion},
                                   {{"c", "http://x/c"}}},
                    DeleteDeadCase{"NoKeepsEveryRow",
                                   {0, 2},
                                   false,
                                   {kTwoDeadQuestion},
                                   {{"a", "http://x/a"}, {"b", "http://x/b"}, {"c", "http://x/c"}}},
                    DeleteDeadCase{"OneDeadRowBetweenTwo",
                                   {1},
                                   true,
                                   {Gbk("删除 1 首失效歌曲？")},
                                   {{"a", "http://x/a"}, {"c", "http://x/c"}}},
                    DeleteDeadCase{
                        "NoDeadRowAsksNothing",
                        {},
                        true,
                        {},
                        {{"a", "http://x/a"}, {"b", "http://x/b"}, {"c", "http://x/c"}}}),
    test::CaseName());

struct ListNameCase {
    std::string name;
    Text number;
    std::string listName;  // UTF-8
};

class ListNameTest : public testing::TestWithParam<ListNameCase> {};

// Whatever was typed or pasted as the number, the name is one folder's, safe on both
// systems.
TEST_P(ListNameTest, NamesANumberAndNothingElse) {
    const std::string name = ListName(GetParam().number);
    EXPECT_EQ(name, GetParam().listName);
    EXPECT_TRUE(IsFolderFileName(name)) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ListNameTest,
    testing::Values(ListNameCase{"Number", "12345", "QQ12345-空间音乐"},
                    ListNameCase{"BlanksAround", " 12345  ", "QQ12345-空间音乐"},
                    ListNameCase{"None", "", "空间音乐"},
                    ListNameCase{"OnlyBlanks", "  ", "空间音乐"},
                    ListNameCase{"ParentFolder", "..", "空间音乐"},
                    ListNameCase{"PathAndSeparators", "../a/b\\c:d", "空间音乐"},
                    ListNameCase{"DeviceName", "CON", "空间音乐"},
                    ListNameCase{"ControlCharacter", "123\x01", "空间音乐"},
                    ListNameCase{"Chinese", Gbk("一二三"), "空间音乐"},
                    ListNameCase{"LongPaste", Text(300, '9'), "空间音乐"}),
    test::CaseName());

// The fetch's number is taken first. Without a fetch, it is the number of the first row whose song
// has one, so row 0's empty number is passed over for "222". With no songs it is empty.
TEST(ListNumberOf, TakesTheFetchsNumberElseTheFirstRowsElseNone) {
    RecordingWindow window;
    window.SetRows(kRows, {{"", "", ""}, {"", "", "222"}},
                   ListSource{"111", "closed", std::nullopt, ""});
    EXPECT_EQ(ListNumberOf(window), "111");
    window.SetRows(kRows, {{"", "", ""}, {"", "", "222"}});
    EXPECT_EQ(ListNumberOf(window), "222");
    window.SetRows(kRows);
    EXPECT_EQ(ListNumberOf(window), "");
}

// Only the live song is saved, named by its place in the list, zero-padded to three digits. The
// page row is marked Dead. The summary counts 2 dead (404 and page) and 1 failed (the refused
// row). The playlist lists only the saved file by its name in the folder. The last progress line
// begins with 4/4, one per row.
TEST_F(SongCommands, DownloadSavesTheLiveSongInPlaylistOrderAndSumsUp) {
    platform_.folder = folder_.Path();
    DownloadAllSongs(window_, platform_, saves_, quickRetries_);
    EXPECT_EQ(test::AudioOf(test::ReadWholeFile(listFolder_ / "001 a-x.mp3")),
              test::AudioOf(test::Mp3Song("live")));
    EXPECT_FALSE(std::filesystem::exists(listFolder_ / "003 c-z.mp3"));
    EXPECT_EQ(
        platform_.messages,
        std::vector<Text>{Summary({command_texts::kSavedSongs, "1", command_texts::kSongsSkipped,
                                   "0", command_texts::kSongsDead, "2", command_texts::kSongsFailed,
                                   "1", command_texts::kSongsUnit})});
    EXPECT_TRUE(platform_.openedFolders.empty());
    EXPECT_EQ(window_.RowMarkOf(2), RowMark::Dead);
    // The rows know no QQ number: the playlist takes the plain name.
    EXPECT_EQ(test::ReadWholeFile(FileInFolder(listFolder_, "播放列表.m3u8")),
              "#EXTM3U\n#EXTINF:-1,a-x\n001 a-x.mp3\n");
    ASSERT_FALSE(platform_.progressLines.empty());
    EXPECT_EQ(
        platform_.progressLines.back().rfind(ConcatTexts(command_texts::kSongsLabel, "4/4"), 0),
        0u);

    platform_.messages.clear();
    DownloadAllSongs(window_, platform_, saves_,
                     quickRetries_);  // again: the saved song is skipped
    // The character right after kSavedSongs must be "0": the song already on disk is skipped, not
    // saved again.
    EXPECT_EQ(platform_.messages.at(0).substr(0, command_texts::kSavedSongs.size() + 1),
              ConcatTexts(command_texts::kSavedSongs, "0"));
}

TEST_F(SongCommands, CheckAsksABusySongAgain) {
    // The jthread joins when it leaves scope, so the server's one busy answer and the song after
    // it are both served before the test ends.
    const std::jthread mend = test::BusyOnceThen(server_, "/live.mp3", Song(test::Mp3Song("live")));
    window_.SetRows({{"a-x", server_.Address("/live.mp3")}});
    // With the default retry policy, the busy first answer is tried again, and the song is counted
    // alive rather than unanswered.
    CheckLinks(window_, platform_);
    EXPECT_EQ(window_.RowMarkOf(0), RowMark::None);
    EXPECT_EQ(
        platform_.messages,
        std::vector<Text>{Joined({command_texts::kAlive, "1", command_texts::kSongsDead, "0",
                                  command_texts::kSongsNoAnswer, "0", command_texts::kSongsUnit})});
}

// As kavuro-list: a server too busy at first (Retry-After: 1) gets another try.
TEST_F(SongCommands, DownloadTriesABusySongAgain) {
    const std::jthread mend = test::BusyOnceThen(server_, "/live.mp3", Song(test::Mp3Song("live")));
    window_.SetRows({{"a-x", server_.Address("/live.mp3")}});
    platform_.folder = folder_.Path();
    DownloadAllSongs(window_, platform_, saves_);
    EXPECT_EQ(test::AudioOf(test::ReadWholeFile(listFolder_ / "001 a-x.mp3")),
              test::AudioOf(test::Mp3Song("live")));
    EXPECT_EQ(platform_.messages.at(0).substr(0, command_texts::kSavedSongs.size() + 1),
              ConcatTexts(command_texts::kSavedSongs, "1"));
}

// Retry-After: 60 puts the next try a minute away. cancelWhen waits for the busy head, plus 200
// ms, so the cancel lands inside that wait. Finishing in under 30 s with a single request shows
// the wait ended at once. The message starts with kStopped.
TEST_F(SongCommands, ACancelEndsTheWaitBeforeATryAtOnce) {
    test::ScriptedAnswer busy = test::Status(503, "busy");
    busy.fields = {"Retry-After: 60"};
    server_.SetAnswer("/live.mp3", busy);
    window_.SetRows({{"a-x", server_.Address("/live.mp3")}});
    platform_.folder = folder_.Path();
    // Cancelled once the busy answer is in: during the wait for the next try.
    platform_.cancelWhen = [this] {
        ASSERT_TRUE(server_.WaitForRepliedHeads(1, std::chrono::seconds(10)));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    };
    const auto start = std::chrono::steady_clock::now();
    DownloadAllSongs(window_, platform_, saves_);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    ASSERT_EQ(platform_.messages.size(), 1u);
    EXPECT_EQ(platform_.messages[0].rfind(Text(command_texts::kStopped), 0), 0u);
    EXPECT_EQ(server_.Requests().size(), 1u);
}

TEST_F(SongCommands, CancelledDownloadKeepsThePartToResume) {
    // The server sends the head and 1,000 body bytes, then stalls. The cancel after the head
    // leaves exactly those 1,000 bytes in the .part, and no playlist is written for a stopped
    // download.
    test::ScriptedAnswer stalling = Song(test::Mp3Song(std::string(100'000, 'm')));
    stalling.stallAfter = stalling.HeadSize() + 1'000;
    server_.SetAnswer("/live.mp3", stalling);
    window_.SetRows({{"a-x", server_.Address("/live.mp3")}});
    platform_.folder = folder_.Path();
    platform_.cancelWhen = [this] {
        ASSERT_TRUE(server_.WaitForRepliedHeads(1, std::chrono::seconds(10)));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    };
    DownloadAllSongs(window_, platform_, saves_);
    EXPECT_EQ(test::ReadWholeFile(listFolder_ / "001 a-x.part"),
              test::Mp3Song(std::string(100'000, 'm')).substr(0, 1'000));
    ASSERT_EQ(platform_.messages.size(), 1u);
    EXPECT_EQ(platform_.messages[0].rfind(Text(command_texts::kStopped), 0), 0u);
    EXPECT_FALSE(std::filesystem::exists(FileInFolder(listFolder_, "播放列表.m3u8")));
}

// The songs stay saved; the summary says the playlist is not.
TEST_F(SongCommands, APlaylistThatCannotBeWrittenIsInTheSummary) {
    window_.SetRows({{"a-x", server_.Address("/live.mp3")}});
    // A folder where the playlist file goes makes writing it fail. The summary then ends with
    // kSavedPlaylistFailed and kIsAFolder, while the song stays saved.
    std::filesystem::create_directories(FileInFolder(listFolder_, "播放列表.m3u8"));
    platform_.folder = folder_.Path();
    DownloadAllSongs(window_, platform_, saves_);
    EXPECT_EQ(test::AudioOf(test::ReadWholeFile(listFolder_ / "001 a-x.mp3")),
              test::AudioOf(test::Mp3Song("live")));
    EXPECT_EQ(platform_.messages,
              std::vector<Text>{
                  Summary({command_texts::kSavedSongs, "1", command_texts::kSongsSkipped, "0",
                           command_texts::kSongsDead, "0", command_texts::kSongsFailed, "0",
                           command_texts::kSongsUnit, command_texts::kSavedPlaylistFailed,
                           command_texts::kIsAFolder})});
}

// A record that cannot be written: the summary says so, and a second download makes no
// second copy of the song.
TEST_F(SongCommands, AnUnwritableRecordIsInTheSummaryAndMakesNoSecondCopy) {
    window_.SetRows({{"a-x", server_.Address("/live.mp3")}});
    // A folder in place of the record file keeps the record from being written. Both runs say one
    // song saved and name kRecordFailed. The second writes over the same name, with no "(2)" copy.
    std::filesystem::create_directories(listFolder_ / ".kavuro-downloads");
    platform_.folder = folder_.Path();
    DownloadAllSongs(window_, platform_, saves_);
    DownloadAllSongs(window_, platform_, saves_);
    ASSERT_EQ(platform_.messages.size(), 2u);
    for (const Text& message : platform_.messages) {
        EXPECT_EQ(message.rfind(ConcatTexts(command_texts::kSavedSongs, "1"), 0), 0u);
        EXPECT_NE(message.find(command_texts::kRecordFailed), Text::npos);
    }
    EXPECT_EQ(test::AudioOf(test::ReadWholeFile(listFolder_ / "001 a-x.mp3")),
              test::AudioOf(test::Mp3Song("live")));
    EXPECT_FALSE(std::filesystem::exists(listFolder_ / "001 a-x (2).mp3"));
}

// One download into a folder at a time: a folder another download holds is refused
// before any song is asked for, with why.
TEST_F(SongCommands, AFolderAnotherDownloadHoldsIsRefused) {
    std::filesystem::create_directory(listFolder_);
    // held claims listFolder_ for the rest of the test, its Open reporting no failure. The
    // download is refused with kFolderBusy before any progress dialog or request.
    DownloadFolder held;
    ASSERT_FALSE(held.Open(listFolder_));
    platform_.folder = folder_.Path();
    DownloadAllSongs(window_, platform_, saves_, quickRetries_);
    EXPECT_EQ(platform_.messages, std::vector<Text>{ConcatTexts(command_texts::kDownloadFailed,
                                                                command_texts::kFolderBusy)});
    EXPECT_TRUE(platform_.progressCaptions.empty());
    EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(SongCommands, TheNextFolderDialogOpensWhereTheLastDownloadWent) {
    window_.SetRows({{"a-x", server_.Address("/live.mp3")}});
    const std::filesystem::path music = folder_.Path() / "Music";
    const std::filesystem::path chosen = folder_.Path() / "chosen";
    std::filesystem::create_directory(music);
    std::filesystem::create_directory(chosen);
    // The first dialog starts in Music, the first user folder. A cancelled dialog keeps "chosen"
    // remembered for the third. Suggest for saves still gives Music, so downloads and saves
    // remember apart.
    platform_.folders = {music, folder_.Path()};
    platform_.folder = chosen;
    DownloadAllSongs(window_, platform_, saves_);
    platform_.folder.reset();  // cancelled: the folder chosen before stays remembered
    DownloadAllSongs(window_, platform_, saves_);
    DownloadAllSongs(window_, platform_, saves_);
    EXPECT_EQ(platform_.startFolders, (std::vector<std::filesystem::path>{music, chosen, chosen}));
    // The save's suggestion is its own.
    EXPECT_EQ(saves_.Suggest("", platform_.folders).folder, music);
}

// The list's number names its folder inside the one chosen, which is made when missing;
// the summary names that folder, and "打开文件夹" opens it.
TEST_F(SongCommands, EachListGoesIntoAFolderOfItsNumberThatTheSummaryOffersToOpen) {
    window_.SetRows({{"a-x", server_.Address("/live.mp3")}}, {{"", "", "12345"}},
                    ListSource{"12345", "closed", std::nullopt, ""});
    // Neither "新的" nor "音乐" exists yet. The download makes both and the list's QQ12345 folder
    // inside them, saves the song there, and the summary ends by naming that folder.
    const std::filesystem::path chosen = folder_.Path() / "新的" / "音乐";
    const std::filesystem::path listFolder = FileInFolder(chosen, "QQ12345-空间音乐");
    platform_.folder = chosen;
    platform_.openFolder = true;
    DownloadAllSongs(window_, platform_, saves_);
    EXPECT_EQ(test::AudioOf(test::ReadWholeFile(listFolder / "001 a-x.mp3")),
              test::AudioOf(test::Mp3Song("live")));
    ASSERT_EQ(platform_.messages.size(), 1u);
    const Text savedIn = ConcatTexts(command_texts::kSavedIn, Utf8ToGbk(PathUtf8(listFolder)));
    ASSERT_GE(platform_.messages[0].size(), savedIn.size());
    EXPECT_EQ(platform_.messages[0].substr(platform_.messages[0].size() - savedIn.size()), savedIn);
    EXPECT_EQ(platform_.openedFolders, std::vector<std::filesystem::path>{listFolder});
    // The next dialog opens where the user chose, not inside the list's folder.
    DownloadAllSongs(window_, platform_, saves_);
    EXPECT_EQ(platform_.startFolders.back(), chosen);

    // A folder that will not open says so.
    platform_.folderOpens = false;
    platform_.messages.clear();
    DownloadAllSongs(window_, platform_, saves_);
    ASSERT_EQ(platform_.messages.size(), 2u);
    EXPECT_EQ(platform_.messages[1], Text(command_texts::kOpenFolderFailed));
}

// A file where the list's folder would be: nothing is fetched, and the message says why.
TEST_F(SongCommands, AFileInTheListFoldersPlaceIsRefused) {
    // A file where the list's folder would go refuses the download before any progress or request.
    // The file keeps its bytes.
    std::ofstream(listFolder_) << "a file";
    platform_.folder = folder_.Path();
    DownloadAllSongs(window_, platform_, saves_);
    ASSERT_EQ(platform_.messages.size(), 1u);
    EXPECT_EQ(platform_.messages[0].rfind(Text(command_texts::kDownloadFailed), 0), 0u);
    EXPECT_TRUE(platform_.progressCaptions.empty());
    EXPECT_TRUE(server_.Requests().empty());
    EXPECT_EQ(test::ReadWholeFile(listFolder_), "a file");
}

TEST_F(SongCommands, NothingHappensWhenTheFolderDialogIsCancelled) {
    // platform_.folder is nullopt by default, so the folder dialog is cancelled and nothing
    // follows it.
    DownloadAllSongs(window_, platform_, saves_);
    EXPECT_EQ(platform_.dialogs, 1);
    EXPECT_TRUE(platform_.progressCaptions.empty());
    EXPECT_TRUE(platform_.messages.empty());
    EXPECT_TRUE(server_.Requests().empty());
}

// The rate is bytes over seconds, shown in 1024 units: 3 MiB over 30 s is 104,857.6 B/s, shown as
// 102 KB/s. The time left is shown as m:ss, so 120 s is 2:00, and only when it is given. With no
// seconds yet, the rate is 0 B/s.
TEST(DownloadProgressText, GivesSongsBytesRateAndTimeLeftOnceKnown) {
    EXPECT_EQ(DownloadProgressText({.songs = 10}),
              ConcatTexts(command_texts::kSongsLabel, "0/10  0 B  0 B/s"));
    EXPECT_EQ(DownloadProgressText(
                  {.songs = 10, .ended = 2, .bytes = 3u << 20, .seconds = 30, .secondsLeft = 120}),
              ConcatTexts(command_texts::kSongsLabel, "2/10  3.0 MB  102 KB/s  ",
                          command_texts::kTimeLeft, "2:00"));
}

}  // namespace
}  // namespace kavuro
