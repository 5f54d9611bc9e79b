// The host's objects for one live stream: what it asks for and what it hears.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "StreamSettings.h"

class StreamSettings final : public korvel::ipcapture::IIPStreamSettings,
                             private korvel::ipcapture::IIPPictureFormat,
                             private korvel::ipcapture::IIPResolution,
                             private korvel::ipcapture::IIPRateSettings {
public:
  NEWORISTRA_OBJECT_SLOT0(StreamSettings)
  StreamSettings(uint16_t width, uint16_t height, uint16_t framePeriodMs, uint16_t quality)
      : width_(width), height_(height), framePeriodMs_(framePeriodMs), quality_(quality) {}

  korvel::ipcapture::IIPPictureFormat* GetPictureFormat() override { return this; }
  korvel::ipcapture::IIPRateSettings* GetRateSettings() override { return this; }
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

// Tags each frame with its stream, counts the driver's calls and notes when
// the first picture came and the size of the last one.
class StreamCallback final : public korvel::ipcapture::IIPStreamCallback {
public:
  NEWORISTRA_OBJECT_SLOT0(StreamCallback)
  using Clock = std::chrono::steady_clock;

  explicit StreamCallback(uint32_t stream) : stream_(stream) {}

  // Always true: this host takes every picture. (False would tell an
  // MPEG-4 stream to wait for the next key picture; the frame is delivered
  // either way.)
  bool OnFrame(korvel::ipcapture::IIPFrame* frame) override;
  // Every stream start gives one alert before its first picture (the
  // driver's watch starts from no picture at all): that one is the start,
  // not a fault, and is not counted.
  void OnNoPicture() override {
    if (frames_.load() == 0 && !startAlertSeen_.exchange(true)) return;
    ++noPictureAlerts_;
  }

  uint32_t Stream() const { return stream_; }
  uint64_t Frames() const { return frames_.load(); }
  // The size of the last picture (0 before the first).
  uint32_t Width() const { return width_.load(); }
  uint32_t Height() const { return height_.load(); }
  // The alerts after the start's own one.
  uint64_t NoPictureAlerts() const { return noPictureAlerts_.load(); }
  // False until the first picture came.
  bool FirstFrameTime(Clock::time_point& when) const;

private:
  const uint32_t stream_;
  std::atomic<uint64_t> frames_{0};
  std::atomic<uint64_t> noPictureAlerts_{0};
  std::atomic<bool> startAlertSeen_{false};
  std::atomic<uint32_t> width_{0};
  std::atomic<uint32_t> height_{0};
  std::atomic<Clock::rep> firstFrame_{0};  // time since the clock's epoch; 0: none yet
};
