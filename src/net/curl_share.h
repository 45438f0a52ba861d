// The internet handle: the one libcurl share every page read of the process uses.
#pragma once

#include <curl/curl.h>

namespace kavuro {

// Opened by the first caller; null when libcurl cannot be set up, and the next caller
// tries again. Never closed, because a worker may still be reading when the process ends.
CURLSH* ProcessCurlShare();

}  // namespace kavuro
