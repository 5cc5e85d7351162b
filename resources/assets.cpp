/*
 * Wraps the embedded bytes between each pair of begin and end symbols in a span, so callers read
 * them in place, uncopied.
 */
#include "resources/assets.h"

extern "C" {
extern const std::uint8_t anigif_animation_gif_begin[];
extern const std::uint8_t anigif_animation_gif_end[];
extern const std::uint8_t anigif_notice_bmp_begin[];
extern const std::uint8_t anigif_notice_bmp_end[];
}

std::span<const std::uint8_t> BuiltInAnimationGif() {
    return {anigif_animation_gif_begin, anigif_animation_gif_end};
}

std::span<const std::uint8_t> NoticeBitmap() { return {anigif_notice_bmp_begin, anigif_notice_bmp_end}; }
