// Writing a picture as a PNG file.
#pragma once

#include <string>

#include "tools/render/image.h"

namespace preview {

// Whether this build can write PNG files at all.
bool can_write_png();

// "" when written, or why not (with the system's reason where there is one).
std::string write_png(const Image &image, const std::string &path);

} // namespace preview
