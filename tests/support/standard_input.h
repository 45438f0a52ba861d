// Standard input read as it arrives, for a program under test that an event loop drives
// (standard_input_posix.cpp).
#pragma once

#include <cstddef>

namespace kavuro::test {

// The descriptor a socket notifier watches for input.
int StandardInputDescriptor();
// One read: the bytes that have arrived (at most size), 0 at the end, negative on error.
std::ptrdiff_t ReadStandardInput(char* buffer, std::size_t size);

}  // namespace kavuro::test
