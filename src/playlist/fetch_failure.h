// Why a fetch failed, as a kind each front end says in its own words: the window's status
// text (fetch_texts.h) and kavuro-list's status line.
#pragma once

namespace kavuro {

enum class FetchFailure {
    None,
    NoAnswer,          // no answer came: the page read's ending says why
    Status,            // the final status is no success (HttpStatus), or a redirect past
                       // the last one followed (TooManyRedirects)
    Incomplete,        // the answer came cut short: the page read's ending says how
    MatchingTooLong,   // the matcher's time ran out on the answer
    PlaylistCutShort,  // whole as HTTP, but its playlist does not close after its songs
    NotAPlaylist,      // a whole answer that is no playlist
};

}  // namespace kavuro
