// Where everything of a preview goes: titles, axis captions, the spheres,
// the colour bar and its labels, and the notes under them.  Every size of
// sphere gets a layout in which no two things overlap.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "tools/render/image.h"

namespace preview {

struct Box {
    int x = 0, y = 0, width = 0, height = 0;
};

struct Placed {
    int x, y, scale;
    std::string text;
    Rgb colour;
};

// What a preview says and shows, before anything is placed.
struct Page {
    std::vector<std::string> title;   // the first line is what the picture shows
    std::string column_axis;          // caption over the columns, "" for none
    std::vector<std::string> columns; // one label per column, or none
    std::string row_axis;             // caption over the row labels, "" for none
    std::vector<std::string> rows;    // one label per row, or none
    int columns_count = 1;
    int rows_count = 1;
    int size = 0;                            // each sphere's width and height
    bool bar = false;                        // a colour bar beside the spheres
    std::array<std::string, 3> bar_labels{}; // top, middle, bottom
    std::vector<std::string> notes;          // under everything
};

struct Layout {
    int width = 0, height = 0;
    std::vector<Box> spheres; // row by row
    Box bar;                  // width 0 without one
    std::vector<Placed> texts;
};

Layout lay_out(const Page &page);

} // namespace preview
