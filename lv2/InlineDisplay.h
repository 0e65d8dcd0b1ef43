// The inline-display extension, declared from its public definition (no
// header of it is packaged): a host that supports it shows a small picture
// a plug-in draws, in its mixer strip and plug-in list.
//
// The plug-in lists kInlineDisplayInterface as lv2:extensionData and
// kInlineDisplayQueueDraw as lv2:optionalFeature. Where the host offers the
// feature, the plug-in may call queue_draw from run() to ask for a new
// picture; the host then calls render on its GUI thread, not in real time.
// The surface render answers is the plug-in's, valid from the first render
// until cleanup: ARGB32 pixels, premultiplied, one 32-bit word per pixel in
// the machine's byte order, rows `stride` bytes apart.
#pragma once

#include <lv2/core/lv2.h>

#include <cstddef>
#include <cstdint>

namespace lv2 {

inline constexpr char kInlineDisplayInterface[] =
    "http://harrisonconsoles.com/lv2/inlinedisplay#interface";
inline constexpr char kInlineDisplayQueueDraw[] =
    "http://harrisonconsoles.com/lv2/inlinedisplay#queue_draw";

// The host's feature data.
struct InlineDisplayQueueDraw {
    void* handle;
    // Asks the host for a render soon. [audio thread]
    void (*queue_draw)(void* handle);
};

struct InlineDisplaySurface {
    unsigned char* data;
    int width;
    int height;
    int stride;  // bytes from one row to the next
};

// The plug-in's extension data.
struct InlineDisplayInterface {
    // The picture, at most max_width x max_height; null: none. [GUI thread]
    InlineDisplaySurface* (*render)(LV2_Handle instance, std::uint32_t max_width,
                                    std::uint32_t max_height);
};

// The C layouts the hosts read.
static_assert(offsetof(InlineDisplaySurface, width) == sizeof(unsigned char*));
static_assert(offsetof(InlineDisplaySurface, height) == sizeof(unsigned char*) + sizeof(int));
static_assert(offsetof(InlineDisplaySurface, stride) == sizeof(unsigned char*) + 2 * sizeof(int));
static_assert(sizeof(int) == 4);
static_assert(offsetof(InlineDisplayQueueDraw, queue_draw) == sizeof(void*));

}  // namespace lv2
