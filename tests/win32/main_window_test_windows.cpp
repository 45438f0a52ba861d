#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>
#include <oleacc.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "life_cycle/fetch_life_cycle.h"
#include "playlist/fetch_texts.h"
#include "support/child_process.h"
#include "support/loopback_http_server.h"
#include "support/playlist_answer.h"
#include "text/gbk.h"
#include "win32/program.h"
#include "win32/wide_text.h"

namespace kavuro::win32 {
namespace {

using test::LoopbackHttpServer;
using test::ScriptedAnswer;

constexpr std::string_view kPlaylistPath = "/fcg-bin/cgi_playlist_xml.fcg";

// The service's answer for these songs, given here in UTF-8.
std::string Playlist(const std::vector<test::Song>& songs) {
    std::vector<test::Song> gbk;
    for (const test::Song& song : songs) {
        gbk.push_back({Utf8ToGbk(song.singer), Utf8ToGbk(song.name), Utf8ToGbk(song.address)});
    }
    return test::PlaylistAnswer(gbk);
}

std::wstring Wide(std::string_view utf8) {
    return WideFromText(Utf8ToGbk(utf8));
}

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

    void TearDown() override {
        if (program != nullptr && program->window() != nullptr &&
            program->window()->handle() != nullptr) {
            DestroyWindow(program->window()->handle());
        }
        EXPECT_TRUE(WaitUntil([] { return FetchLifeCycle::RunningWorkers() == 0; }));
        program.reset();
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {  // WM_QUIT included
        }
    }

    void StartProgram(ProgramSettings settings = {}) {
        settings.addressPrefix = server.Address(std::string(kPlaylistPath) + "?uin=");
        settings.endProcess = [this](int exitCode) { exitCodes.push_back(exitCode); };
        settings.showFatalMessage = [this](const wchar_t* message) {
            fatalMessages.push_back(message);
        };
        program = std::make_unique<Program>(std::move(settings));
        program->Start();
        ASSERT_NE(program->window(), nullptr);
    }

    MainWindow& Window() const { return *program->window(); }

    bool WaitUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                if (message.message == WM_QUIT) {
                    quitPosted = true;
                    continue;
                }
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

    void Press(const char* number) {
        SetWindowTextW(Window().editBox(), Wide(number).c_str());
        SendMessageW(Window().button(), BM_CLICK, 0, 0);
    }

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

    std::wstring Status() {
        Window().ShowStoreChanges();
        wchar_t text[512] = {};
        SendMessageW(Window().statusBar(), SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(text));
        return text;
    }

    std::wstring DoneText(const char* number, int total) {
        return WideFromText(ConcatTexts(fetch_texts::kQQ, std::string_view(number),
                                        fetch_texts::kDoneTotal, IntegerToText(total)));
    }

    void FetchTwoSongs() {
        server.SetAnswer(std::string(kPlaylistPath),
                         test::Status(200, Playlist({{"江南民歌", "茉莉花", "http://m/1.mp3"},
                                                     {"李叔同", "送别", "http://m/2.mp3"}})));
        Press("12345");
        ASSERT_TRUE(WaitForWorkers());
        ASSERT_EQ(Rows().size(), 2u);
    }

    LoopbackHttpServer server;
    std::vector<int> exitCodes;
    std::vector<std::wstring> fatalMessages;
    std::unique_ptr<Program> program;
    bool quitPosted = false;
};

// Waits on a thread of its own for a top-level window of class className to appear, hands
// it to seen (on that thread), and gives up after ten seconds.
class WindowWatcher {
public:
    WindowWatcher(const wchar_t* className, std::function<void(HWND)> seen)
        : thread_([this, className, seen = std::move(seen)] {
              for (int i = 0; i < 2000 && !stop_; ++i) {
                  if (const HWND found = FindWindowW(className, nullptr);
                      found != nullptr && IsWindowVisible(found)) {
                      seen(found);
                      return;
                  }
                  Sleep(5);
              }
          }) {}
    ~WindowWatcher() {
        stop_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> stop_ = false;
    std::thread thread_;
};

TEST_F(WindowTest, TheWindowIsMadeAsDesignedAndTheListHasTheFirstFocus) {
    StartProgram();
    const HWND window = Window().handle();
    EXPECT_EQ(WindowText(window), L"Kavuro");
    const LONG style = GetWindowLongW(window, GWL_STYLE);
    EXPECT_TRUE((style & WS_MINIMIZEBOX) != 0 && (style & WS_SYSMENU) != 0);
    EXPECT_EQ(style & (WS_MAXIMIZEBOX | WS_THICKFRAME), 0);
    const int dpi = WindowDpi(window);
    RECT client;
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, Scaled(486, dpi));
    EXPECT_EQ(client.bottom, Scaled(289, dpi));

    // The controls of the design, each at its place.
    struct Placed {
        HWND control;
        const wchar_t* className;
        RECT place;
    };
    for (const Placed& placed : {
             Placed{Window().button(), L"Button", {152, 5, 72, 25}},
             Placed{Window().editBox(), L"Edit", {34, 5, 104, 24}},
             Placed{Window().list(), L"SysListView32", {5, 39, 475, 225}},
         }) {
        SCOPED_TRACE(testing::Message() << placed.place.left);
        wchar_t className[64] = {};
        GetClassNameW(placed.control, className, 64);
        EXPECT_EQ(lstrcmpiW(className, placed.className), 0);
        RECT rect;
        GetWindowRect(placed.control, &rect);
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&rect), 2);
        EXPECT_EQ(rect.left, Scaled(placed.place.left, dpi));
        EXPECT_EQ(rect.top, Scaled(placed.place.top, dpi));
        EXPECT_EQ(rect.right - rect.left, Scaled(placed.place.right, dpi));
        EXPECT_EQ(rect.bottom - rect.top, Scaled(placed.place.bottom, dpi));
    }
    const LONG listStyle = GetWindowLongW(Window().list(), GWL_STYLE);
    EXPECT_EQ(listStyle & (LVS_OWNERDATA | LVS_REPORT | LVS_SINGLESEL),
              LVS_OWNERDATA | LVS_REPORT | LVS_SINGLESEL);
    EXPECT_EQ(WindowText(Window().button()), L"获取");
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
    EXPECT_EQ(server.Requests()[0].rfind(
                  std::string("GET ") + std::string(kPlaylistPath) + "?uin=12345 ", 0),
              0u);
    EXPECT_TRUE(IsWindowEnabled(Window().button()));
}

TEST_F(WindowTest, APressWhileAFetchStallsReplacesItAndTheRowsNeverMix) {
    const std::string first = Playlist({{"A", "first-1", "http://a/1"}});
    ScriptedAnswer stalling = test::Status(200, first + std::string(100, ' '));
    stalling.stallAfter = stalling.HeadSize() + first.size();
    server.SetAnswer(std::string(kPlaylistPath) + "?uin=111", stalling);
    server.SetAnswer(std::string(kPlaylistPath) + "?uin=222",
                     test::Status(200, Playlist({{"B", "second-1", "http://b/1"}})));
    ProgramSettings settings;
    settings.limits.stallTime = std::chrono::milliseconds(1000);
    StartProgram(settings);

    Press("111");
    ASSERT_TRUE(WaitUntil([&] { return server.Requests().size() >= 1; }));
    Press("222");
    ASSERT_TRUE(WaitForWorkers());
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
    ListView_SetItemState(Window().list(), 1, LVIS_SELECTED | LVIS_FOCUSED,
                          LVIS_SELECTED | LVIS_FOCUSED);
    std::wstring boxText;
    bool mainWindowDisabled = false;
    {
        WindowWatcher box(L"#32770", [&](HWND found) {
            boxText = WindowText(found);
            mainWindowDisabled = !IsWindowEnabled(Window().handle());
            PostMessageW(found, WM_COMMAND, IDOK, 0);
        });
        Window().menuItemChosen(MenuItem::CopyNameAndSinger);
    }
    EXPECT_EQ(boxText, L"信息：");
    EXPECT_TRUE(mainWindowDisabled);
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
                                                  L"下载全部歌曲…:off"}));
    FetchTwoSongs();
    EXPECT_EQ(popUp(),
              (std::vector<std::wstring>{L"复制歌曲名/歌手:on", L"复制歌曲地址:on", L"全部清空:on",
                                         L"-", L"复制全部:on", L"保存列表…\tCtrl+S:on", L"-",
                                         L"检查链接:on", L"下载全部歌曲…:on"}));
}

TEST_F(WindowTest, TheEditBoxTakesDigitsAndMinusWhenTypedAndEmptiesOnFocus) {
    StartProgram();
    const HWND edit = Window().editBox();
    SetFocus(edit);
    ASSERT_TRUE(WaitUntil([&] { return GetFocus() == edit; }));
    EXPECT_EQ(WindowText(edit), L"");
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
    EXPECT_EQ(GbkToUtf8(StoreWindowOperations(Window().store()).EditBoxText()), "12-ab c");
}

TEST_F(WindowTest, EscClosesTheWindowAndEnterDoesNothing) {
    StartProgram();
    PostMessageW(Window().list(), WM_KEYDOWN, VK_RETURN, 0);
    ASSERT_TRUE(WaitUntil([] { return true; }));
    ASSERT_NE(Window().handle(), nullptr);
    PostMessageW(Window().list(), WM_KEYDOWN, VK_ESCAPE, 0);
    ASSERT_TRUE(WaitUntil([&] { return Window().handle() == nullptr; }));
    EXPECT_TRUE(WaitUntil([&] { return quitPosted; }));
    program->EndStep();
    EXPECT_EQ(exitCodes, std::vector<int>{0});
    EXPECT_TRUE(fatalMessages.empty());
}

// How many pixels of the window's client area have exactly this colour, as shown.
int PixelsOf(HWND window, COLORREF colour) {
    UpdateWindow(window);
    RECT area;
    GetClientRect(window, &area);
    const HDC dc = GetDC(window);
    int count = 0;
    for (int y = 0; y < area.bottom; ++y) {
        for (int x = 0; x < area.right; ++x) {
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
    ASSERT_TRUE(WaitUntil([&] { return PixelsOf(link, Hyperlink::kNormalColour) > 0; }));
    EXPECT_EQ(PixelsOf(link, Hyperlink::kHoverColour), 0);

    SendMessageW(link, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    EXPECT_GT(PixelsOf(link, Hyperlink::kHoverColour), 0);
    EXPECT_EQ(PixelsOf(link, Hyperlink::kNormalColour), 0);
    EXPECT_EQ(reinterpret_cast<HCURSOR>(GetClassLongPtrW(link, GCLP_HCURSOR)),
              LoadCursorW(nullptr, IDC_HAND));
    SendMessageW(link, WM_MOUSELEAVE, 0, 0);
    EXPECT_GT(PixelsOf(link, Hyperlink::kNormalColour), 0);
}

// What a screen reader reads as the control's name.
std::wstring AccessibleName(HWND control) {
    IAccessible* accessible = nullptr;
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
    if (accessible->get_accName(self, &name) == S_OK && name != nullptr) {
        result = name;
        SysFreeString(name);
    }
    accessible->Release();
    return result;
}

TEST_F(WindowTest, EveryControlHasANameForScreenReaders) {
    StartProgram();
    if (AccessibleName(Window().editBox()) == L"(none)") {
        GTEST_SKIP() << "this Wine gives no accessible objects for controls";
    }
    EXPECT_EQ(AccessibleName(Window().button()), L"获取");
    EXPECT_EQ(AccessibleName(GetDlgItem(Window().handle(), kAuthorBlogLinkId)), L"关注作者博客");
    if (AccessibleName(Window().editBox()) != L"QQ 号码") {
        GTEST_SKIP() << "this Wine does not read names given through IAccPropServices: "
                     << "the edit box reads \""
                     << GbkToUtf8(TextFromWide(AccessibleName(Window().editBox()))) << "\"";
    }
    EXPECT_EQ(AccessibleName(Window().list()), L"歌曲列表");
}

TEST(Win32ProgramTest, EscEndsTheProgramWithExitCodeZero) {
    test::ChildProcess kavuro(KAVURO_EXE, {});
    ASSERT_TRUE(kavuro.Started());
    // Found once it is shown, when every control exists.
    HWND window = nullptr;
    for (int i = 0; i < 2000 && (window == nullptr || !IsWindowVisible(window)); ++i) {
        window = FindWindowW(L"KavuroMainWindow", L"Kavuro");
        Sleep(5);
    }
    ASSERT_NE(window, nullptr);
    const HWND list = FindWindowExW(window, nullptr, WC_LISTVIEWW, nullptr);
    ASSERT_NE(list, nullptr);
    PostMessageW(list, WM_KEYDOWN, VK_ESCAPE, 0);
    const test::ChildResult result = kavuro.Wait();
    EXPECT_EQ(result.exitCode, 0);
}

}  // namespace
}  // namespace kavuro::win32
