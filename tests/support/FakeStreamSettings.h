// A host's description of one stream for tests: picture size, frame period
// and quality, as the video capture object reads them.
#pragma once

#include <cstdint>

#include "host/StreamSettings.h"

namespace testsupport {

class FakeStreamSettings final : public korvel::ipcapture::IIPStreamSettings,
                           private korvel::ipcapture::IIPPictureFormat,
                           private korvel::ipcapture::IIPResolution,
                           private korvel::ipcapture::IIPRateSettings {
public:
  NEWORISTRA_OBJECT_SLOT0(FakeStreamSettings)
  FakeStreamSettings(uint16_t width, uint16_t height, uint16_t framePeriodMs, uint16_t quality)
      : width_(width), height_(height), framePeriodMs_(framePeriodMs), quality_(quality) {}

  korvel::ipcapture::IIPPictureFormat* GetPictureFormat() override { return this; }
  korvel::ipcapture::IIPRateSettings* GetRateSettings() override { return this; }
  // The resolution alone, as ChangeResolution takes it.
  korvel::ipcapture::IIPResolution* Resolution() { return this; }

private:
  korvel::ipcapture::IIPResolution* GetResolution() override { return this; }
  uint16_t GetWidth() override { return width_; }
  uint16_t GetHeight() override { return height_; }
  uint16_t GetFramePeriod() override { return framePeriodMs_; }
  uint16_t GetQuality() override { return quality_; }

  uint16_t width_;
  uint16_t height_;
  uint16_t framePeriodMs_;
  uint16_t quality_;
};

}  // namespace testsupport
