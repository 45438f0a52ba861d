// The texts the window shows and tells assistive technology: captions, the pop-up's
// items, the save dialog's filters, the controls' names and descriptions. Object names
// (编辑框1, 按钮1, …) are the controls' identities, not texts, and stay with them; the
// list's column headers are the core's (window/list_columns.h).
#pragma once

#include <QString>

#include <array>
#include <utility>

#include "export/list_writer.h"
#include "window/window_operations.h"

namespace kavuro::ui_texts {

inline const QString kWindowTitle = QStringLiteral("Kavuro");
inline const QString kQqLabel = QStringLiteral("QQ:");
inline const QString kFetchButton = QStringLiteral("获取");
inline const QString kDownloadMoreLink = QStringLiteral("点击下载更多");
inline const QString kAuthorBlogLink = QStringLiteral("关注作者博客");

// The pop-up's items in menu order; separators stand before CopyAll and CheckLinks.
inline const std::array<std::pair<MenuItem, QString>, kMenuItemCount> kMenuItems{{
    {MenuItem::CopyNameAndSinger, QStringLiteral("复制歌曲名/歌手")},
    {MenuItem::CopyAddress, QStringLiteral("复制歌曲地址")},
    {MenuItem::ClearAll, QStringLiteral("全部清空")},
    {MenuItem::CopyAll, QStringLiteral("复制全部")},
    {MenuItem::SaveList, QStringLiteral("保存列表…")},
    {MenuItem::CheckLinks, QStringLiteral("检查链接")},
    {MenuItem::DownloadAll, QStringLiteral("下载全部歌曲…")},
}};

// The pop-up's last item, after a separator and never greyed, and its box; the box's
// text is the core's (about/about.h).
inline const QString kAboutItem = QStringLiteral("关于 Kavuro…");
inline const QString kAboutCaption = QStringLiteral("关于 Kavuro");

// The list commands' message box and save dialog.
inline const QString kMessageCaption = QStringLiteral("信息：");
inline const QString kSaveDialogCaption = QStringLiteral("保存列表");
inline const QString kFolderDialogCaption = QStringLiteral("选择保存歌曲的文件夹");
inline const QString kProgressCancel = QStringLiteral("取消");
inline const std::array<std::pair<ListFormat, QString>, 4> kSaveFilters{{
    {ListFormat::Txt, QStringLiteral("文本 (*.txt)")},
    {ListFormat::M3u8, QStringLiteral("M3U8 播放列表 (*.m3u8)")},
    {ListFormat::Csv, QStringLiteral("CSV 表格 (*.csv)")},
    {ListFormat::Json, QStringLiteral("JSON (*.json)")},
}};

// For assistive technology.
inline const QString kMenuName = QStringLiteral("歌曲列表菜单");
inline const QString kStatusBarName = QStringLiteral("状态栏");
inline const QString kStatusPartDescription = QStringLiteral("获取的进度和歌曲总数");
inline const QString kFetchButtonDescription = QStringLiteral("获取这个 QQ 号码的空间音乐列表");
inline const QString kEditBoxName = QStringLiteral("QQ 号码");
inline const QString kEditBoxDescription = QStringLiteral("要获取其空间音乐列表的 QQ 号码");
inline const QString kListName = QStringLiteral("歌曲列表");
inline const QString kListDescription =
    QStringLiteral("每行一首歌：歌曲名/歌手和歌曲地址。菜单键或 Shift+F10 打开复制菜单");
// %1: the address the link opens.
inline const QString kLinkDescription = QStringLiteral("打开网页 %1");

}  // namespace kavuro::ui_texts
