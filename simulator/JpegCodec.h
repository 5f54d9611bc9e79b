// libjpeg for the simulator and the tests: encodes pictures into baseline
// JPEG files with the standard Huffman tables, sets a file's restart
// interval without touching its picture, and decodes a JPEG file to pixels.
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
  bool oneTable = false;         // every component quantized by the luminance table
};

class JpegCodec {
public:
  // A baseline JPEG of a deterministic pattern (gradients and fine detail)
  // with the standard Huffman tables. Empty when libjpeg fails.
  static std::vector<uint8_t> EncodeTestPattern(unsigned width, unsigned height,
                                                const JpegEncodeOptions& options);
  // A baseline JPEG of RGB pixels (row by row, `width` x `height`; the
  // seed of `options` is not used). Empty when libjpeg fails.
  static std::vector<uint8_t> Encode(const std::vector<uint8_t>& rgb, unsigned width,
                                     unsigned height, const JpegEncodeOptions& options);
  // The same picture with restart markers every `restartInterval` MCUs (0:
  // none) and the standard Huffman tables, its coefficients unchanged. False
  // with `error` set when libjpeg cannot read the file.
  static bool SetRestartInterval(const std::vector<uint8_t>& jpeg, unsigned restartInterval,
                                 std::vector<uint8_t>& rewritten, std::string& error);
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
