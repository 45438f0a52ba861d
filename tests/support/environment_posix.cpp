/*
 * Wraps POSIX setenv and unsetenv; setenv's last argument, 1 or 0, decides whether an existing
 * value is overwritten.
 */
#include <stdlib.h>

#include "support/environment.h"

namespace kavuro::test {

void SetEnvironment(const std::string& name, const std::string& value) {
    ::setenv(name.c_str(), value.c_str(), 1);
}

void SetEnvironmentDefault(const std::string& name, const std::string& value) {
    ::setenv(name.c_str(), value.c_str(), 0);
}

void UnsetEnvironment(const std::string& name) {
    ::unsetenv(name.c_str());
}

}  // namespace kavuro::test
