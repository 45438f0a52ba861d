// The process's environment as tests and benchmarks change it (environment_posix.cpp and
// its Windows twin). Not thread-safe: change it before starting threads that read it.
#pragma once

#include <string>

namespace kavuro::test {

void SetEnvironment(const std::string& name, const std::string& value);
// Sets name only when it is not set at all, so that the caller's choice wins.
void SetEnvironmentDefault(const std::string& name, const std::string& value);
void UnsetEnvironment(const std::string& name);

}  // namespace kavuro::test
