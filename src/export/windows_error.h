// Windows' error codes as the portable errors the rest of Kavuro knows (std::errc), so
// that a failure reads the same to the user on both platforms. Windows builds only.
#pragma once

#include <system_error>

namespace kavuro {

std::error_code FromWindowsError(unsigned long error);

}  // namespace kavuro
