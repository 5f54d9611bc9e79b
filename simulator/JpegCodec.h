// libjpeg for the tests: encodes a test pattern into a baseline JPEG file
// with the standard Huffman tables, and decodes a JPEG file to pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace simulator {

enum class ChromaSubsampling {
  k420,  // luminance 2x2 (RTP/JPEG type 1)
  k422,  // luminance 2x1 (RTP/JPEG type 0)
};

struct DecodedJpeg {
  unsigned width = 0;
  unsigned height = 0;
  unsigned components = 0;
  std::vector<uint8_t> pixels;  // RGB, row by row
  std::vector<int> warnings;    // libjpeg message codes of the warnings given
  std::string error;            // set when decoding failed
};

struct JpegEncodeOptions {
  ChromaSubsampling subsampling = ChromaSubsampling::k420;
  int quality = 75;
  unsigned restartInterval = 0;  // MCUs; 0 writes no restart markers
  unsigned seed = 0;             // varies the pattern
};

class JpegCodec {
public:
  // A baseline JPEG of a deterministic pattern (gradients and fine detail)
  // with the standard Huffman tables. Empty when libjpeg fails.
  static std::vector<uint8_t> EncodeTestPattern(unsigned width, unsigned height,
                                                const JpegEncodeOptions& options);
  // Decodes to RGB. False with `image.error` set when libjpeg fails.
  static bool Decode(const uint8_t* data, size_t length, DecodedJpeg& image);
  static bool Decode(const std::vector<uint8_t>& data, DecodedJpeg& image) {
    return Decode(data.data(), data.size(), image);
  }
  // libjpeg's code of the warning for a file that ends without an
  // end-of-image marker.
  static int MissingEndOfImageWarning();
};

}  // namespace simulator
