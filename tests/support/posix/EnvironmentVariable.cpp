/*
 * Sets and removes variables of this process's environment through the C library, replacing a
 * value already there.
 */
#include "tests/support/EnvironmentVariable.h"

#include <cstdlib>

namespace testsupport {

void SetEnvironmentValue(const std::string& name, const std::string& value) {
  setenv(name.c_str(), value.c_str(), 1);
}

void RemoveEnvironmentValue(const std::string& name) { unsetenv(name.c_str()); }

}  // namespace testsupport
