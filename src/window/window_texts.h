// The words Kavuro's window shows and tells assistive technology, whatever toolkit draws
// it: captions, the pop-up's items, the dialogs' words, the controls' names and the fatal
// stop's messages. UTF-8, each toolkit turning them into its own strings at its edge. The
// list's column headers are the core's too (list_columns.h); the status texts are the
// fetch's (playlist/fetch_texts.h) and the messages the commands'.
#pragma once

#include <array>
#include <string_view>

#include "export/list_writer.h"
#include "window/window_controls.h"

namespace kavuro::window_texts {

inline constexpr std::string_view kWindowTitle = "Kavuro";
inline constexpr std::string_view kQqLabel = "QQ:";
inline constexpr std::string_view kFetchButton = "获取";
inline constexpr std::string_view kDownloadMoreLink = "点击下载更多";
inline constexpr std::string_view kAuthorBlogLink = "关注作者博客";

struct MenuItemText {
    MenuItem item;
    std::string_view text;
};
// The pop-up's items in menu order; separators stand before CopyAll and CheckLinks.
inline constexpr std::array<MenuItemText, kMenuItemCount> kMenuItems{{
    {MenuItem::CopyNameAndSinger, "复制歌曲名/歌手"},
    {MenuItem::CopyAddress, "复制歌曲地址"},
    {MenuItem::ClearAll, "全部清空"},
    {MenuItem::CopyAll, "复制全部"},
    {MenuItem::SaveList, "保存列表…"},
    {MenuItem::CheckLinks, "检查链接"},
    {MenuItem::DeleteDeadSongs, "删除失效歌曲"},
    {MenuItem::DownloadAll, "下载全部歌曲…"},
}};
// A separator stands before item.
constexpr bool SeparatorBefore(MenuItem item) {
    return item == MenuItem::CopyAll || item == MenuItem::CheckLinks;
}
// The key that saves the list anywhere in the window, shown beside its item.
inline constexpr std::string_view kSaveListKey = "Ctrl+S";

// "关于 Kavuro…": the pop-up's last item (Qt) or the system menu's (Windows), and its box;
// the box's text is the core's (about/about.h).
inline constexpr std::string_view kAboutItem = "关于 Kavuro…";
inline constexpr std::string_view kAboutCaption = "关于 Kavuro";

// The list commands' message box, save dialog, folder dialog and progress dialog.
inline constexpr std::string_view kMessageCaption = "信息：";
inline constexpr std::string_view kSaveDialogCaption = "保存列表";
inline constexpr std::string_view kFolderDialogCaption = "选择保存歌曲的文件夹";
// What the folder dialog's accept button and name box say where the system's dialog would
// say "open" and "file name": a dialog that only picks folders says so.
inline constexpr std::string_view kFolderDialogAccept = "选择文件夹";
inline constexpr std::string_view kFolderDialogNameLabel = "文件夹:";
inline constexpr std::string_view kProgressCancel = "取消";
// The download's summary box: its second button opens the songs' folder.
inline constexpr std::string_view kOpenFolderButton = "打开文件夹";
// A yes/no question's buttons.
inline constexpr std::string_view kYesButton = "是";
inline constexpr std::string_view kNoButton = "否";
// Asked before a name typed without an extension, saved with the type's, replaces a file
// (where the system's dialog would not ask): its name, then this.
inline constexpr std::string_view kReplaceCaption = "确认另存为";
inline constexpr std::string_view kReplaceQuestion = " 已存在。\n要替换它吗？";

struct SaveFilter {
    ListFormat format;
    std::string_view name;     // what the dialog shows, the pattern in brackets
    std::string_view pattern;  // the files it shows
};
// M3U is GBK, for car stereos and old players.
inline constexpr std::array<SaveFilter, 5> kSaveFilters{{
    {ListFormat::Txt, "文本 (*.txt)", "*.txt"},
    {ListFormat::M3u8, "M3U8 播放列表 (*.m3u8)", "*.m3u8"},
    {ListFormat::M3u, "M3U 播放列表 (*.m3u)", "*.m3u"},
    {ListFormat::Csv, "CSV 表格 (*.csv)", "*.csv"},
    {ListFormat::Json, "JSON (*.json)", "*.json"},
}};

// For assistive technology.
inline constexpr std::string_view kMenuName = "歌曲列表菜单";
inline constexpr std::string_view kStatusBarName = "状态栏";
inline constexpr std::string_view kStatusPartDescription = "获取的进度和歌曲总数";
inline constexpr std::string_view kFetchButtonDescription = "获取这个 QQ 号码的空间音乐列表";
inline constexpr std::string_view kEditBoxName = "QQ 号码";
inline constexpr std::string_view kEditBoxDescription = "要获取其空间音乐列表的 QQ 号码";
inline constexpr std::string_view kListName = "歌曲列表";
inline constexpr std::string_view kListDescription =
    "每行一首歌：歌曲名/歌手和歌曲地址。菜单键或 Shift+F10 打开复制菜单";
// %1: the address the link opens.
inline constexpr std::string_view kLinkDescription = "打开网页 %1";

// The fatal stop: its box's caption and why the program cannot go on.
inline constexpr std::string_view kFatalStopCaption = "Kavuro";
inline constexpr std::string_view kOutOfMemory = "内存不足，Kavuro 无法继续运行。";
inline constexpr std::string_view kUnexpected = "内部错误，Kavuro 无法继续运行。";
inline constexpr std::string_view kNoWindow = "无法创建窗口，Kavuro 无法运行。";
// GBK comes from the C library's iconv on POSIX systems and from code page 936 on Windows.
#ifdef _WIN32
inline constexpr std::string_view kNoCodePage =
    "系统没有 GBK 代码页（936），Kavuro 无法显示中文，无法运行。";
#else
inline constexpr std::string_view kNoCodePage =
    "系统的 iconv 不支持 GBK 编码（CP936），Kavuro 无法显示中文，无法运行。";
#endif

}  // namespace kavuro::window_texts
