// The texts the list commands show, in GBK. The readable form stands beside each.
#pragma once

#include <string_view>

namespace kavuro::command_texts {

inline constexpr std::string_view kCopied = "\xB8\xB4\xD6\xC6\xB3\xC9\xB9\xA6!!";  // 复制成功!!
inline constexpr std::string_view kCopyFailed = "\xB8\xB4\xD6\xC6\xCA\xA7\xB0\xDC!!";  // 复制失败!!
inline constexpr std::string_view kSaved = "\xB1\xA3\xB4\xE6\xB3\xC9\xB9\xA6!!";  // 保存成功!!
// 保存成功!!共 N 首歌曲已保存到 <file>
inline constexpr std::string_view kSavedCount = "\xB9\xB2 ";  // "共 "
inline constexpr std::string_view kSavedSongsTo =
    " \xCA\xD7\xB8\xE8\xC7\xFA\xD2\xD1\xB1\xA3\xB4\xE6\xB5\xBD ";  // " 首歌曲已保存到 "
// 保存失败!!, the reason follows
inline constexpr std::string_view kSaveFailed = "\xB1\xA3\xB4\xE6\xCA\xA7\xB0\xDC!!";

// Why a save failed.
inline constexpr std::string_view kNoSuchFolder =
    "\xCE\xC4\xBC\xFE\xBC\xD0\xB2\xBB\xB4\xE6\xD4\xDA";  // 文件夹不存在
inline constexpr std::string_view kNotAFolderOnThePath =
    "\xC2\xB7\xBE\xB6\xD6\xD0\xD3\xD0\xD2\xBB\xCF\xEE\xB2\xBB\xCA\xC7\xCE\xC4"
    "\xBC\xFE\xBC\xD0";  // 路径中有一项不是文件夹
inline constexpr std::string_view kNoWritePermission =
    "\xC3\xBB\xD3\xD0\xD0\xB4\xC8\xEB\xC8\xA8\xCF\xDE";  // 没有写入权限
inline constexpr std::string_view kReadOnlyDisk =
    "\xB4\xC5\xC5\xCC\xCA\xC7\xD6\xBB\xB6\xC1\xB5\xC4";  // 磁盘是只读的
inline constexpr std::string_view kDiskFull =
    "\xB4\xC5\xC5\xCC\xBF\xD5\xBC\xE4\xB2\xBB\xD7\xE3";  // 磁盘空间不足
inline constexpr std::string_view kIsAFolder =
    "\xD5\xE2\xCA\xC7\xD2\xBB\xB8\xF6\xCE\xC4\xBC\xFE\xBC\xD0";  // 这是一个文件夹
inline constexpr std::string_view kNameTooLong =
    "\xCE\xC4\xBC\xFE\xC3\xFB\xCC\xAB\xB3\xA4";  // 文件名太长
inline constexpr std::string_view kIsALink =
    "\xD5\xE2\xCA\xC7\xD2\xBB\xB8\xF6\xC1\xB4\xBD\xD3\xA3\xAC\xB2\xBB\xBB\xE1\xB8\xFA\xCB"
    "\xE6";  // 这是一个链接，不会跟随
inline constexpr std::string_view kNotARegularFile =
    "\xD5\xE2\xB2\xBB\xCA\xC7\xC6\xD5\xCD\xA8\xCE\xC4\xBC\xFE";  // 这不是普通文件
inline constexpr std::string_view kOtherHardLinks =
    "\xD5\xE2\xB8\xF6\xCE\xC4\xBC\xFE\xBB\xB9\xD3\xD0\xC6\xE4\xCB\xFB\xD3\xB2\xC1\xB4\xBD"
    "\xD3";  // 这个文件还有其他硬链接
inline constexpr std::string_view kNotAFileName =
    "\xD5\xE2\xB2\xBB\xCA\xC7\xD2\xBB\xB8\xF6\xC6\xD5\xCD\xA8\xB5\xC4\xCE\xC4\xBC\xFE\xC3"
    "\xFB";  // 这不是一个普通的文件名
inline constexpr std::string_view kFolderBusy =
    "\xC1\xED\xD2\xBB\xB8\xF6\xCF\xC2\xD4\xD8\xD5\xFD\xD4\xDA\xD0\xB4\xC8\xEB\xD5\xE2\xB8\xF6\xCE"
    "\xC4\xBC\xFE\xBC\xD0";  // 另一个下载正在写入这个文件夹
inline constexpr std::string_view kSharedFolderLink =
    "\xB9\xB2\xCF\xED\xCE\xC4\xBC\xFE\xBC\xD0\xD6\xD0\xC6\xE4\xCB\xFB\xD3\xC3\xBB\xA7\xB5\xC4\xC1"
    "\xB4\xBD\xD3\xB2\xBB\xBB\xE1\xB8\xFA\xCB\xE6";  // 共享文件夹中其他用户的链接不会跟随

// The song commands: the progress dialogs' captions, their lines and the summaries,
// whose counts stand between the pieces.
inline constexpr std::string_view kCheckingLinks = "\xBC\xEC\xB2\xE9\xC1\xB4\xBD\xD3";  // 检查链接
inline constexpr std::string_view kDownloadingSongs =
    "\xCF\xC2\xD4\xD8\xC8\xAB\xB2\xBF\xB8\xE8\xC7\xFA";  // 下载全部歌曲
inline constexpr std::string_view kStopped = "\xD2\xD1\xCD\xA3\xD6\xB9\xA3\xBA";  // 已停止：
inline constexpr std::string_view kAlive = "\xBF\xC9\xD3\xC3 ";                   // 可用
inline constexpr std::string_view kSongsDead = " \xCA\xD7\xA3\xAC\xCA\xA7\xD0\xA7 ";  // 首，失效
inline constexpr std::string_view kSongsNoAnswer =
    " \xCA\xD7\xA3\xAC\xCE\xDE\xD3\xA6\xB4\xF0 ";                             // 首，无应答
inline constexpr std::string_view kSongsUnit = " \xCA\xD7";                   // 首
inline constexpr std::string_view kSavedSongs = "\xD2\xD1\xB1\xA3\xB4\xE6 ";  // 已保存
inline constexpr std::string_view kSongsSkipped =
    " \xCA\xD7\xA3\xAC\xD2\xD1\xCC\xF8\xB9\xFD ";  // 首，已跳过
inline constexpr std::string_view kSongsFailed = " \xCA\xD7\xA3\xAC\xCA\xA7\xB0\xDC ";  // 首，失败
inline constexpr std::string_view kSongsLabel = "\xB8\xE8\xC7\xFA ";                    // 歌曲
inline constexpr std::string_view kTimeLeft = "\xCA\xA3\xD3\xE0 ";                      // 剩余
// After the download's summary, the reason following each.
inline constexpr std::string_view kSavedPlaylistFailed =
    "\xA3\xBB\xB2\xA5\xB7\xC5\xC1\xD0\xB1\xED\xB1\xA3\xB4\xE6\xCA\xA7\xB0\xDC\xA3\xBA";  // ；播放列表保存失败：
inline constexpr std::string_view kWriteFailed =
    "\xA3\xBB\xB8\xE8\xC7\xFA\xD0\xB4\xC8\xEB\xCA\xA7\xB0\xDC\xA3\xBA";  // ；歌曲写入失败：
inline constexpr std::string_view kSongsUntagged =
    " \xCA\xD7\xCE\xB4\xD0\xB4\xC8\xEB\xB1\xEA\xC7\xA9\xA3\xA8\xB1\xEA\xCC\xE2\xA1\xA2\xB8\xE8\xCA"
    "\xD6\xA3\xA9";  // 首未写入标签（标题、歌手）
inline constexpr std::string_view kSummarySeparator = "\xA3\xBB";  // ；
// The download could not begin; the reason follows.
inline constexpr std::string_view kDownloadFailed =
    "\xCF\xC2\xD4\xD8\xCA\xA7\xB0\xDC!!";  // 下载失败!!
inline constexpr std::string_view kRecordFailed =
    "\xA3\xBB\xCF\xC2\xD4\xD8\xBC\xC7\xC2\xBC\xD0\xB4\xC8\xEB\xCA\xA7\xB0\xDC\xA3\xBA";  // ；下载记录写入失败：
// The summary's last line names the list's folder; the box offers to open it.
inline constexpr std::string_view kSavedIn = "\n\xB1\xA3\xB4\xE6\xB5\xBD\xA3\xBA";  // 保存到：
inline constexpr std::string_view kOpenFolderFailed =
    "\xCE\xDE\xB7\xA8\xB4\xF2\xBF\xAA\xCE\xC4\xBC\xFE\xBC\xD0";  // 无法打开文件夹
// "删除失效歌曲" asks first: 删除 N 首失效歌曲？
inline constexpr std::string_view kDeleteDeadSongs = "\xC9\xBE\xB3\xFD ";  // 删除
inline constexpr std::string_view kDeadSongsQuestion =
    " \xCA\xD7\xCA\xA7\xD0\xA7\xB8\xE8\xC7\xFA\xA3\xBF";  // 首失效歌曲？

}  // namespace kavuro::command_texts
