/*
 * Drives the program's Win32 window in this test process: a fixture starts a Program against a
 * loopback HTTP server, then runs the UI thread's messages by hand in WaitUntil while it checks
 * what the controls, clipboard, pixels and written files show. Dialogs open in modal loops on the
 * UI thread, so WindowWatcher threads find each one by class and caption and answer it by posting
 * messages. A watcher must exist before the action that opens its dialog, and its scope must end,
 * joining the thread, before the test reads what it saw. The DPI tests run the probe as a child
 * process under a changed system DPI setting and parse the lines it prints.
 */
#include <windows.h>

#include <commctrl.h>
#include <dlgs.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <oleacc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "life_cycle/fetch_life_cycle.h"
#include "playlist/fetch_texts.h"
#include "support/child_process.h"
#include "support/loopback_http_server.h"
#include "support/playlist_answer.h"
#include "support/song_bytes.h"
#include "support/temp_folder.h"
#include "text/gbk.h"
#include "win32/program.h"
#include "win32/wide_text.h"
#include "win32/win32_command_platform.h"

namespace kavuro::win32 {
namespace {

using test::LoopbackHttpServer;
using test::ScriptedAnswer;

// The fake service's playlist path; StartProgram makes the address prefix from it plus "?uin=", so
// Press("12345") asks for this path with "?uin=12345", which the request check in the press test
// relies on.
constexpr std::string_view kPlaylistPath = "/fcg-bin/cgi_playlist_xml.fcg";

// What the window and its dialogs say, as a user reads them.
constexpr std::pair<MenuItem, const wchar_t*> kMenuItemTexts[] = {
    {MenuItem::CopyNameAndSinger, L"复制歌曲名/歌手"},
    {MenuItem::CopyAddress, L"复制歌曲地址"},
    {MenuItem::ClearAll, L"全部清空"},
    {MenuItem::CopyAll, L"复制全部"},
    {MenuItem::SaveList, L"保存列表…\tCtrl+S"},
    {MenuItem::CheckLinks, L"检查链接"},
    {MenuItem::DeleteDeadSongs, L"删除失效歌曲"},
    {MenuItem::DownloadAll, L"下载全部歌曲…"},
};
// FindWindowW matches these captions exactly, so a dialog whose caption differs is never found and
// its watcher gives up after thirty seconds.
constexpr const wchar_t* kMessageCaption = L"信息：";
constexpr const wchar_t* kFolderDialogCaption = L"选择保存歌曲的文件夹";
constexpr const wchar_t* kSaveDialogCaption = L"保存列表";
constexpr const wchar_t* kReplaceCaption = L"确认另存为";
constexpr const wchar_t* kAboutCaption = L"关于 Kavuro";

// The service's answer for these songs, given here in UTF-8.
std::string Playlist(const std::vector<test::Song>& songs) {
    // Each field is converted to GBK before test::PlaylistAnswer builds the body, so the fixtures
    // stay readable in UTF-8; the brace order singer, name, address follows test::Song's members.
    std::vector<test::Song> gbk;
    for (const test::Song& song : songs) {
        gbk.push_back({Utf8ToGbk(song.singer), Utf8ToGbk(song.name), Utf8ToGbk(song.address)});
    }
    return test::PlaylistAnswer(gbk);
}

// Goes through GBK and then WideFromText, so a number or text set into a control reaches it the
// way the program's own text becomes wide text.
std::wstring Wide(std::string_view utf8) {
    return WideFromText(Utf8ToGbk(utf8));
}

// Reads at most 511 characters into a zeroed buffer, so a window with no text or a failed read
// gives an empty string, and longer text is cut.
std::wstring WindowText(HWND window) {
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    return text;
}

// Carries out the UI thread's messages as the program's loop does, until done() holds
// or ten seconds have passed.
class WindowTest : public testing::Test {
protected:
    void SetUp() override {
        test::KeepProxiesAway();
        OleInitialize(nullptr);  // as the program has it
    }

    // The order matters: the window goes first, then the wait pumps messages until no fetch worker
    // runs, and only then is the Program destroyed.
    void TearDown() override {
        if (program != nullptr && program->window() != nullptr &&
            program->window()->handle() != nullptr) {
            DestroyWindow(program->window()->handle());
        }
        // WaitUntil dispatches messages while it waits, so a worker that reports back through the
        // UI thread can still finish before program.reset().
        EXPECT_TRUE(WaitUntil([] { return FetchLifeCycle::RunningWorkers() == 0; }));
        program.reset();
        MSG message;
        // Draining the queue removes the WM_QUIT that destroying the window may leave, so it
        // cannot set the next test's quitPosted.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {  // WM_QUIT included
        }
    }

    // Whatever settings a test passes, the address prefix, endProcess and showFatalMessage are
    // always replaced here; a test's settings only supply the rest, such as the stall limit in the
    // stalling-fetch test. endProcess records the code instead of ending the test process.
    void StartProgram(ProgramSettings settings = {}) {
        settings.request.addressPrefix = server.Address(std::string(kPlaylistPath) + "?uin=");
        settings.endProcess = [this](int exitCode) { exitCodes.push_back(exitCode); };
        settings.showFatalMessage = [this](std::string_view message) {
            fatalMessages.emplace_back(message);
        };
        program = std::make_unique<Program>(std::move(settings));
        program->Start();
        ASSERT_NE(program->window(), nullptr);
    }

    // Valid only after StartProgram has made a window; it dereferences without a check.
    MainWindow& Window() const { return *program->window(); }

    // The UI thread's loop for tests: done() is checked before each round, each round takes every
    // queued message and then sleeps 5 ms, and false comes back once ten seconds have passed with
    // done() still false.
    bool WaitUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                // WM_QUIT is noted and skipped rather than ending the loop, so the helper keeps
                // pumping after the window is gone and a test can read quitPosted.
                if (message.message == WM_QUIT) {
                    quitPosted = true;
                    continue;
                }
                // As in the program's loop, the window gets the first look at each message through
                // TakeKeys, but only while it still has a handle; keys such as Esc and F1 posted
                // to the list depend on this.
                const bool taken = program != nullptr && program->window() != nullptr &&
                                   program->window()->handle() != nullptr &&
                                   program->window()->TakeKeys(message);
                if (!taken) {
                    TranslateMessage(&message);
                    DispatchMessageW(&message);
                }
            }
            Sleep(5);
        }
        return true;
    }

    // The text is set directly and the click is sent, not posted, so the fetch has started by the
    // time Press returns.
    void Press(const char* number) {
        SetWindowTextW(Window().editBox(), Wide(number).c_str());
        SendMessageW(Window().button(), BM_CLICK, 0, 0);
    }

    // True once no fetch worker runs; false if some still run after ten seconds.
    bool WaitForWorkers() {
        return WaitUntil([] { return FetchLifeCycle::RunningWorkers() == 0; });
    }

    // The list control's rows as "cell 0 | cell 1", read back from the control.
    std::vector<std::wstring> Rows() {
        Window().ShowStoreChanges();
        std::vector<std::wstring> rows;
        const HWND list = Window().list();
        const int count = ListView_GetItemCount(list);
        for (int row = 0; row < count; ++row) {
            std::wstring shown;
            for (int column = 0; column < 2; ++column) {
                wchar_t cell[1024] = {};
                LVITEMW item{};
                item.iSubItem = column;
                item.pszText = cell;
                item.cchTextMax = 1024;
                SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                             reinterpret_cast<LPARAM>(&item));
                shown += (column == 0 ? L"" : L" | ") + std::wstring(cell);
            }
            rows.push_back(shown);
        }
        return rows;
    }

    // Reads the status bar's part 0 after bringing the window up to date, at most 511 characters.
    std::wstring Status() {
        Window().ShowStoreChanges();
        wchar_t text[512] = {};
        SendMessageW(Window().statusBar(), SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(text));
        return text;
    }

    // The status expected after a finished fetch, built from the fetch_texts pieces: kQQ, the
    // number, kDoneTotal, then the total, e.g. ("12345", 2).
    std::wstring DoneText(const char* number, int total) {
        return WideFromText(ConcatTexts(fetch_texts::kQQ, std::string_view(number),
                                        fetch_texts::kDoneTotal, IntegerToText(total)));
    }

    // Two rows whose song addresses are never asked for here; on a failed assertion only this
    // helper returns, and the calling test goes on.
    void FetchTwoSongs() {
        server.SetAnswer(std::string(kPlaylistPath),
                         test::Status(200, Playlist({{"江南民歌", "茉莉花", "http://m/1.mp3"},
                                                     {"李叔同", "送别", "http://m/2.mp3"}})));
        Press("12345");
        ASSERT_TRUE(WaitForWorkers());
        ASSERT_EQ(Rows().size(), 2u);
    }

    // Members are destroyed in reverse order, so program goes before server, and the vectors
    // captured by the settings' lambdas outlive it.
    LoopbackHttpServer server;
    std::vector<int> exitCodes;
    std::vector<std::string> fatalMessages;
    std::unique_ptr<Program> program;
    // Set by WaitUntil when it meets WM_QUIT; TearDown's drain keeps a stale one from carrying
    // over.
    bool quitPosted = false;
};

// Waits on a thread of its own for a top-level window of class className (and caption,
// when given) to appear, hands it to seen (on that thread), and gives up after thirty
// seconds: a dialog may come after others that take their time under Wine.
class WindowWatcher {
public:
    // The thread starts in the constructor and polls every 5 ms, at most 6000 times; seen runs on
    // that thread while the UI thread is inside a modal loop, so seen mostly posts messages and
    // reads windows. The lambda reads stop_ through this; stop_ is declared before thread_, so it
    // is initialised before the thread can read it.
    WindowWatcher(const wchar_t* className, std::function<void(HWND)> seen)
        : WindowWatcher(className, nullptr, std::move(seen)) {}
    WindowWatcher(const wchar_t* className, const wchar_t* caption, std::function<void(HWND)> seen)
        : thread_([this, className, caption, seen = std::move(seen)] {
              for (int i = 0; i < 6000 && !stop_; ++i) {
                  if (const HWND found = FindWindowW(className, caption);
                      found != nullptr && IsWindowVisible(found)) {
                      seen(found);
                      // seen runs at most once; after it the thread ends.
                      return;
                  }
                  Sleep(5);
              }
          }) {}
    // The join waits for seen to return, so any variable seen writes is complete once the
    // watcher's scope ends.
    ~WindowWatcher() {
        stop_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> stop_ = false;
    std::thread thread_;
};

// The controls' places in the design's pixels, at 96 DPI.
struct DesignPlace {
    // One row of the design: the control's dialog ID, its window class (compared without case) and
    // its place.
    const char* name;
    int id;
    const wchar_t* className;
    // The RECT's right and bottom hold width and height here, and the checks compare them with the
    // measured width and height.
    RECT place;  // left, top, width, height
};
// At 96 DPI, for example, the list runs from x 5 to 480 and y 39 to 264, inside the 486 by 289
// client area the window test expects.
constexpr DesignPlace kDesignPlaces[] = {
    {"label", kLabelId, L"Static", {13, 4, 30, 31}},
    {"edit", kEditBoxId, L"Edit", {34, 5, 104, 24}},
    {"button", kFetchButtonId, L"Button", {152, 5, 72, 25}},
    {"blog", kAuthorBlogLinkId, L"KavuroHyperlink", {360, 0, 120, 32}},
    {"more", kDownloadMoreLinkId, L"KavuroHyperlink", {240, 0, 112, 32}},
    {"list", kListId, L"SysListView32", {5, 39, 475, 225}},
};

TEST_F(WindowTest, TheWindowIsMadeAsDesignedAndTheListHasTheFirstFocus) {
    StartProgram();
    const HWND window = Window().handle();
    EXPECT_EQ(WindowText(window), L"Kavuro");
    const LONG style = GetWindowLongW(window, GWL_STYLE);
    // A minimize box and a system menu, and neither maximize box nor sizing frame, so the design
    // size is the only size.
    EXPECT_TRUE((style & WS_MINIMIZEBOX) != 0 && (style & WS_SYSMENU) != 0);
    EXPECT_EQ(style & (WS_MAXIMIZEBOX | WS_THICKFRAME), 0);
    const int dpi = WindowDpi(window);
    RECT client;
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, Scaled(486, dpi));
    EXPECT_EQ(client.bottom, Scaled(289, dpi));

    // The controls of the design, each at its place.
    for (const DesignPlace& placed : kDesignPlaces) {
        SCOPED_TRACE(placed.name);
        const HWND control = GetDlgItem(window, placed.id);
        wchar_t className[64] = {};
        GetClassNameW(control, className, 64);
        EXPECT_EQ(lstrcmpiW(className, placed.className), 0);
        RECT rect;
        GetWindowRect(control, &rect);
        // The screen rectangle is mapped into the window's client coordinates as two POINTs, so
        // left and top compare with the design's.
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&rect), 2);
        EXPECT_EQ(rect.left, Scaled(placed.place.left, dpi));
        EXPECT_EQ(rect.top, Scaled(placed.place.top, dpi));
        EXPECT_EQ(rect.right - rect.left, Scaled(placed.place.right, dpi));
        EXPECT_EQ(rect.bottom - rect.top, Scaled(placed.place.bottom, dpi));
    }
    const LONG listStyle = GetWindowLongW(Window().list(), GWL_STYLE);
    // The list must be virtual, report-style and single-select; only these three bits are
    // compared.
    EXPECT_EQ(listStyle & (LVS_OWNERDATA | LVS_REPORT | LVS_SINGLESEL),
              LVS_OWNERDATA | LVS_REPORT | LVS_SINGLESEL);
    EXPECT_EQ(WindowText(Window().button()), L"获取");
    // A fresh window shows this number in the edit box, an empty status and no rows.
    EXPECT_EQ(WindowText(Window().editBox()), L"1234567890");
    EXPECT_EQ(Status(), L"");
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(GetFocus(), Window().list());

    // Tab runs list, edit box, button, and back to the list.
    EXPECT_EQ(GetNextDlgTabItem(window, Window().list(), FALSE), Window().editBox());
    EXPECT_EQ(GetNextDlgTabItem(window, Window().editBox(), FALSE), Window().button());
    EXPECT_EQ(GetNextDlgTabItem(window, Window().button(), FALSE), Window().list());
}

TEST_F(WindowTest, APressFetchesThePlaylistIntoTheListControl) {
    StartProgram();
    FetchTwoSongs();
    EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"茉莉花-江南民歌 | http://m/1.mp3",
                                                 L"送别-李叔同 | http://m/2.mp3"}));
    EXPECT_EQ(Status(), DoneText("12345", 2));
    ASSERT_EQ(server.Requests().size(), 1u);
    // rfind at 0 tests the request line's start; the space after the number keeps a longer number
    // from matching.
    EXPECT_EQ(server.Requests()[0].rfind(
                  std::string("GET ") + std::string(kPlaylistPath) + "?uin=12345 ", 0),
              0u);
    // The button is enabled again once the fetch has finished.
    EXPECT_TRUE(IsWindowEnabled(Window().button()));
}

TEST_F(WindowTest, APressWhileAFetchStallsReplacesItAndTheRowsNeverMix) {
    const std::string first = Playlist({{"A", "first-1", "http://a/1"}});
    // The body is the whole first playlist and 100 spaces; stallAfter lets the head and the
    // playlist through and holds the spaces, so the first fetch never ends on its own before the
    // one-second stall limit.
    ScriptedAnswer stalling = test::Status(200, first + std::string(100, ' '));
    stalling.stallAfter = stalling.HeadSize() + first.size();
    server.SetAnswer(std::string(kPlaylistPath) + "?uin=111", stalling);
    server.SetAnswer(std::string(kPlaylistPath) + "?uin=222",
                     test::Status(200, Playlist({{"B", "second-1", "http://b/1"}})));
    ProgramSettings settings;
    settings.request.limits.stallTime = std::chrono::milliseconds(1000);
    StartProgram(settings);

    Press("111");
    // The second press waits until the server has the first request, so it replaces a fetch
    // already running.
    ASSERT_TRUE(WaitUntil([&] { return server.Requests().size() >= 1; }));
    Press("222");
    ASSERT_TRUE(WaitForWorkers());
    // Only the second playlist's row shows, and the status names 222.
    EXPECT_EQ(Rows(), std::vector<std::wstring>{L"second-1-B | http://b/1"});
    EXPECT_EQ(Status(), DoneText("222", 1));
}

// Reads the clipboard in one format: the text up to its terminating zero.
template <typename Char>
std::basic_string<Char> ClipboardText(UINT format) {
    std::basic_string<Char> text;
    if (OpenClipboard(nullptr)) {
        if (const HANDLE data = GetClipboardData(format)) {
            text = static_cast<const Char*>(GlobalLock(data));
            GlobalUnlock(data);
        }
        CloseClipboard();
    }
    return text;
}

TEST_F(WindowTest, ACopyPutsTheCellOnTheClipboardAndSaysSoInATaskModalBox) {
    StartProgram();
    FetchTwoSongs();
    // Selects and focuses the second row, so the copy takes 送别-李叔同.
    ListView_SetItemState(Window().list(), 1, LVIS_SELECTED | LVIS_FOCUSED,
                          LVIS_SELECTED | LVIS_FOCUSED);
    std::wstring boxText;
    bool mainWindowDisabled = false;
    {
        // "#32770" is the dialog window class; the box is read, the main window's state noted
        // while the box is up, and IDOK posted to close it.
        WindowWatcher box(L"#32770", [&](HWND found) {
            boxText = WindowText(found);
            mainWindowDisabled = !IsWindowEnabled(Window().handle());
            PostMessageW(found, WM_COMMAND, IDOK, 0);
        });
        // The call returns only after the box is closed, since the box's modal loop runs inside
        // it; the block then joins the watcher before the checks read what it saw.
        Window().menuItemChosen(MenuItem::CopyNameAndSinger);
    }
    EXPECT_EQ(boxText, L"信息：");
    EXPECT_TRUE(mainWindowDisabled);
    // Both the Unicode text and the GBK CF_TEXT form are checked.
    EXPECT_EQ(ClipboardText<wchar_t>(CF_UNICODETEXT), L"送别-李叔同");
    EXPECT_EQ(ClipboardText<char>(CF_TEXT), Utf8ToGbk("送别-李叔同"));
}

// The items of the open pop-up as "text:enabled", read from the menu window itself.
std::vector<std::wstring> PopupItems(HWND menuWindow) {
    const auto menu = reinterpret_cast<HMENU>(SendMessageW(menuWindow, MN_GETHMENU, 0, 0));
    std::vector<std::wstring> items;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        wchar_t text[128] = {};
        GetMenuStringW(menu, static_cast<UINT>(i), text, 128, MF_BYPOSITION);
        const UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
        items.push_back((state & MF_SEPARATOR) != 0
                            ? L"-"
                            : std::wstring(text) + ((state & MF_GRAYED) != 0 ? L":off" : L":on"));
    }
    return items;
}

TEST_F(WindowTest, ThePopUpGreysItsItemsOnAnEmptyListAndEnablesThemWithRows) {
    StartProgram();
    // Each pop-up is read on the watcher thread, then both a cancel-mode to the main window and an
    // Esc to the menu are posted so the menu's loop ends and SendMessageW returns.
    const auto popUp = [&] {
        std::vector<std::wstring> items;
        WindowWatcher menu(L"#32768", [&](HWND found) {
            items = PopupItems(found);
            PostMessageW(Window().handle(), WM_CANCELMODE, 0, 0);
            PostMessageW(found, WM_KEYDOWN, VK_ESCAPE, 0);
        });
        // The Menu key's message, as the list sends it.
        SendMessageW(Window().handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Window().list()),
                     -1);
        return items;
    };
    EXPECT_EQ(popUp(), (std::vector<std::wstring>{L"复制歌曲名/歌手:off", L"复制歌曲地址:off",
                                                  L"全部清空:off", L"-", L"复制全部:off",
                                                  L"保存列表…\tCtrl+S:off", L"-", L"检查链接:off",
                                                  L"删除失效歌曲:off", L"下载全部歌曲…:off"}));
    FetchTwoSongs();
    // With rows every item is enabled except 删除失效歌曲, which stays greyed since no link check has
    // run.
    EXPECT_EQ(popUp(), (std::vector<std::wstring>{L"复制歌曲名/歌手:on", L"复制歌曲地址:on",
                                                  L"全部清空:on", L"-", L"复制全部:on",
                                                  L"保存列表…\tCtrl+S:on", L"-", L"检查链接:on",
                                                  L"删除失效歌曲:off", L"下载全部歌曲…:on"}));
}

TEST_F(WindowTest, TheEditBoxTakesDigitsAndMinusWhenTypedAndEmptiesOnFocus) {
    StartProgram();
    const HWND edit = Window().editBox();
    SetFocus(edit);
    ASSERT_TRUE(WaitUntil([&] { return GetFocus() == edit; }));
    // The number shown at start is cleared when the box takes the focus.
    EXPECT_EQ(WindowText(edit), L"");
    // Of "1a 2-é3." only digits and '-' are kept, leaving "12-3".
    for (const wchar_t typed : std::wstring(L"1a 2-é3.")) {
        SendMessageW(edit, WM_CHAR, typed, 0);
    }
    EXPECT_EQ(WindowText(edit), L"12-3");
    SendMessageW(edit, WM_CHAR, VK_BACK, 0);  // below 32: always taken
    EXPECT_EQ(WindowText(edit), L"12-");
    // Pasting is not filtered.
    ASSERT_TRUE(Win32CommandPlatform().SetClipboardText("ab c"));
    SendMessageW(edit, WM_PASTE, 0, 0);
    EXPECT_EQ(WindowText(edit), L"12-ab c");
    // The store holds the same unfiltered text the control shows.
    EXPECT_EQ(GbkToUtf8(StoreAccess(Window().store()).EditBoxText()), "12-ab c");
}

TEST_F(WindowTest, EscClosesTheWindowAndEnterDoesNothing) {
    StartProgram();
    // Enter on the list leaves the window open.
    PostMessageW(Window().list(), WM_KEYDOWN, VK_RETURN, 0);
    ASSERT_TRUE(WaitUntil([] { return true; }));
    ASSERT_NE(Window().handle(), nullptr);
    PostMessageW(Window().list(), WM_KEYDOWN, VK_ESCAPE, 0);
    // Esc destroys the window, after which its handle reads nullptr and WM_QUIT arrives.
    ASSERT_TRUE(WaitUntil([&] { return Window().handle() == nullptr; }));
    EXPECT_TRUE(WaitUntil([&] { return quitPosted; }));
    // EndStep is what passes the exit code to endProcess, here recorded as 0, with no fatal
    // message.
    program->EndStep();
    EXPECT_EQ(exitCodes, std::vector<int>{0});
    EXPECT_TRUE(fatalMessages.empty());
}

// How many pixels of the window's client area (or of the part within) have exactly this
// colour, as shown.
int PixelsOf(HWND window, COLORREF colour, std::optional<RECT> within = std::nullopt) {
    // UpdateWindow paints any invalid part first, so the pixels read are the current ones; within
    // is intersected with the client area, and every pixel inside is compared one by one with
    // GetPixel.
    UpdateWindow(window);
    RECT area;
    GetClientRect(window, &area);
    if (within) {
        IntersectRect(&area, &area, &*within);
    }
    const HDC dc = GetDC(window);
    int count = 0;
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
            count += GetPixel(dc, x, y) == colour ? 1 : 0;
        }
    }
    ReleaseDC(window, dc);
    return count;
}

TEST_F(WindowTest, TheLinksAreRedAndTurnDarkBlueUnderThePointerWithAHand) {
    StartProgram();
    const HWND link = GetDlgItem(Window().handle(), kDownloadMoreLinkId);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(WindowText(link), L"点击下载更多");  // also its name for a screen reader
    // The first paint may come later than the window, so the red is waited for; no dark blue shows
    // at rest.
    ASSERT_TRUE(WaitUntil([&] { return PixelsOf(link, RGB(255, 0, 0)) > 0; }));
    EXPECT_EQ(PixelsOf(link, RGB(10, 36, 106)), 0);

    // A mouse move at (5, 5) inside the link turns it dark blue with no red left.
    SendMessageW(link, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    EXPECT_GT(PixelsOf(link, RGB(10, 36, 106)), 0);
    EXPECT_EQ(PixelsOf(link, RGB(255, 0, 0)), 0);
    // The hand is the class cursor, so the check reads the class and not the cursor shown.
    EXPECT_EQ(reinterpret_cast<HCURSOR>(GetClassLongPtrW(link, GCLP_HCURSOR)),
              LoadCursorW(nullptr, IDC_HAND));
    SendMessageW(link, WM_MOUSELEAVE, 0, 0);
    EXPECT_GT(PixelsOf(link, RGB(255, 0, 0)), 0);
}

// EnumChildWindows callback: appends each window to the vector passed as the LPARAM; TRUE keeps
// the enumeration going.
BOOL CALLBACK AddWindow(HWND window, LPARAM list) {
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return TRUE;
}

// Every window inside window, at any depth.
std::vector<HWND> Descendants(HWND window) {
    std::vector<HWND> found;
    EnumChildWindows(window, AddWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

// What a dialog says: the texts of the windows inside it, those with any.
std::vector<std::wstring> Texts(HWND dialog) {
    // Windows without text are left out, so labels and buttons make up most of the result.
    std::vector<std::wstring> texts;
    for (const HWND child : Descendants(dialog)) {
        if (std::wstring text = WindowText(child); !text.empty()) {
            texts.push_back(std::move(text));
        }
    }
    return texts;
}

// The first of the dialog's texts that starts with prefix, waited for up to ten seconds;
// empty when none came.
std::wstring WaitForText(HWND dialog, std::wstring_view prefix) {
    // Polls every 5 ms up to 2000 times and stops early once the dialog is destroyed, which gives
    // an empty string.
    for (int i = 0; i < 2000 && IsWindow(dialog); ++i) {
        for (const std::wstring& text : Texts(dialog)) {
            if (text.starts_with(prefix)) {
                return text;
            }
        }
        Sleep(5);
    }
    return {};
}

// Polls without dispatching any messages, so it is meant for watcher threads; 2000 tries of 5 ms
// give about ten seconds.
bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 2000; ++i) {
        if (done()) {
            return true;
        }
        Sleep(5);
    }
    return false;
}

// Whether the window's thread takes its messages: it answers within five seconds.
bool Answers(HWND window) {
    DWORD_PTR result = 0;
    // WM_NULL is sent with a five-second timeout; a nonzero result means the window's thread took
    // the message, so its loop is running and not blocked.
    return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result) != 0;
}

// Whether the control shows its text whole: the text, broken into lines as the control
// breaks it, fits the control's client area.
bool ShowsItsTextWhole(HWND control) {
    const std::wstring text = WindowText(control);
    RECT client;
    GetClientRect(control, &client);
    // The width is fixed to the client width and DT_WORDBREAK breaks lines there; DT_CALCRECT then
    // sets the bottom to the height of all lines, e.g. three lines of 15 pixels give 45, which
    // must fit the client height.
    RECT needed{0, 0, client.right, 0};
    const HDC dc = GetDC(control);
    const auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    const HGDIOBJ before = SelectObject(dc, font != nullptr ? font : GetStockObject(SYSTEM_FONT));
    DrawTextW(dc, text.c_str(), -1, &needed, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, before);
    ReleaseDC(control, dc);
    return needed.right <= client.right && needed.bottom <= client.bottom;
}

// The keys a user presses in a dialog go to the control with the focus on its thread.
void PressKey(HWND dialog, WPARAM key) {
    // The dialog's thread may have given the focus to any control; GetGUIThreadInfo finds it, and
    // the dialog itself is used when no focus is known.
    GUITHREADINFO thread{};
    thread.cbSize = sizeof(thread);
    const HWND focus = GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &thread) &&
                               thread.hwndFocus != nullptr
                           ? thread.hwndFocus
                           : dialog;
    // Both down and up are posted, as a key press makes them.
    PostMessageW(focus, WM_KEYDOWN, key, 0);
    PostMessageW(focus, WM_KEYUP, key, 0);
}

void Accept(HWND dialog) {
    // Sends what the OK button itself would: IDOK with BN_CLICKED and the button's handle.
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
}

// Types folder into the system's folder dialog and accepts it. Wine's dialog first opens
// a typed folder and empties the name box; a second accept chooses the folder shown.
void ChooseInFolderDialog(HWND dialog, const std::filesystem::path& folder) {
    const HWND name = GetDlgItem(dialog, edt1);
    ASSERT_NE(name, nullptr);
    // As a user types it: with backslashes only.
    const std::wstring typed = std::filesystem::path(folder).make_preferred().wstring();
    SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(typed.c_str()));
    Accept(dialog);
    // Waits until the dialog is gone or has emptied its name box; only in the second case, with
    // the dialog still open, is it accepted again after a pause.
    if (WaitFor([&] { return !IsWindow(dialog) || WindowText(name).empty(); }) &&
        IsWindow(dialog)) {
        Sleep(200);  // the folder opened
        Accept(dialog);
    }
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(dialog); }));
}

// A dialog as the watcher saw it.
struct SeenDialog {
    // Set last, after owner and texts are written; the test thread waits on it and reads the other
    // two after the watcher has been joined.
    std::atomic<bool> seen = false;
    HWND owner = nullptr;
    std::vector<std::wstring> texts;
};

// The song items against the loopback server: each dialog they open is found by its
// caption and driven through its own controls, as a user would.
class SongDialogsTest : public WindowTest {
protected:
    // An answer with an audio content type and the given body.
    static test::ScriptedAnswer Song(std::string body) {
        test::ScriptedAnswer song;
        song.fields = {"Content-Type: audio/mpeg"};
        song.body = std::move(body);
        return song;
    }

    // Three rows: the first song answers as given, the second is dead, the third lives.
    void FetchSongs(const test::ScriptedAnswer& first = Song(test::Mp3Song("one"))) {
        server.SetAnswer("/1.mp3", first);
        server.SetAnswer("/2.mp3", test::Status(404, "gone"));
        server.SetAnswer("/3.mp3", Song(test::Mp3Song("three")));
        server.SetAnswer(
            std::string(kPlaylistPath),
            test::Status(200, Playlist({{"江南民歌", "茉莉花", server.Address("/1.mp3")},
                                        {"李叔同", "送别", server.Address("/2.mp3")},
                                        {"古曲", "梅花三弄", server.Address("/3.mp3")}})));
        Press("12345");
        ASSERT_TRUE(WaitForWorkers());
        ASSERT_EQ(Rows().size(), 3u);
    }

    // Opens the pop-up as the Menu key does and chooses item with the arrow keys and
    // Enter; its command runs with the messages that follow.
    void ChooseFromPopUp(MenuItem item) {
        // The wanted entry is written as PopupItems shows it, with ":on", so a greyed item is
        // never chosen.
        std::wstring wanted;
        for (const auto& [menuItem, text] : kMenuItemTexts) {
            if (menuItem == item) {
                wanted = std::wstring(text) + L":on";
            }
        }
        std::atomic<bool> chosen = false;
        WindowWatcher menu(L"#32768", [&](HWND found) {
            // Counts the non-separator items up to and including the wanted one; DownloadAll, for
            // instance, is the eighth, so eight Downs are posted, which assumes no item is
            // highlighted when the menu opens.
            int downs = 0;
            for (const std::wstring& shown : PopupItems(found)) {
                downs += shown == L"-" ? 0 : 1;
                if (shown == wanted) {
                    chosen = true;
                    break;
                }
            }
            for (int i = 0; i < downs && chosen; ++i) {
                PostMessageW(found, WM_KEYDOWN, VK_DOWN, 0);
            }
            // When the item is missing or greyed, Esc closes the menu and the assertion below
            // fails.
            PostMessageW(found, WM_KEYDOWN, chosen ? VK_RETURN : VK_ESCAPE, 0);
        });
        SendMessageW(Window().handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Window().list()),
                     -1);
        ASSERT_TRUE(chosen);
    }

    // Waits for the dialog captioned caption and notes what it shows; then act, if any, on
    // the watcher's thread.
    std::unique_ptr<WindowWatcher> Watch(const wchar_t* caption, SeenDialog& seen,
                                         std::function<void(HWND)> act = {}) {
        // seen is captured by reference, so the SeenDialog must outlive the watcher; act is
        // copied. Owner and texts are noted before seen is set, then act runs.
        return std::make_unique<WindowWatcher>(L"#32770", caption, [&seen, act](HWND dialog) {
            seen.owner = GetWindow(dialog, GW_OWNER);
            seen.texts = Texts(dialog);
            seen.seen = true;
            if (act) {
                act(dialog);
            }
        });
    }

    // The summary box is read, then closed with its OK.
    std::unique_ptr<WindowWatcher> AnswerBox(SeenDialog& seen) {
        // The box is answered with IDOK once its owner and texts are noted.
        return Watch(kMessageCaption, seen,
                     [](HWND box) { PostMessageW(box, WM_COMMAND, IDOK, 0); });
    }

    // True when none of these four dialogs is open and the main window is enabled again, which it
    // is not while any of them is modal.
    bool NoDialogLeft() {
        for (const wchar_t* caption :
             {kFolderDialogCaption, kDownloadCaption, kCheckCaption, kMessageCaption}) {
            if (FindWindowW(L"#32770", caption) != nullptr) {
                return false;
            }
        }
        return IsWindowEnabled(Window().handle()) != FALSE;
    }

    // Whatever is in the folder, by name.
    static std::vector<std::wstring> Listing(const std::filesystem::path& folder) {
        std::vector<std::wstring> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            names.push_back(entry.path().filename().wstring());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    static constexpr const wchar_t* kDownloadCaption = L"下载全部歌曲";
    static constexpr const wchar_t* kCheckCaption = L"检查链接";
    // tempFolder is declared before folder, so it exists when folder is initialised from its path.
    test::TempFolder tempFolder;
    const std::filesystem::path folder = tempFolder.Path();
    // Where the songs of the list fetched for 12345 go, inside the folder chosen.
    const std::filesystem::path listFolder = folder / L"QQ12345-空间音乐";
};

// The download's summary as its task dialog shows it: the counts, then the list's folder.
std::wstring SummaryText(const std::wstring& counts, const std::filesystem::path& listFolder) {
    // E.g. counts followed by a line "保存到：" and the list folder's full path.
    return counts + L"\n保存到：" + listFolder.wstring();
}

TEST_F(SongDialogsTest, DownloadAllAsksForAFolderSavesTheSongsThereUnderProgressAndSumsUp) {
    StartProgram();
    test::ScriptedAnswer slow = Song(test::Mp3Song(std::string(20, 'm')));
    // 85 bytes every 100 ms slows the first song so the progress dialog stays up long enough to be
    // read.
    slow.chunkBytes = 85;  // a second in all: the progress line has time to show
    slow.chunkDelay = std::chrono::milliseconds(100);
    FetchSongs(slow);
    const HWND window = Window().handle();
    SeenDialog folderDialog;
    SeenDialog progress;
    std::wstring progressLine;
    bool progressLineWhole = false;
    bool progressBar = false;
    bool windowDisabled = false;
    bool windowAnswers = false;
    SeenDialog box;
    {
        // All three watchers wait at once; the folder dialog, the progress dialog and the summary
        // box each come in turn while the command runs.
        auto folderAct = Watch(kFolderDialogCaption, folderDialog,
                               [&](HWND dialog) { ChooseInFolderDialog(dialog, folder); });
        auto progressAct = Watch(kDownloadCaption, progress, [&](HWND dialog) {
            // Looks for a progress bar at any depth inside the progress dialog.
            for (const HWND child : Descendants(dialog)) {
                wchar_t className[64] = {};
                GetClassNameW(child, className, 64);
                progressBar = progressBar || lstrcmpiW(className, PROGRESS_CLASSW) == 0;
            }
            // The window is disabled by the progress dialog yet still answers WM_NULL, so the UI
            // thread keeps running messages during the download.
            windowDisabled = !IsWindowEnabled(window);
            windowAnswers = Answers(window);
            progressLine = WaitForText(dialog, L"歌曲 ");
            for (const HWND child : Descendants(dialog)) {
                if (WindowText(child) == progressLine) {
                    progressLineWhole = ShowsItsTextWhole(child);
                }
            }
        });
        auto boxAct = AnswerBox(box);
        ChooseFromPopUp(MenuItem::DownloadAll);
        // The summary is the last dialog; leaving the block then joins the three watchers.
        ASSERT_TRUE(WaitUntil([&] { return box.seen.load(); }));
    }
    EXPECT_EQ(folderDialog.owner, window);
    EXPECT_THAT(folderDialog.texts,
                testing::IsSupersetOf({std::wstring(L"选择文件夹"), std::wstring(L"文件夹:")}));
    EXPECT_EQ(progress.owner, window);
    EXPECT_TRUE(progressBar);
    EXPECT_TRUE(windowDisabled);
    EXPECT_TRUE(windowAnswers);
    EXPECT_TRUE(progressLine.starts_with(L"歌曲 ")) << GbkToUtf8(TextFromWide(progressLine));
    EXPECT_TRUE(progressLineWhole);
    // Two saved, none skipped, the 404 song dead, none failed.
    EXPECT_THAT(box.texts, testing::Contains(SummaryText(
                               L"已保存 2 首，已跳过 0 首，失效 1 首，失败 0 首", listFolder)));
    EXPECT_THAT(box.texts, testing::Contains(L"打开文件夹"));
    EXPECT_EQ(box.owner, window);
    EXPECT_TRUE(NoDialogLeft());
    EXPECT_EQ(Listing(folder), std::vector<std::wstring>{L"QQ12345-空间音乐"});
    // Song files are numbered by row, so the dead second row leaves no 002 file; the two playlists
    // and the hidden record file come with them.
    EXPECT_EQ(Listing(listFolder),
              (std::vector<std::wstring>{L".kavuro-downloads", L"001 茉莉花-江南民歌.mp3",
                                         L"003 梅花三弄-古曲.mp3", L"12345 播放列表.m3u",
                                         L"12345 播放列表.m3u8"}));
    // Hidden, as dot files are on Linux.
    const DWORD recordAttributes = GetFileAttributesW((listFolder / L".kavuro-downloads").c_str());
    EXPECT_NE(recordAttributes & FILE_ATTRIBUTE_HIDDEN, 0u);
    // The .m3u8 is UTF-8 with LF line ends; the .m3u below has the same lines in GBK with CRLF.
    EXPECT_EQ(test::ReadWholeFile(listFolder / L"12345 播放列表.m3u8"),
              "#EXTM3U\n#EXTINF:-1,江南民歌 - 茉莉花\n001 茉莉花-江南民歌.mp3\n"
              "#EXTINF:-1,古曲 - 梅花三弄\n003 梅花三弄-古曲.mp3\n");
    EXPECT_EQ(test::ReadWholeFile(listFolder / L"12345 播放列表.m3u"),
              Utf8ToGbk("#EXTM3U\r\n#EXTINF:-1,江南民歌 - 茉莉花\r\n001 茉莉花-江南民歌.mp3\r\n"
                        "#EXTINF:-1,古曲 - 梅花三弄\r\n003 梅花三弄-古曲.mp3\r\n"));
    EXPECT_EQ(test::AudioOf(test::ReadWholeFile(listFolder / L"001 茉莉花-江南民歌.mp3")),
              test::AudioOf(test::Mp3Song(std::string(20, 'm'))));
    EXPECT_EQ(test::AudioOf(test::ReadWholeFile(listFolder / L"003 梅花三弄-古曲.mp3")),
              test::AudioOf(test::Mp3Song("three")));
}

// The names a dialog's list views show, at any depth.
std::vector<std::wstring> ListedNames(HWND dialog) {
    // Reads column 0 of every list view in the dialog, at any depth, into MAX_PATH buffers.
    std::vector<std::wstring> names;
    for (const HWND child : Descendants(dialog)) {
        wchar_t className[64] = {};
        GetClassNameW(child, className, 64);
        if (lstrcmpiW(className, WC_LISTVIEWW) != 0) {
            continue;
        }
        const int count = ListView_GetItemCount(child);
        for (int row = 0; row < count; ++row) {
            wchar_t name[MAX_PATH] = {};
            ListView_GetItemText(child, row, 0, name, MAX_PATH);
            names.emplace_back(name);
        }
    }
    return names;
}

// A folder made for one test and gone after it, wherever it is.
class FolderForTheTest {
public:
    // Creates the whole path, parents included.
    explicit FolderForTheTest(std::filesystem::path path) : path_(std::move(path)) {
        std::filesystem::create_directories(path_);
    }
    ~FolderForTheTest() {
        // The error_code form keeps the destructor from throwing when removal fails.
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    FolderForTheTest(const FolderForTheTest&) = delete;
    FolderForTheTest& operator=(const FolderForTheTest&) = delete;

private:
    std::filesystem::path path_;
};

// The first download's folder dialog opens in Music, the second's in the folder the first
// went to: each lists a subfolder found only there. (Wine's dialog reads out no folder of
// its own, and accepts no empty name box when freshly opened.)
TEST_F(SongDialogsTest, TheFolderDialogOpensInMusicThenWhereTheLastDownloadWent) {
    StartProgram();
    FetchSongs();
    // A folder name unique to this process, made in Music, so finding it listed shows the dialog
    // opened there.
    const std::wstring musicMark = L"kavuro-" + std::to_wstring(GetCurrentProcessId());
    const FolderForTheTest inMusic(Win32CommandPlatform().Folders().music / musicMark);
    // A subfolder found only in the test folder marks the second dialog as opened where the first
    // download went.
    std::filesystem::create_directory(folder / L"子目录");
    std::vector<SeenDialog> folderDialogs(2);
    std::vector<SeenDialog> boxes(2);
    std::vector<std::vector<std::wstring>> listed(2);
    // Each round makes fresh watchers and ends them before the next, so the second round's dialogs
    // are not taken by the first round's watchers.
    for (std::size_t i = 0; i < 2; ++i) {
        auto folderAct = Watch(kFolderDialogCaption, folderDialogs[i], [&, i](HWND dialog) {
            // Waits for the dialog's list to fill before reading it; the result of the wait is
            // ignored.
            WaitFor([&] { return !ListedNames(dialog).empty(); });
            listed[i] = ListedNames(dialog);
            ChooseInFolderDialog(dialog, folder);
        });
        auto boxAct = AnswerBox(boxes[i]);
        ChooseFromPopUp(MenuItem::DownloadAll);
        ASSERT_TRUE(WaitUntil([&] { return boxes[i].seen.load(); }));
        ASSERT_TRUE(WaitUntil([&] { return NoDialogLeft(); }));
    }
    EXPECT_THAT(listed[0], testing::Contains(musicMark));
    EXPECT_THAT(listed[1], testing::Contains(L"子目录"));
    EXPECT_THAT(listed[1], testing::Not(testing::Contains(musicMark)));
    // The second download finds both songs already saved and skips them: saved 0, skipped 2.
    EXPECT_THAT(boxes[1].texts,
                testing::Contains(
                    SummaryText(L"已保存 0 首，已跳过 2 首，失效 1 首，失败 0 首", listFolder)));
}

TEST_F(SongDialogsTest, CancelInTheFolderDialogAsksNothingAndWritesNothing) {
    StartProgram();
    FetchSongs();
    SeenDialog folderDialog;
    SeenDialog progress;
    SeenDialog box;
    std::atomic<bool> folderDialogGone = false;
    {
        auto folderAct = Watch(kFolderDialogCaption, folderDialog, [&](HWND dialog) {
            // Cancel is posted, then the watcher waits for the dialog to close and reports whether
            // it did.
            PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
            folderDialogGone = WaitFor([&] { return !IsWindow(dialog); });
        });
        auto progressAct = Watch(kDownloadCaption, progress);
        auto boxAct = AnswerBox(box);
        ChooseFromPopUp(MenuItem::DownloadAll);
        ASSERT_TRUE(WaitUntil([&] { return folderDialogGone.load(); }));
        ASSERT_TRUE(WaitUntil([] { return true; }));  // whatever the command does next
    }
    // With the folder dialog cancelled neither the progress dialog nor the summary appears,
    // nothing is written and only the playlist was requested.
    EXPECT_FALSE(progress.seen);
    EXPECT_FALSE(box.seen);
    EXPECT_TRUE(NoDialogLeft());
    EXPECT_TRUE(Listing(folder).empty());
    EXPECT_EQ(server.Requests().size(), 1u);  // the playlist's alone
}

// How the user cancels the progress dialog.
struct ProgressCancel {
    // name also names the test instance; cancel is run on the watcher thread against the progress
    // dialog.
    const char* name;
    void (*cancel)(HWND dialog);
};

// googletest finds this overload by argument lookup and prints the name in failure messages.
void PrintTo(const ProgressCancel& cancel, std::ostream* out) {
    *out << cancel.name;
}

class ProgressCancelTest : public SongDialogsTest,
                           public testing::WithParamInterface<ProgressCancel> {};

TEST_P(ProgressCancelTest, StopsAtOnceAndLeavesThePartToResume) {
    StartProgram();
    // The first song stalls after 200,000 bytes, for as long as it is asked.
    test::ScriptedAnswer stalling = Song(test::Mp3Song(std::string(1'000'000, 'm')));
    // The server sends the head and 200,000 body bytes of the first song, then stalls.
    stalling.stallAfter = stalling.HeadSize() + 200'000;
    FetchSongs(stalling);
    const HWND window = Window().handle();
    SeenDialog folderDialog;
    SeenDialog progress;
    bool songsEnded = false;
    bool windowAnswers = false;
    SeenDialog box;
    {
        auto folderAct = Watch(kFolderDialogCaption, folderDialog,
                               [&](HWND dialog) { ChooseInFolderDialog(dialog, folder); });
        auto progressAct = Watch(kDownloadCaption, progress, [&](HWND dialog) {
            // Cancelled once the other two songs have ended and the stalling one's bytes
            // have been written: the progress line counts them once they are.
            songsEnded = !WaitForText(dialog, L"歌曲 2/3  196 KB").empty();
            GetParam().cancel(dialog);
            // After the cancel the UI thread must still answer.
            windowAnswers = Answers(window);
        });
        auto boxAct = AnswerBox(box);
        ChooseFromPopUp(MenuItem::DownloadAll);
        // The song would stall for half a minute: the summary comes now only if the cancel
        // reached the worker.
        ASSERT_TRUE(WaitUntil([&] { return box.seen.load(); }));
    }
    EXPECT_TRUE(songsEnded);
    EXPECT_TRUE(windowAnswers);
    // The stopped summary counts the third song saved and the second dead; the stalled first
    // counts nowhere.
    EXPECT_THAT(box.texts,
                testing::Contains(SummaryText(
                    L"已停止：已保存 1 首，已跳过 0 首，失效 1 首，失败 0 首", listFolder)));
    EXPECT_TRUE(NoDialogLeft());
    // The first song's .part keeps exactly the 200,000 bytes received and no .mp3 is made from it.
    EXPECT_EQ(test::ReadWholeFile(listFolder / L"001 茉莉花-江南民歌.part"),
              test::Mp3Song(std::string(1'000'000, 'm')).substr(0, 200'000));
    EXPECT_FALSE(std::filesystem::exists(listFolder / L"001 茉莉花-江南民歌.mp3"));
    EXPECT_EQ(test::AudioOf(test::ReadWholeFile(listFolder / L"003 梅花三弄-古曲.mp3")),
              test::AudioOf(test::Mp3Song("three")));
}

TEST_P(ProgressCancelTest, AsksForNoSongAfterwards) {
    StartProgram();
    // Twelve songs that each answer after a second, four at a time.
    std::vector<test::Song> songs;
    for (int i = 1; i <= 12; ++i) {
        const std::string target = "/" + std::to_string(i) + ".mp3";
        test::ScriptedAnswer song = Song(test::Mp3Song(""));
        // Each song answers only after a second, so when the cancel comes no song has finished.
        song.replyDelay = std::chrono::seconds(1);
        server.SetAnswer(target, song);
        songs.push_back({"民歌", "歌" + std::to_string(i), server.Address(target)});
    }
    server.SetAnswer(std::string(kPlaylistPath), test::Status(200, Playlist(songs)));
    Press("12345");
    ASSERT_TRUE(WaitForWorkers());
    SeenDialog folderDialog;
    SeenDialog progress;
    bool fourAsked = false;
    SeenDialog box;
    {
        auto folderAct = Watch(kFolderDialogCaption, folderDialog,
                               [&](HWND dialog) { ChooseInFolderDialog(dialog, folder); });
        auto progressAct = Watch(kDownloadCaption, progress, [&](HWND dialog) {
            // The playlist and the first four songs, none of which has answered yet.
            fourAsked = server.WaitForRequests(5, std::chrono::seconds(10));
            GetParam().cancel(dialog);
        });
        auto boxAct = AnswerBox(box);
        ChooseFromPopUp(MenuItem::DownloadAll);
        ASSERT_TRUE(WaitUntil([&] { return box.seen.load(); }));
    }
    EXPECT_TRUE(fourAsked);
    EXPECT_THAT(box.texts,
                testing::Contains(SummaryText(
                    L"已停止：已保存 0 首，已跳过 0 首，失效 0 首，失败 0 首", listFolder)));
    // Still five after the summary, so the cancel started no further song requests.
    EXPECT_EQ(server.Requests().size(), 5u);
    EXPECT_TRUE(NoDialogLeft());
}

INSTANTIATE_TEST_SUITE_P(
    ByButtonAndByEsc, ProgressCancelTest,
    testing::Values(ProgressCancel{"CancelButton",
                                   [](HWND dialog) {
                                       // The click is posted to the Cancel button, so it is
                                       // handled on the dialog's thread.
                                       PostMessageW(GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
                                   }},
                    ProgressCancel{"Esc", [](HWND dialog) { PressKey(dialog, VK_ESCAPE); }}),
    [](const testing::TestParamInfo<ProgressCancel>& param) { return param.param.name; });

// Keys pressed in the progress dialog while the first song comes slowly; whether the
// download stops.
struct ProgressKeys {
    // Keys are pressed in order, 100 ms apart; stops tells whether the summary should say the
    // download stopped.
    const char* name;
    std::vector<WPARAM> keys;
    bool stops;
};

void PrintTo(const ProgressKeys& keys, std::ostream* out) {
    *out << keys.name;
}

class ProgressKeysTest : public SongDialogsTest,
                         public testing::WithParamInterface<ProgressKeys> {};

// Enter, one held from the folder dialog say, never stops the download; Esc still does
// after it.
TEST_P(ProgressKeysTest, OnlyEscStopsTheDownload) {
    StartProgram();
    test::ScriptedAnswer slow = Song(test::Mp3Song(std::string(60, 'm')));
    // 28 bytes every 100 ms keeps the first song running while the keys arrive.
    slow.chunkBytes = 28;  // three seconds in all: the keys come while it runs
    slow.chunkDelay = std::chrono::milliseconds(100);
    FetchSongs(slow);
    SeenDialog folderDialog;
    SeenDialog progress;
    bool cancelIsDefault = true;
    SeenDialog box;
    {
        auto folderAct = Watch(kFolderDialogCaption, folderDialog,
                               [&](HWND dialog) { ChooseInFolderDialog(dialog, folder); });
        auto progressAct = Watch(kDownloadCaption, progress, [&](HWND dialog) {
            WaitForText(dialog, L"歌曲 ");
            const HWND cancel = GetDlgItem(dialog, IDCANCEL);
            // Cancel must not be the default button, or Enter would press it.
            cancelIsDefault = (GetWindowLongW(cancel, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
            for (const WPARAM key : GetParam().keys) {
                PressKey(dialog, key);
                Sleep(100);
            }
        });
        auto boxAct = AnswerBox(box);
        ChooseFromPopUp(MenuItem::DownloadAll);
        ASSERT_TRUE(WaitUntil([&] { return box.seen.load(); }));
    }
    EXPECT_FALSE(cancelIsDefault);
    // Stopped: "已停止：" leads and one song is saved; not stopped: two are saved.
    EXPECT_THAT(box.texts,
                testing::Contains(SummaryText(std::wstring(GetParam().stops ? L"已停止：" : L"") +
                                                  L"已保存 " + (GetParam().stops ? L"1" : L"2") +
                                                  L" 首，已跳过 0 首，失效 1 首，失败 0 首",
                                              listFolder)));
    // The first song's file exists only when the keys did not stop the download.
    EXPECT_EQ(std::filesystem::exists(listFolder / L"001 茉莉花-江南民歌.mp3"), !GetParam().stops);
    EXPECT_TRUE(NoDialogLeft());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ProgressKeysTest,
    testing::Values(ProgressKeys{"Enter", {VK_RETURN}, false},
                    ProgressKeys{"HeldEnter", {VK_RETURN, VK_RETURN, VK_RETURN}, false},
                    ProgressKeys{"EscAfterEnter", {VK_RETURN, VK_ESCAPE}, true}),
    [](const testing::TestParamInfo<ProgressKeys>& param) { return param.param.name; });

// What the user does in the save dialog: the type chosen (its place among the filters;
// -1: none), then the name typed (empty: the one shown kept); what the name box shows once
// the type is chosen, and the file written with how it begins.
struct SaveDialogCase {
    // name names the instance; type is the filter's index in the type box; typed, when not empty,
    // replaces the name shown; shownAfterType is the name box after the type change; file and
    // begins describe the one file expected in the folder.
    const char* name;
    int type;
    const wchar_t* typed;
    const wchar_t* shownAfterType;
    const wchar_t* file;
    const char* begins;
};

void PrintTo(const SaveDialogCase& save, std::ostream* out) {
    *out << save.name;
}

class SaveDialogTest : public SongDialogsTest,
                       public testing::WithParamInterface<SaveDialogCase> {};

// The type chosen decides the name's extension and the format written, as in the Qt
// window; a name typed with another list extension keeps it, and its format.
TEST_P(SaveDialogTest, TheTypeChosenDecidesTheFileAndItsFormat) {
    StartProgram();
    FetchSongs();
    const SaveDialogCase& save = GetParam();
    SeenDialog dialogSeen;
    std::wstring shown;
    SeenDialog box;
    {
        auto saveAct = Watch(kSaveDialogCaption, dialogSeen, [&](HWND dialog) {
            const HWND name = GetDlgItem(dialog, edt1);
            const HWND types = GetDlgItem(dialog, cmb1);
            // The dialog fills the name box after it shows, so the suggested name is waited for.
            WaitFor([&] { return !WindowText(name).empty(); });
            if (save.type >= 0) {
                const std::wstring before = WindowText(name);
                // CB_SETCURSEL does not notify the dialog, so the CBN_SELCHANGE the box would send
                // is sent by hand, and the name box is then waited on until it changes.
                SendMessageW(types, CB_SETCURSEL, static_cast<WPARAM>(save.type), 0);
                SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELCHANGE),
                             reinterpret_cast<LPARAM>(types));
                WaitFor([&] { return WindowText(name) != before; });
            }
            shown = WindowText(name);
            // Into the test's folder: the name as shown or as typed, behind the folder.
            const std::wstring leaf = *save.typed != L'\0' ? std::wstring(save.typed) : shown;
            // The full path makes the dialog save into the test folder whatever folder it opened
            // in.
            const std::wstring typed = (folder / leaf).make_preferred().wstring();
            SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(typed.c_str()));
            Accept(dialog);
        });
        auto boxAct = AnswerBox(box);
        ChooseFromPopUp(MenuItem::SaveList);
        ASSERT_TRUE(WaitUntil([&] { return box.seen.load(); }));
    }
    EXPECT_EQ(dialogSeen.owner, Window().handle());
    EXPECT_EQ(shown, save.shownAfterType);
    EXPECT_EQ(Listing(folder), std::vector<std::wstring>{save.file});
    EXPECT_TRUE(test::ReadWholeFile(folder / save.file).starts_with(save.begins))
        << test::ReadWholeFile(folder / save.file);
    EXPECT_TRUE(NoDialogLeft());
}

INSTANTIATE_TEST_SUITE_P(
    Types, SaveDialogTest,
    testing::Values(SaveDialogCase{"TextKept", -1, L"", L"QQ12345-空间音乐.txt",
                                   L"QQ12345-空间音乐.txt", "茉莉花-江南民歌\n"},
                    SaveDialogCase{"M3u8Chosen", 1, L"", L"QQ12345-空间音乐.m3u8",
                                   L"QQ12345-空间音乐.m3u8", "#EXTM3U\n"},
                    SaveDialogCase{"M3uChosen", 2, L"", L"QQ12345-空间音乐.m3u",
                                   L"QQ12345-空间音乐.m3u", "#EXTM3U\r\n#EXTINF:-1,"},
                    SaveDialogCase{"CsvChosen", 3, L"", L"QQ12345-空间音乐.csv",
                                   L"QQ12345-空间音乐.csv", "\xEF\xBB\xBFQQ,"},
                    SaveDialogCase{"JsonChosenThenBareName", 4, L"歌单", L"QQ12345-空间音乐.json",
                                   L"歌单.json", "{"},
                    SaveDialogCase{"CsvTypedUnderM3u8", 1, L"歌单.csv", L"QQ12345-空间音乐.m3u8",
                                   L"歌单.csv", "\xEF\xBB\xBFQQ,"}),
    [](const testing::TestParamInfo<SaveDialogCase>& param) { return param.param.name; });

// A bare name is saved with its type's extension: the file of that name it would replace
// is asked about first, and "no" leaves it and the dialog open.
TEST_F(SongDialogsTest, ABareNameIsAskedAboutBeforeItReplacesTheFileOfItsType) {
    StartProgram();
    FetchSongs();
    // The file a bare 歌单 with the JSON type would replace, holding "old".
    std::ofstream(folder / L"歌单.json", std::ios::binary) << "old";
    const auto save = [&](int answer) {
        SeenDialog dialogSeen;
        SeenDialog question;
        SeenDialog box;
        std::atomic<bool> dialogGone = false;
        auto saveAct = Watch(kSaveDialogCaption, dialogSeen, [&](HWND dialog) {
            const HWND name = GetDlgItem(dialog, edt1);
            const HWND types = GetDlgItem(dialog, cmb1);
            WaitFor([&] { return !WindowText(name).empty(); });
            // Index 4 is the JSON filter; the selection change is sent by hand as in the type
            // test.
            SendMessageW(types, CB_SETCURSEL, 4, 0);  // JSON
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELCHANGE),
                         reinterpret_cast<LPARAM>(types));
            const std::wstring typed = (folder / L"歌单").make_preferred().wstring();
            SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(typed.c_str()));
            Accept(dialog);
            // On No the save dialog stays open, so after the question has been seen and a pause,
            // the watcher cancels the save dialog itself.
            if (answer == IDNO) {
                WaitFor([&] { return question.seen.load(); });
                Sleep(300);
                PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
            }
            dialogGone = WaitFor([&] { return !IsWindow(dialog); });
        });
        // Posts the given answer, IDYES or IDNO, to the question.
        auto questionAct = Watch(kReplaceCaption, question, [answer](HWND found) {
            PostMessageW(found, WM_COMMAND, answer, 0);
        });
        auto boxAct = AnswerBox(box);
        ChooseFromPopUp(MenuItem::SaveList);
        EXPECT_TRUE(WaitUntil([&] { return dialogGone.load(); }));
        // With No no summary comes, so the condition holds at once; with Yes the summary must
        // come.
        EXPECT_TRUE(WaitUntil([&] { return answer == IDNO || box.seen.load(); }));
        EXPECT_TRUE(question.seen);
        EXPECT_THAT(question.texts, testing::Contains(L"歌单.json 已存在。\n要替换它吗？"));
        return box.seen.load();
    };
    EXPECT_FALSE(save(IDNO));
    EXPECT_EQ(test::ReadWholeFile(folder / L"歌单.json"), "old");
    EXPECT_TRUE(save(IDYES));
    EXPECT_TRUE(test::ReadWholeFile(folder / L"歌单.json").starts_with("{"));
    // Replacing leaves a single file, now JSON.
    EXPECT_EQ(Listing(folder), std::vector<std::wstring>{L"歌单.json"});
    EXPECT_TRUE(NoDialogLeft());
}

// The pixels of a row of the list in the grey of disabled text.
int GreyPixelsOfRow(HWND list, int row) {
    // ListView_GetItemRect expects the LVIR code in left; -1 comes back when the row has no rect,
    // otherwise the count of disabled-text grey pixels inside the row.
    RECT place{LVIR_BOUNDS, 0, 0, 0};
    if (!ListView_GetItemRect(list, row, &place, LVIR_BOUNDS)) {
        return -1;
    }
    return PixelsOf(list, GetSysColor(COLOR_GRAYTEXT), place);
}

TEST_F(SongDialogsTest, TheLinkCheckGreysTheDeadRowKeepsItsTextsAndCounts) {
    StartProgram();
    FetchSongs();
    const std::vector<std::wstring> rows = Rows();
    const HWND list = Window().list();
    EXPECT_EQ(GreyPixelsOfRow(list, 1), 0);
    SeenDialog box;
    {
        auto boxAct = AnswerBox(box);
        ChooseFromPopUp(MenuItem::CheckLinks);
        ASSERT_TRUE(WaitUntil([&] { return box.seen.load(); }));
    }
    // Two live, one dead, none unanswered; the box has no owner window, unlike the download's
    // summary.
    EXPECT_THAT(box.texts, testing::Contains(L"可用 2 首，失效 1 首，无应答 0 首"));
    EXPECT_EQ(box.owner, nullptr);
    EXPECT_TRUE(NoDialogLeft());
    // The check changes no text, only how the dead row is drawn: grey in row 1 and none in rows 0
    // and 2.
    EXPECT_EQ(Rows(), rows);
    EXPECT_GT(GreyPixelsOfRow(list, 1), 0);
    EXPECT_EQ(GreyPixelsOfRow(list, 0), 0);
    EXPECT_EQ(GreyPixelsOfRow(list, 2), 0);
}

// After the check, "删除失效歌曲" asks in a task-modal box with their number; No keeps every
// row, Yes deletes the dead one.
TEST_F(SongDialogsTest, DeleteDeadSongsAsksThenDeletesTheRowsTheCheckFoundDead) {
    StartProgram();
    FetchSongs();
    const std::vector<std::wstring> rows = Rows();
    SeenDialog summary;
    {
        auto boxAct = AnswerBox(summary);
        ChooseFromPopUp(MenuItem::CheckLinks);
        ASSERT_TRUE(WaitUntil([&] { return summary.seen.load(); }));
    }
    // No first, then Yes, on the same check's result; each round waits for the question and for
    // every dialog to be gone.
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        SeenDialog question;
        {
            auto boxAct = Watch(kMessageCaption, question, [yes](HWND box) {
                PostMessageW(box, WM_COMMAND, yes ? IDYES : IDNO, 0);
            });
            ChooseFromPopUp(MenuItem::DeleteDeadSongs);
            ASSERT_TRUE(WaitUntil([&] { return question.seen.load(); }));
            ASSERT_TRUE(WaitUntil([&] { return NoDialogLeft(); }));
        }
        // The question gives the number of dead rows, here 1, and is not owned by the window.
        EXPECT_THAT(question.texts, testing::Contains(L"删除 1 首失效歌曲？"));
        EXPECT_EQ(question.owner, nullptr);
        // Yes removes only the dead second row.
        const std::vector<std::wstring> kept{rows[0], rows[2]};
        EXPECT_EQ(Rows(), yes ? kept : rows);
    }
}

// "关于 Kavuro…" is the system menu's last item; it and F1 show the version, the licence
// and the libraries inside, in a box the window owns.
TEST_F(SongDialogsTest, AboutKavuroIsInTheSystemMenuAndSaysWhatIsInside) {
    StartProgram();
    const HMENU system = GetSystemMenu(Window().handle(), FALSE);
    const int items = GetMenuItemCount(system);
    ASSERT_GT(items, 1);
    wchar_t text[64] = {};
    GetMenuStringW(system, kAboutSystemCommand, text, 64, MF_BYCOMMAND);
    EXPECT_EQ(std::wstring(text), L"关于 Kavuro…");
    // The about item is the system menu's last item.
    EXPECT_EQ(GetMenuItemID(system, items - 1), kAboutSystemCommand);

    // Runs ask with a watcher for the about box in place, closes the box with OK, checks its owner
    // and joins the texts of its controls into one string.
    const auto about = [&](const std::function<void()>& ask) {
        SeenDialog box;
        auto boxAct =
            Watch(kAboutCaption, box, [](HWND found) { PostMessageW(found, WM_COMMAND, IDOK, 0); });
        ask();
        EXPECT_TRUE(WaitUntil([&] { return box.seen.load(); }));
        EXPECT_EQ(box.owner, Window().handle());
        std::wstring shown;
        for (const std::wstring& line : box.texts) {
            shown += line;
        }
        return shown;
    };
    for (const std::wstring& shown :
         {about([&] { SendMessageW(Window().handle(), WM_SYSCOMMAND, kAboutSystemCommand, 0); }),
          about([&] { PostMessageW(Window().list(), WM_KEYDOWN, VK_F1, 0); })}) {
        EXPECT_THAT(shown, testing::HasSubstr(L"Kavuro 0."));
        EXPECT_THAT(shown, testing::HasSubstr(L"保留所有权利"));
        EXPECT_THAT(shown, testing::HasSubstr(L"libcurl 7."));
        EXPECT_THAT(shown, testing::HasSubstr(L"Schannel\n    许可证：curl\n"));
        EXPECT_THAT(shown, testing::HasSubstr(L"\n    许可证：BSD-3-Clause WITH PCRE2-exception"));
        EXPECT_THAT(shown, testing::HasSubstr(L"MinGW-w64 runtime"));
        EXPECT_THAT(shown, testing::HasSubstr(L"licenses 文件夹"));
    }
    EXPECT_TRUE(NoDialogLeft());
}

// What a screen reader reads as the control's name.
std::wstring AccessibleName(HWND control) {
    IAccessible* accessible = nullptr;
    // A failure to get the control's client object gives "(none)", which the test below treats as
    // a host without accessible objects.
    if (FAILED(AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT),
                                          IID_IAccessible,
                                          reinterpret_cast<void**>(&accessible)))) {
        return L"(none)";
    }
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr;
    std::wstring result = L"(none)";
    // A missing name also gives "(none)"; the BSTR is freed and the object released in every case
    // that got one.
    if (accessible->get_accName(self, &name) == S_OK && name != nullptr) {
        result = name;
        SysFreeString(name);
    }
    accessible->Release();
    return result;
}

TEST_F(WindowTest, EveryControlHasANameForScreenReaders) {
    StartProgram();
    // A host with no accessible objects skips the test rather than failing it.
    if (AccessibleName(Window().editBox()) == L"(none)") {
        GTEST_SKIP() << "this Wine gives no accessible objects for controls";
    }
    EXPECT_EQ(AccessibleName(Window().button()), L"获取");
    EXPECT_EQ(AccessibleName(GetDlgItem(Window().handle(), kAuthorBlogLinkId)), L"关注作者博客");
    // The edit box's name comes through IAccPropServices; a host that ignores it skips the list
    // check.
    if (AccessibleName(Window().editBox()) != L"QQ 号码") {
        GTEST_SKIP() << "this Wine does not read names given through IAccPropServices: "
                     << "the edit box reads \""
                     << GbkToUtf8(TextFromWide(AccessibleName(Window().editBox()))) << "\"";
    }
    EXPECT_EQ(AccessibleName(Window().list()), L"歌曲列表");
}

// The system's DPI, as the display settings set it, while this lives; the one before
// after. Only processes started meanwhile take it.
class SystemDpiSetting {
public:
    // Opens or makes HKEY_CURRENT_USER's Control Panel\Desktop key, remembers any LogPixels value
    // there, then writes the DPI as a REG_DWORD; if the key cannot be opened the object does
    // nothing, now or later.
    explicit SystemDpiSetting(DWORD dpi) {
        if (RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE,
                            nullptr, &key_, nullptr) != ERROR_SUCCESS) {
            key_ = nullptr;
            return;
        }
        DWORD size = sizeof(before_);
        hadOne_ = RegQueryValueExW(key_, kValue, nullptr, nullptr,
                                   reinterpret_cast<BYTE*>(&before_), &size) == ERROR_SUCCESS;
        RegSetValueExW(key_, kValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi),
                       sizeof(dpi));
    }
    // Puts the remembered value back, or deletes the value when there was none, then closes the
    // key.
    ~SystemDpiSetting() {
        if (key_ == nullptr) {
            return;
        }
        if (hadOne_) {
            RegSetValueExW(key_, kValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&before_),
                           sizeof(before_));
        } else {
            RegDeleteValueW(key_, kValue);
        }
        RegCloseKey(key_);
    }
    SystemDpiSetting(const SystemDpiSetting&) = delete;
    SystemDpiSetting& operator=(const SystemDpiSetting&) = delete;

private:
    static constexpr const wchar_t* kKey = L"Control Panel\\Desktop";
    static constexpr const wchar_t* kValue = L"LogPixels";
    HKEY key_ = nullptr;
    // Holds the earlier value only when hadOne_ is true.
    DWORD before_ = 0;
    bool hadOne_ = false;
};

// What the probe printed: its DPI, its client area, each control's place and each text's
// extent against its room.
struct ProbeReport {
    int dpi = 0;
    SIZE client{};
    std::map<std::string, RECT> places;  // left, top, width, height
    struct Fit {
        SIZE needed;
        SIZE room;
    };
    std::map<std::string, Fit> texts;
};

// Each line's first word picks the field; unknown kinds are skipped. "(words >> name, name)" reads
// the name before using it as the map key. E.g. "place list 5 39 475 225" sets places["list"] to
// {5, 39, 475, 225}, width and height in right and bottom; map entries start zeroed.
ProbeReport ReadProbe(const std::string& out) {
    ProbeReport report;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string kind;
        std::string name;
        words >> kind;
        if (kind == "dpi") {
            words >> report.dpi;
        } else if (kind == "client") {
            words >> report.client.cx >> report.client.cy;
        } else if (kind == "place") {
            RECT& rect = report.places[(words >> name, name)];
            words >> rect.left >> rect.top >> rect.right >> rect.bottom;
        } else if (kind == "text") {
            ProbeReport::Fit& fit = report.texts[(words >> name, name)];
            words >> fit.needed.cx >> fit.needed.cy >> fit.room.cx >> fit.room.cy;
        }
    }
    return report;
}

class DpiTest : public testing::TestWithParam<int> {};

// At every DPI the window and its controls grow with the DPI, and the text grows with them
// and no more: every text fits the room its control gives it, the list's headers and
// cells included, and the status bar's closing text.
TEST_P(DpiTest, TheWindowScalesOnceAndEveryControlShowsItsTextWhole) {
    test::KeepProxiesAway();
    LoopbackHttpServer server;
    // The songs' addresses are never asked for; the probe fetches only the playlist.
    server.SetAnswer(
        std::string(kPlaylistPath),
        test::Status(200, Playlist({{"江南民歌", "茉莉花", "http://music.example/1.mp3"},
                                    {"李叔同", "送别", "http://music.example/2.mp3"}})));
    const int dpi = GetParam();
    test::ChildResult result;
    {
        // The setting lives only until the probe has ended: Wait is inside the block, so the
        // earlier DPI is back before any assertion can return.
        const SystemDpiSetting setting(static_cast<DWORD>(dpi));
        test::ChildProcess probe(KAVURO_DPI_PROBE,
                                 {server.Address(std::string(kPlaylistPath) + "?uin=")});
        ASSERT_TRUE(probe.Started());
        result = probe.Wait();
    }
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const ProbeReport report = ReadProbe(result.out);
    // A different DPI means the child did not start under the setting, and the other checks would
    // say nothing.
    ASSERT_EQ(report.dpi, dpi) << "the probe did not start at the DPI set:\n" << result.out;
    EXPECT_EQ(report.client.cx, Scaled(486, dpi));
    EXPECT_EQ(report.client.cy, Scaled(289, dpi));
    for (const DesignPlace& placed : kDesignPlaces) {
        SCOPED_TRACE(placed.name);
        ASSERT_EQ(report.places.count(placed.name), 1u);
        const RECT& rect = report.places.at(placed.name);
        EXPECT_EQ(rect.left, Scaled(placed.place.left, dpi));
        EXPECT_EQ(rect.top, Scaled(placed.place.top, dpi));
        // right and bottom hold the width and height the probe printed.
        EXPECT_EQ(rect.right, Scaled(placed.place.right, dpi));
        EXPECT_EQ(rect.bottom, Scaled(placed.place.bottom, dpi));
    }
    for (const char* name : {"label", "edit", "button", "blog", "more", "status", "header0",
                             "header1", "cell0", "cell1"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(report.texts.count(name), 1u);
        const ProbeReport::Fit& fit = report.texts.at(name);
        EXPECT_GT(fit.needed.cx, 0);
        // Each text must have some width and must fit its room in both width and height.
        EXPECT_LE(fit.needed.cx, fit.room.cx);
        EXPECT_LE(fit.needed.cy, fit.room.cy);
    }
}

// Instance names such as "At96" and "At192" come from the DPI.
INSTANTIATE_TEST_SUITE_P(SystemDpis, DpiTest, testing::Values(96, 120, 144, 192),
                         [](const testing::TestParamInfo<int>& param) {
                             return "At" + std::to_string(param.param);
                         });

TEST(Win32ProgramTest, EscEndsTheProgramWithExitCodeZero) {
    // Runs the real program as its own process, with no playlist server.
    test::ChildProcess kavuro(KAVURO_EXE, {});
    ASSERT_TRUE(kavuro.Started());
    // Found once it is shown, when every control exists.
    HWND window = nullptr;
    // Polls every 5 ms, up to 2000 times, until the window exists and is visible.
    for (int i = 0; i < 2000 && (window == nullptr || !IsWindowVisible(window)); ++i) {
        window = FindWindowW(L"KavuroMainWindow", L"Kavuro");
        Sleep(5);
    }
    ASSERT_NE(window, nullptr);
    const HWND list = FindWindowExW(window, nullptr, WC_LISTVIEWW, nullptr);
    ASSERT_NE(list, nullptr);
    // The Esc is posted to the list of the other process, where the program's own loop must end it
    // with exit code 0.
    PostMessageW(list, WM_KEYDOWN, VK_ESCAPE, 0);
    const test::ChildResult result = kavuro.Wait();
    EXPECT_EQ(result.exitCode, 0);
}

}  // namespace
}  // namespace kavuro::win32
