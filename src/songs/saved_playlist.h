// The playlists of the songs a download saved, beside them: what a player opens to play
// the folder in playlist order, as an m3u8 and as a GBK m3u for players that read no
// UTF-8. kavuro-list and the window both write them here.
#pragma once

#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "export/list_writer.h"
#include "songs/download_folder.h"

namespace kavuro {

struct SavedSongFile {
    ListRow row;           // as the list shows it
    std::string fileName;  // UTF-8, in the folder
};

// The QQ number (UTF-8) of the rows that know theirs, when they all share it; empty when
// they know several or none.
std::string SharedQqNumber(const std::vector<ListRow>& rows);

// "<qqNumber> 播放列表.m3u8" (or .m3u, as format says), or "播放列表.m3u8" without a
// number; a number that is no safe file name is made one.
std::string SavedPlaylistName(std::string_view qqNumber, ListFormat format);

// The songs, in the order given, as an m3u8 or m3u of their file names (paths relative to
// the playlist), under name in folder, written whole or not at all; refused where anything
// but a regular file has the name (a link is never followed). report: what was left out.
std::error_code WriteSavedPlaylist(const DownloadFolder& folder, std::string_view name,
                                   const std::vector<SavedSongFile>& songs, ListFormat format,
                                   WriteReport* report = nullptr);

}  // namespace kavuro
