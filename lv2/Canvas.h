// A picture's pixels as the inline-display extension hands them to a host:
// ARGB32, one 32-bit word per pixel (alpha in the top byte), rows packed, row
// 0 at the top. Every colour drawn here is opaque, so premultiplied and plain
// alpha read alike. Drawing outside the picture is clipped.
#pragma once

#include <cstdint>
#include <vector>

namespace lv2 {

using Colour = std::uint32_t;  // 0xAARRGGBB

class Canvas {
public:
    // `width` x `height`, at least 1 x 1, filled with `background`.
    void Reset(std::int32_t width, std::int32_t height, Colour background);

    std::int32_t width() const { return m_width; }
    std::int32_t height() const { return m_height; }
    std::int32_t stride() const { return m_width * 4; }  // bytes
    unsigned char* data() { return reinterpret_cast<unsigned char*>(m_pixels.data()); }
    Colour At(std::int32_t x, std::int32_t y) const;  // 0 outside

    void Set(std::int32_t x, std::int32_t y, Colour colour);
    // Rows `y0` to `y1` (either order) of column `x`.
    void Column(std::int32_t x, std::int32_t y0, std::int32_t y1, Colour colour);
    void Row(std::int32_t y, Colour colour);      // the whole row
    void Upright(std::int32_t x, Colour colour);  // the whole column

private:
    std::int32_t m_width = 0, m_height = 0;
    std::vector<Colour> m_pixels;
};

}  // namespace lv2
