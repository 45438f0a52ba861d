/*
 * Backs both calls with POSIX: the descriptor is STDIN_FILENO and each read is one plain read().
 */
#include <unistd.h>

#include "support/standard_input.h"

namespace kavuro::test {

int StandardInputDescriptor() {
    return STDIN_FILENO;
}

std::ptrdiff_t ReadStandardInput(char* buffer, std::size_t size) {
    return ::read(STDIN_FILENO, buffer, size);
}

}  // namespace kavuro::test
