// The texts the Windows window shows and names its controls with; the Qt window's twin
// is src/ui/ui_texts.h, and both say the same. The list's column headers are the core's
// (window/list_columns.h).
#pragma once

#include <array>
#include <utility>

#include "export/list_writer.h"
#include "window/window_operations.h"

namespace kavuro::win32_texts {

inline constexpr wchar_t kWindowTitle[] = L"Kavuro";
inline constexpr wchar_t kQqLabel[] = L"QQ:";
inline constexpr wchar_t kFetchButton[] = L"获取";
inline constexpr wchar_t kDownloadMoreLink[] = L"点击下载更多";
inline constexpr wchar_t kAuthorBlogLink[] = L"关注作者博客";

// The pop-up's items in menu order; separators stand before CopyAll and CheckLinks.
inline constexpr std::array<std::pair<MenuItem, const wchar_t*>, kMenuItemCount> kMenuItems{{
    {MenuItem::CopyNameAndSinger, L"复制歌曲名/歌手"},
    {MenuItem::CopyAddress, L"复制歌曲地址"},
    {MenuItem::ClearAll, L"全部清空"},
    {MenuItem::CopyAll, L"复制全部"},
    {MenuItem::SaveList, L"保存列表…\tCtrl+S"},
    {MenuItem::CheckLinks, L"检查链接"},
    {MenuItem::DownloadAll, L"下载全部歌曲…"},
}};

inline constexpr wchar_t kMessageCaption[] = L"信息：";
// The system menu's item and its box; the box's text is the core's (about/about.h).
inline constexpr wchar_t kAboutItem[] = L"关于 Kavuro…";
inline constexpr wchar_t kAboutCaption[] = L"关于 Kavuro";
inline constexpr wchar_t kSaveDialogCaption[] = L"保存列表";
// Asked before a name typed without an extension, saved with the type's, replaces a file:
// its name, then this.
inline constexpr wchar_t kReplaceCaption[] = L"确认另存为";
inline constexpr wchar_t kReplaceQuestion[] = L" 已存在。\n要替换它吗？";
inline constexpr wchar_t kFolderDialogCaption[] = L"选择保存歌曲的文件夹";
// What the folder dialog's accept button and name box say: a dialog that only picks folders
// says so in every system, not "open" and "file name".
inline constexpr wchar_t kFolderDialogAccept[] = L"选择文件夹";
inline constexpr wchar_t kFolderDialogNameLabel[] = L"文件夹:";
// The save dialog's filters: a name and its pattern each.
inline constexpr std::array<std::pair<ListFormat, const wchar_t*>, 4> kSaveFilters{{
    {ListFormat::Txt, L"文本 (*.txt)\0*.txt\0"},
    {ListFormat::M3u8, L"M3U8 播放列表 (*.m3u8)\0*.m3u8\0"},
    {ListFormat::Csv, L"CSV 表格 (*.csv)\0*.csv\0"},
    {ListFormat::Json, L"JSON (*.json)\0*.json\0"},
}};

// For assistive technology: the names of the controls whose own text does not say it.
inline constexpr wchar_t kEditBoxName[] = L"QQ 号码";
inline constexpr wchar_t kListName[] = L"歌曲列表";

// The fatal stop.
inline constexpr wchar_t kFatalStopCaption[] = L"Kavuro";
inline constexpr wchar_t kOutOfMemory[] = L"内存不足，Kavuro 无法继续运行。";
inline constexpr wchar_t kNoCodePage[] =
    L"系统没有 GBK 代码页（936），Kavuro 无法显示中文，无法运行。";
inline constexpr wchar_t kUnexpected[] = L"内部错误，Kavuro 无法继续运行。";
inline constexpr wchar_t kNoWindow[] = L"无法创建窗口，Kavuro 无法运行。";

}  // namespace kavuro::win32_texts
