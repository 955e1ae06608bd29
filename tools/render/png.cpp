// PNG files through the system's libpng, where the build has it.
#include "tools/render/png.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#if defined(CORVALUME_PNG)
#include <csetjmp>

#include <png.h>

#include "sandbox/utf8.h"
#endif

namespace preview {

#if defined(CORVALUME_PNG)

bool can_write_png() { return true; }

std::string write_png(const Image &image, const std::string &path) {
    // Cleared so that any errno seen later comes from this call.
    errno = 0;
#if defined(_WIN32)
    FILE *file = _wfopen(sandbox::widen(path).c_str(), L"wb");
#else
    FILE *file = std::fopen(path.c_str(), "wb");
#endif
    if (!file)
        return std::strerror(errno);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && info;
    // If libpng fails later, it jumps back here with a nonzero result, which leads to the else
    // branch and marks the write as failed.
    if (ok && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, static_cast<png_uint_32>(image.width()),
                     static_cast<png_uint_32>(image.height()), 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < image.height(); ++y)
            png_write_row(png, reinterpret_cast<png_const_bytep>(image.row(y)));
        png_write_end(png, nullptr);
    } else {
        ok = false;
    }
    // Null pointers are passed for any parts that were never created.
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    // Saved before fclose, which may change errno.
    const int saved = errno;
    if (std::fclose(file) != 0)
        return std::strerror(errno);
    if (!ok)
        return saved ? std::strerror(saved) : "the PNG library failed";
    return "";
}

#else

// Without libpng, render refuses to run before loading the module.
bool can_write_png() { return false; }

std::string write_png(const Image &, const std::string &) {
    return "this build writes no PNG files";
}

#endif

} // namespace preview
