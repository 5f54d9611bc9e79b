// Sets an environment variable of the test process for as long as the
// object lives, and removes it again: for the settings the library reads
// from the environment (the preset folder, the trace). Each system's form
// is in support/posix/ and support/windows/.
#pragma once

#include <string>

namespace testsupport {

class ScopedEnvironmentVariable {
public:
  // An empty value leaves the variable unset.
  ScopedEnvironmentVariable(std::string name, const std::string& value);
  ~ScopedEnvironmentVariable();
  ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
  ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

private:
  std::string name_;
};

// The system's call, for the two forms above.
void SetEnvironmentValue(const std::string& name, const std::string& value);
void RemoveEnvironmentValue(const std::string& name);

}  // namespace testsupport
