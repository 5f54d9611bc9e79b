// CCameraProperties: what a camera offers, as a property reader found it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "properties/CameraResolution.h"

namespace korvel {

// Picture format codes the readers store.
constexpr uint32_t kFormatCodeJpeg = 2;
constexpr uint32_t kFormatCodeMpeg4 = 4;

class CCameraProperties {
public:
  void SetModelName(const std::string& name) { modelName_ = name; }
  void SetAudio() { audio_ = true; }
  void SetSerialPort() { serialPort_ = true; }
  void SetChannelCount(uint32_t count) { channelCount_ = count; }
  void SetInputCount(uint32_t count) { inputCount_ = count; }
  void SetOutputCount(uint32_t count) { outputCount_ = count; }
  void AddFormatCode(uint32_t code) { formatCodes_.push_back(code); }
  // Appends a copy unless the width is not 0 and an entry of the same width
  // and height is there already.
  void AddResolution(const CameraResolution& resolution);

  const std::string& GetModelName() const { return modelName_; }
  bool HasAudio() const { return audio_; }
  bool HasSerialPort() const { return serialPort_; }
  uint32_t GetChannelCount() const { return channelCount_; }
  uint32_t GetInputCount() const { return inputCount_; }
  uint32_t GetOutputCount() const { return outputCount_; }

  // Walk over the format codes: First restarts it; 0 when none is left.
  uint32_t FirstFormatCode();
  uint32_t NextFormatCode();
  // Walk over the resolutions: First restarts it; null when none is left.
  CameraResolution* FirstResolution();
  CameraResolution* NextResolution();

  const std::vector<uint32_t>& GetFormatCodes() const { return formatCodes_; }
  const std::vector<CameraResolution>& GetResolutions() const { return resolutions_; }

private:
  std::vector<uint32_t> formatCodes_;
  std::vector<CameraResolution> resolutions_;
  std::string modelName_;
  uint32_t channelCount_ = 0;
  uint32_t inputCount_ = 0;
  uint32_t outputCount_ = 0;
  std::size_t formatCursor_ = 0;
  std::size_t resolutionCursor_ = 0;
  bool audio_ = false;
  bool serialPort_ = false;
};

}  // namespace korvel
