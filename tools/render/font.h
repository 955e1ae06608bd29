// A 5 x 9 pixel font for the text of rendered previews: digits, lowercase
// letters and the signs that numbers and captions need.
#pragma once

#include <cstdint>
#include <string>

namespace font {

constexpr int width = 5;
constexpr int height = 9; // seven rows above the baseline, two below

// The one character beyond ASCII: ± (its Latin-1 code).
constexpr char plus_minus = '\xb1';
constexpr int advance = width + 1; // one column between characters

// Rows of a glyph, top first; bit 4 is the leftmost pixel.  Null for a
// character the font lacks.
const std::uint8_t *glyph(char c);

// The characters of `text` the font lacks, or "".
std::string missing(const std::string &text);

} // namespace font
