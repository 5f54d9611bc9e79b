// A tiny built-in bitmap font (5x7 pixels a character, 6 pixels apart) for
// the labels of the contact sheet: digits, letters (drawn as capitals), a
// blank and "#+-./:x". Other characters are drawn as "?".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class BitmapFont {
public:
  static constexpr unsigned kWidth = 5;
  static constexpr unsigned kHeight = 7;
  static constexpr unsigned kAdvance = 6;

  // Draws `text` into an RGB picture (row by row, `width` x `height`) with
  // its top left corner at (left, top), cut to the picture.
  static void Draw(std::vector<uint8_t>& rgb, unsigned width, unsigned height, unsigned left,
                   unsigned top, const std::string& text, uint8_t grey);

  // The pixels of one character: row 0 at the top, bit 4 the leftmost.
  static const uint8_t* Glyph(char c);
};
