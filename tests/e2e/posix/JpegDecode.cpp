// Decoding on Linux: libjpeg, through the simulator's codec.
#include "simulator/JpegCodec.h"
#include "tests/e2e/PictureChecks.h"

namespace e2etest {

bool DecodeJpeg(const std::vector<uint8_t>& file, unsigned& width, unsigned& height,
                std::vector<uint8_t>& rgb, std::string& problem) {
  simulator::DecodedJpeg image;
  if (!simulator::JpegCodec::Decode(file, image)) {
    problem = image.error;
    return false;
  }
  width = image.width;
  height = image.height;
  rgb = image.pixels;
  return true;
}

}  // namespace e2etest
