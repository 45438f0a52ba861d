// The song's title and artist written into a saved song, in the tag its format's players
// read: MP3 (and WAV) an ID3v2.3 tag in UTF-16, M4A its item atoms, WMA the ASF content
// description, FLAC and Ogg their Vorbis comments.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "songs/download_folder.h"

namespace kavuro {

struct SongTags {
    enum class Kind {
        Written,          // the missing title, artist or both are in the file now
        AlreadyTagged,    // it had both, or there was nothing to add: left as it was
        NoTagsForFormat,  // a format no tags are written into (".aac", ".mid", ...)
        NotThatFormat,    // its bytes are not the format the extension names
        Damaged,          // the format's own structure is broken or cut short
        ReadOnly,         // the file may not be written (read-only, or held by another program)
        CannotOpen,       // missing, or cannot be read
        WriteFailed,      // no room for the tagged copy, or it could not be saved or put in place
    };
    Kind kind = Kind::WriteFailed;
    std::string reason;  // in plain English, unless tagged

    // Written or AlreadyTagged.
    bool Tagged() const { return kind == Kind::Written || kind == Kind::AlreadyTagged; }
};

// Writes title and artist (UTF-8; blank ones are not written) into the file name of folder, whose
// format extension names (".mp3", ".m4a", ".wma", ".flac", ".ogg", ".opus", ".wav", ..., in any
// case): the file's own name, a ".part", says nothing, and its bytes must agree with extension. A
// title or artist the file already has stays; an empty one is filled. The audio, an ID3v1 tag and
// tags of other kinds stay byte for byte; no ID3v1 or APE tag is added.
//
// The tags are written into a copy beside it (name + ".tags", made through the folder, so
// that nothing planted under that name is followed), read back, and only then does the
// copy replace it: unless Written, the file is left as it was, whatever its bytes, and no
// copy stays. It must not be open elsewhere. Different files may be tagged on different
// threads at once.
SongTags WriteSongTags(const DownloadFolder& folder, std::string_view name,
                       std::string_view extension, std::string_view title, std::string_view artist);

}  // namespace kavuro
