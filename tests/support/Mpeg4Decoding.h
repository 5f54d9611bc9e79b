// FFmpeg as the independent decoder of MPEG-4 Part 2 elementary streams
// for the tests: what it decodes, and what it says of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// Decodes `stream` with FFmpeg into raw 4:2:0 pictures of `width` x
// `height`, one for each decoded picture. False with `error` set when
// FFmpeg fails or its decoder reports anything.
bool DecodeMpeg4(const std::vector<uint8_t>& stream, unsigned width, unsigned height,
                 std::vector<std::vector<uint8_t>>& pictures, std::string& error);

// What FFmpeg's decoder reports of `stream`; empty when it decodes cleanly.
std::string Mpeg4DecodeErrors(const std::vector<uint8_t>& stream);

}  // namespace testsupport
