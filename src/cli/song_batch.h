// A song of kavuro-list's downloads, tried again as the batch's numbers are.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stop_token>

#include "cli/batch_fetch.h"
#include "songs/song_download.h"

namespace kavuro::cli {

// One song downloaded, tried again after the batch's back-off while a try may come right.
SongSaved SaveSong(const SongToSave& song, const std::filesystem::path& folder,
                   DownloadRecord& record, const DownloadSettings& download,
                   const BatchSettings& retries, const std::stop_token& stop,
                   const std::function<void(std::uint64_t)>& onBytes);

}  // namespace kavuro::cli
