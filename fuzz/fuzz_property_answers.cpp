// Fuzzes the parsing of camera property answers: the bytes are taken as the
// answer of each group-1 page, of the group-2 type page and of the group-1
// clock page, exactly as the readers take an answer they fetched.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "properties/CameraGroupProbe.h"
#include "properties/CameraProperties.h"
#include "properties/Group1CameraProperties.h"
#include "properties/Group2CameraProperties.h"
#include "properties/PageAnswer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  korvel::CPageAnswer answer;
  answer.Assign(reinterpret_cast<const char*>(data), size);

  korvel::CGroup1CameraProperties group1(size % 2);
  korvel::CGroup1CameraProperties::ApplyComportAnswer(answer, group1);
  korvel::CGroup1CameraProperties::ApplyMultimediaAnswer(answer, group1);
  korvel::CGroup1CameraProperties::ApplyGpioAnswer(answer, group1);
  korvel::CGroup1CameraProperties::ApplyChannelAnswer(answer, group1);
  if (group1.ApplyNetworkAnswer(answer) &&
      (group1.GetMacAddress().size() > korvel::CPageAnswer::kMaxValueLength ||
       group1.GetMacAddress().find(':') != std::string::npos)) {
    abort();
  }
  if (group1.GetInputCount() > korvel::CPageAnswer::kMaxTextLength / 4) {
    abort();
  }

  const uint32_t type = korvel::CGroup2CameraProperties::ReadCameraType(answer);
  if (type > 255) {
    abort();
  }
  korvel::CCameraProperties record;
  korvel::CGroup2CameraProperties::ApplyCameraType(type, size % 3 == 0, record);

  korvel::IsGroup1ClockAnswer(answer.Text());
  return 0;
}
