#include "tests/support/EnvironmentVariable.h"

#include <stdlib.h>

namespace testsupport {

// _putenv_s changes the C library's copy and the process's environment
// block alike, so the library sees the value whichever way it reads it.
void SetEnvironmentValue(const std::string& name, const std::string& value) {
  _putenv_s(name.c_str(), value.c_str());
}

void RemoveEnvironmentValue(const std::string& name) { _putenv_s(name.c_str(), ""); }

}  // namespace testsupport
