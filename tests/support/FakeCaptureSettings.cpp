#include "tests/support/FakeCaptureSettings.h"

namespace testsupport {

void FakeCaptureSettings::SetGroup1Defaults() {
  parameters = {
      {1, "5000"},        {2, "1"},    {3, "0"},   {4, "16"},
      {5, "4"},           {6, "3000"}, {7, "256"}, {8, "256,512,768,1000,1500,2000,3000,e"},
      {9, "000A1B2C3D4E"}};
}

void FakeCaptureSettings::SetGroup2Defaults() { parameters = {{1, "5000"}, {2, "2"}, {3, "0"}}; }

const char* FakeCaptureSettings::GetParameter(int32_t index) {
  const auto found = parameters.find(index);
  // The pointer refers to the map's own string and holds only until that entry is changed or
  // removed.
  return found == parameters.end() ? nullptr : found->second.c_str();
}

}  // namespace testsupport
