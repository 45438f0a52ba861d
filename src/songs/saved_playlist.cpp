/*
 * Names and writes the playlists saved beside downloaded songs, each row carrying the file name
 * its song was saved under.
 */
#include "songs/saved_playlist.h"

#include "songs/song_file_name.h"
#include "text/gbk.h"

namespace kavuro {

std::string SharedQqNumber(const std::vector<ListRow>& rows) {
    const Text* shared = nullptr;
    for (const ListRow& row : rows) {
        if (row.qqNumber.empty()) {
            continue;
        }
        // Rows without a number are passed over, and two different numbers mean there is no shared
        // one; the GBK text is compared, and only the result is converted.
        if (shared != nullptr && *shared != row.qqNumber) {
            return {};
        }
        shared = &row.qqNumber;
    }
    return shared == nullptr ? std::string() : GbkToUtf8(*shared);
}

std::string SavedPlaylistName(std::string_view qqNumber, ListFormat format) {
    return SafeFileName((qqNumber.empty() ? std::string() : std::string(qqNumber) + " ") +
                        "播放列表." + std::string(FormatName(format)));
}

std::error_code WriteSavedPlaylist(const DownloadFolder& folder, std::string_view name,
                                   const std::vector<SavedSongFile>& songs, ListFormat format,
                                   WriteReport* report) {
    ListToWrite playlist;
    playlist.rows.reserve(songs.size());
    for (const SavedSongFile& song : songs) {
        ListRow row = song.row;
        // Each row is copied, so the caller's rows get no saved file name.
        row.savedFile = song.fileName;
        playlist.rows.push_back(std::move(row));
    }
    return folder.ReplaceWhole(name, WriteList(playlist, format, report));
}

}  // namespace kavuro
