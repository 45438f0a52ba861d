#include <cstdlib>

#include "support/environment.h"

namespace kavuro::test {

// _putenv_s changes the C runtime's copy, which getenv (and so libcurl) reads, and
// Windows' own.
void SetEnvironment(const std::string& name, const std::string& value) {
    _putenv_s(name.c_str(), value.c_str());
}

void SetEnvironmentDefault(const std::string& name, const std::string& value) {
    if (std::getenv(name.c_str()) == nullptr) {
        SetEnvironment(name, value);
    }
}

void UnsetEnvironment(const std::string& name) {
    _putenv_s(name.c_str(), "");  // an empty value removes the variable
}

}  // namespace kavuro::test
