// The Windows build has no libintl: kavuro-list speaks English there for now. A table
// compiled in from po/zh_CN.po, chosen by the user's UI language, would take its place.
#include "cli/cli_translation.h"

namespace kavuro::cli {

void StartTranslation() {}

const char* Translate(const char* english) {
    return english;
}

}  // namespace kavuro::cli
