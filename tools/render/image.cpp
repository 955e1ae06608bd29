// Pixels, colours and text.
#include "tools/render/image.h"

#include <algorithm>
#include <cmath>

#include "tools/render/font.h"

namespace preview {
namespace {

// Grey at zero; the two ends below are the fully saturated colours for added and removed values.
constexpr Rgb neutral{236, 236, 236};
constexpr Rgb positive{230, 97, 1};
constexpr Rgb negative{33, 102, 172};

// Interpolates each channel linearly, with t clamped to 0..1 so that values beyond the range keep
// the full colour. Example: red going from 236 toward 230 at t = 0.5 gives 233. The channels are
// promoted to int, so a negative difference is handled correctly.
Rgb mix(Rgb a, Rgb b, double t) {
    auto channel = [t](std::uint8_t x, std::uint8_t y) {
        return static_cast<std::uint8_t>(std::lround(x + (y - x) * std::clamp(t, 0.0, 1.0)));
    };
    return {channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b)};
}

} // namespace

// range must not be 0; render always passes a positive value.
Rgb diverging(double value, double range) {
    return value >= 0 ? mix(neutral, positive, value / range)
                      : mix(neutral, negative, -value / range);
}

Image::Image(int width, int height)
    : width_(width), height_(height),
      rgb_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), background) {}

// Writes outside the picture are ignored, so text or boxes that run over the edge cannot overrun
// the buffer.
void Image::put(int x, int y, Rgb c) {
    if (x >= 0 && y >= 0 && x < width_ && y < height_)
        rgb_[static_cast<std::size_t>(y) * width_ + x] = c;
}

void Image::text(int x, int y, const std::string &s, int scale, Rgb c) {
    for (const char ch : s) {
        if (const std::uint8_t *g = font::glyph(ch))
            for (int row = 0; row < font::height; ++row)
                for (int col = 0; col < font::width; ++col)
                    if (g[row] >> (font::width - 1 - col) & 1)
                        for (int dy = 0; dy < scale; ++dy)
                            for (int dx = 0; dx < scale; ++dx)
                                put(x + col * scale + dx, y + row * scale + dy, c);
        // The pen advances even for a character the font lacks, leaving a blank space.
        x += font::advance * scale;
    }
}

int text_width(const std::string &s, int scale) {
    // Example: "58%" at scale 2 is (3 * 6 - 1) * 2 = 34 pixels.
    return s.empty() ? 0 : (static_cast<int>(s.size()) * font::advance - 1) * scale;
}

} // namespace preview
