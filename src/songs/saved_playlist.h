// The playlist of the songs a download saved, beside them: what a player opens to play
// the folder in playlist order. kavuro-list and the window both write it here.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "export/list_writer.h"

namespace kavuro {

struct SavedSongFile {
    ListRow row;           // as the list shows it
    std::string fileName;  // UTF-8, in the folder
};

// The QQ number (UTF-8) of the rows that know theirs, when they all share it; empty when
// they know several or none.
std::string SharedQqNumber(const std::vector<ListRow>& rows);

// "<qqNumber> 播放列表.m3u8" in folder, or "播放列表.m3u8" without a number; a number that
// is no safe file name is made one.
std::filesystem::path SavedPlaylistPath(const std::filesystem::path& folder,
                                        std::string_view qqNumber);

// The songs, in the order given, as an m3u8 of their file names (paths relative to the
// playlist), written whole or not at all.
std::error_code WriteSavedPlaylist(const std::filesystem::path& path,
                                   const std::vector<SavedSongFile>& songs);

}  // namespace kavuro
