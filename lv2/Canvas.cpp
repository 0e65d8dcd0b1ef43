/*
 * Keeps the pixels row-major in one vector at index y * width + x; Set, At and the line helpers
 * check bounds, so drawing off the picture is dropped.
 */
#include "lv2/Canvas.h"

#include <algorithm>

namespace lv2 {

void Canvas::Reset(std::int32_t width, std::int32_t height, Colour background) {
    // Both sides are at least 1, so the picture is never empty and data() points at a pixel.
    m_width = std::max(width, 1);
    m_height = std::max(height, 1);
    m_pixels.assign(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height),
                    background);
}

Colour Canvas::At(std::int32_t x, std::int32_t y) const {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return 0;
    return m_pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) +
                    static_cast<std::size_t>(x)];
}

void Canvas::Set(std::int32_t x, std::int32_t y, Colour colour) {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return;
    m_pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) +
             static_cast<std::size_t>(x)] = colour;
}

void Canvas::Column(std::int32_t x, std::int32_t y0, std::int32_t y1, Colour colour) {
    if (y0 > y1) std::swap(y0, y1);
    // Rows are clipped here and the column by Set, so Column(5, -10, 3) on a 4-high canvas fills
    // rows 0 to 3.
    for (std::int32_t y = std::max(y0, 0); y <= std::min(y1, m_height - 1); ++y) {
        Set(x, y, colour);
    }
}

void Canvas::Row(std::int32_t y, Colour colour) {
    for (std::int32_t x = 0; x < m_width; ++x) Set(x, y, colour);
}

// The whole height of column `x`, clipped like any column.
void Canvas::Upright(std::int32_t x, Colour colour) { Column(x, 0, m_height - 1, colour); }

}  // namespace lv2
