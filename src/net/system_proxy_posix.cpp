#include "net/system_proxy.h"

namespace kavuro {

std::optional<ProxySetting> SystemProxy() {
    return std::nullopt;  // the environment alone, which libcurl reads
}

}  // namespace kavuro
