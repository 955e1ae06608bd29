// The layout works in units of the text's scale: 2 for spheres of 64
// pixels and more, 1 below, so that small renders keep legible labels
// without labels dwarfing the spheres.  Cells are as wide as the wider of
// sphere and label, so labels never run into each other.
#include "tools/render/layout.h"

#include <algorithm>

#include "tools/render/font.h"

namespace preview {

Layout lay_out(const Page &page) {
    Layout out;
    const int s = page.size >= 64 ? 2 : 1;
    const int line = font::height * s;
    const int margin = 8 * s;
    int right = 0; // the widest thing so far, from the left edge

    auto place = [&](int x, int y, const std::string &text, Rgb colour) {
        out.texts.push_back({x, y, s, text, colour});
        right = std::max(right, x + text_width(text, s));
    };

    int y = margin;
    for (std::size_t i = 0; i < page.title.size(); ++i) {
        place(margin, y, page.title[i], i == 0 ? ink : faint);
        y += line + 4 * s;
    }
    y += 4 * s;

    // Row labels take a column of their own at the left.
    int label_column = 0;
    for (const std::string &r : page.rows)
        label_column = std::max(label_column, text_width(r, s));
    label_column = std::max(label_column, text_width(page.row_axis, s));
    if (label_column)
        label_column += 6 * s;

    int cell = page.size;
    for (const std::string &c : page.columns)
        cell = std::max(cell, text_width(c, s));
    const int gap = 6 * s + page.size / 10;
    const int grid_x = margin + label_column;
    const int grid_width = page.columns_count * cell + (page.columns_count - 1) * gap;

    if (!page.column_axis.empty()) {
        place(grid_x + (grid_width - text_width(page.column_axis, s)) / 2, y, page.column_axis,
              faint);
        y += line + 4 * s;
    }
    if (!page.columns.empty()) {
        if (!page.row_axis.empty())
            place(margin, y, page.row_axis, faint);
        for (int c = 0; c < page.columns_count; ++c) {
            const std::string &label = page.columns[static_cast<std::size_t>(c)];
            place(grid_x + c * (cell + gap) + (cell - text_width(label, s)) / 2, y, label, ink);
        }
        y += line + 4 * s;
    }

    const int grid_y = y;
    for (int r = 0; r < page.rows_count; ++r) {
        const int row_y = grid_y + r * (page.size + gap);
        if (!page.rows.empty()) {
            const std::string &label = page.rows[static_cast<std::size_t>(r)];
            place(grid_x - 6 * s - text_width(label, s), row_y + (page.size - line) / 2, label,
                  ink);
        }
        for (int c = 0; c < page.columns_count; ++c)
            out.spheres.push_back(
                {grid_x + c * (cell + gap) + (cell - page.size) / 2, row_y, page.size, page.size});
    }
    const int grid_height = page.rows_count * page.size + (page.rows_count - 1) * gap;
    right = std::max(right, grid_x + grid_width);
    int bottom = grid_y + grid_height;

    if (page.bar) {
        // Tall enough for its three labels apart, even beside a small sphere.
        out.bar = {grid_x + grid_width + 2 * margin, grid_y, 10 * s,
                   std::max(grid_height, 5 * line)};
        const int label_x = out.bar.x + out.bar.width + 4 * s;
        place(label_x, out.bar.y, page.bar_labels[0], ink);
        place(label_x, out.bar.y + (out.bar.height - line) / 2, page.bar_labels[1], ink);
        place(label_x, out.bar.y + out.bar.height - line, page.bar_labels[2], ink);
        right = std::max(right, out.bar.x + out.bar.width);
        bottom = std::max(bottom, out.bar.y + out.bar.height);
    }

    y = bottom + margin;
    for (const std::string &note : page.notes) {
        place(margin, y, note, faint);
        y += line + 4 * s;
    }
    if (page.notes.empty())
        y = bottom;
    out.width = right + margin;
    out.height = y + margin;
    return out;
}

} // namespace preview
