#include "tests/support/EnvironmentVariable.h"

#include <utility>

namespace testsupport {

ScopedEnvironmentVariable::ScopedEnvironmentVariable(std::string name, const std::string& value)
    : name_(std::move(name)) {
  if (!value.empty()) {
    SetEnvironmentValue(name_, value);
  }
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable() { RemoveEnvironmentValue(name_); }

}  // namespace testsupport
