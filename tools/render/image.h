// An RGB picture in memory, and the colours of the previews.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace preview {

struct Rgb {
    std::uint8_t r, g, b;
};
static_assert(sizeof(Rgb) == 3, "rows are written as packed RGB");

inline constexpr Rgb background{40, 40, 44};
inline constexpr Rgb ink{230, 230, 230};
inline constexpr Rgb faint{150, 150, 156};

// The signed term: grey at zero, toward orange where it adds and blue where
// it takes away, full at +-range and held there beyond.
Rgb diverging(double value, double range);

class Image {
  public:
    Image(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    const Rgb *row(int y) const { return &rgb_[static_cast<std::size_t>(y) * width_]; }

    // Outside the picture, nothing happens.
    void put(int x, int y, Rgb c);

    // Text with its top left at (x, y), each font pixel scale x scale.
    void text(int x, int y, const std::string &s, int scale, Rgb c);

  private:
    int width_;
    int height_;
    std::vector<Rgb> rgb_;
};

// Width of a text in pixels, without the column after its last character.
int text_width(const std::string &s, int scale);

} // namespace preview
