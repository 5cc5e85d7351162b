/*
 * Paints one frame of a looping night landscape whose mountains, stars and aurora are mirrored in
 * a lake. RenderAuroraFrame turns the frame number into a phase angle, shades land and sky into a
 * float buffer, then samples that buffer for the lake, so the upper rows must be complete first.
 * No state is kept between frames: a pixel depends on just its position and the phase. Wherever
 * the phase enters a sine it is multiplied by a whole number, so the last frame leads back into
 * the first.
 */
#include "resources/generator/aurora.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace gen {
namespace {

constexpr float kTau = 6.28318530718f;
constexpr int kWaterLine = 200;  // first row of the lake

// Light in units of 0 to 255 but not clamped, so sky, stars and curtains can add up past 255 until
// Channel cuts them off.
struct Colour {
    float r = 0, g = 0, b = 0;
    Colour operator+(const Colour& o) const { return {r + o.r, g + o.g, b + o.b}; }
    Colour operator*(float k) const { return {r * k, g * k, b * k}; }
};

Colour Mix(const Colour& a, const Colour& b, float k) { return a * (1 - k) + b * k; }

// Unsigned overflow wraps by definition, so a pixel gets the same value in every frame, which
// keeps the stars in place.
std::uint32_t Hash(std::uint32_t x, std::uint32_t y, std::uint32_t salt) {
    std::uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u ^ salt * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

float Unit(std::uint32_t h) { return static_cast<float>(h & 0xFFFF) / 65535.0f; }

// Two mountain ranges; the far one is hazier and higher.
float FarRidge(int x) {
    const float fx = static_cast<float>(x);
    return 158 + 16 * std::sin(fx * 0.017f + 0.6f) + 8 * std::sin(fx * 0.041f + 2.2f) +
           3 * std::sin(fx * 0.11f + 0.9f);
}
// Rows count downwards, so a smaller result is a higher crest. The sines add at most 16, which
// keeps the crest at row 198 or higher, so the near range reaches the shore in every column.
float NearRidge(int x) {
    const float fx = static_cast<float>(x);
    return 182 + 9 * std::sin(fx * 0.023f + 2.8f) + 5 * std::sin(fx * 0.067f + 0.4f) +
           2 * std::sin(fx * 0.19f + 1.3f);
}

Colour SkyAt(int y) {
    // The two blends meet at k = 0.6, row 120, where both give middle; row 60 gives k = 0.3,
    // halfway from top to middle.
    const float k = std::clamp(static_cast<float>(y) / kWaterLine, 0.0f, 1.0f);
    const Colour top{5, 7, 26}, middle{14, 18, 52}, horizon{44, 34, 86};
    return k < 0.6f ? Mix(top, middle, k / 0.6f) : Mix(middle, horizon, (k - 0.6f) / 0.4f);
}

// A few stars twinkle, each at its own whole number of beats per loop.
Colour StarAt(int x, int y, float t) {
    const std::uint32_t h = Hash(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), 1);
    if (h % 1000 >= 3) return {};
    float brightness = 70 + 150 * Unit(h >> 10);
    if ((h >> 4) % 3 == 0) {
        const float beats = static_cast<float>(1 + (h >> 6) % 3);
        // The factor swings between 0.2 and 1.0, so a star of brightness 100 dims to 20 but never
        // goes out.
        brightness *= 0.6f + 0.4f * std::sin(beats * t + kTau * Unit(h >> 16));
    }
    const float warm = Unit(h >> 20);
    return Colour{0.85f + 0.15f * warm, 0.9f, 1.0f - 0.15f * warm} * brightness;
}

// The base is the mean row of the lower rim; sway and ripple are how many rows it swings. The sign
// of rayBeats sets which way the rays drift, and hueShift also offsets the folds and the ray
// spacing.
struct Curtain {
    float base, sway, swayFreq, swayPhase, ripple, rippleFreq, ripplePhase, height, hueShift;
    int rayBeats;
};

constexpr Curtain kCurtains[] = {
    {108, 22, 0.011f, 0.3f, 8, 0.029f, 1.7f, 42, 0.0f, 1},
    {78, 15, 0.016f, 2.2f, 6, 0.043f, 0.4f, 30, 2.1f, -1},
};

// Light of one curtain at (x, y): a sharp lower rim fading upwards, broken into rays
// that drift along the curtain, its colour cycling from green to cyan and from violet
// to rose as the loop turns.
Colour CurtainLight(const Curtain& c, int x, int y, float t) {
    const float fx = static_cast<float>(x);
    const float edge = c.base + c.sway * std::sin(fx * c.swayFreq + c.swayPhase + 0.15f * std::sin(t)) +
                       c.ripple * std::sin(fx * c.rippleFreq + c.ripplePhase + 0.35f * std::sin(t + 1.0f));
    const float above = edge - static_cast<float>(y);
    // Skips rows with next to no light left: five heights up, the slow fade is down to exp(-5),
    // under 1 percent.
    if (above < -12 || above > 5 * c.height) return {};
    const float profile = above < 0 ? std::exp(-above * above / 8.0f)
                                    : std::exp(-above / c.height) + 0.5f * std::exp(-above / 4.0f);
    const float slant = fx + 0.2f * above;
    const float wave = 0.5f + 0.5f * std::sin(slant * 0.15f + static_cast<float>(c.rayBeats) * t +
                                              2.2f * std::sin(slant * 0.021f + c.hueShift));
    const float rays = 0.3f + 0.7f * wave * wave;
    const float fold = 0.55f + 0.45f * std::sin(fx * 0.009f + c.hueShift + 0.6f * std::sin(t));
    const float cycle = 0.5f + 0.5f * std::sin(t - fx * 0.03f + c.hueShift);
    const Colour rim = Mix(Colour{60, 255, 140}, Colour{50, 200, 255}, cycle);
    const Colour crown = Mix(Colour{170, 70, 255}, Colour{255, 90, 170}, cycle);
    // The crown colour is reached 1.5 heights above the rim: 63 rows for the first curtain, whose
    // height is 42.
    const float height = std::clamp(above / (1.5f * c.height), 0.0f, 1.0f);
    return Mix(rim, crown, height) * (profile * rays * fold);
}

Colour AuroraAt(int x, int y, float t) {
    Colour sum;
    for (const Curtain& c : kCurtains) sum = sum + CurtainLight(c, x, y, t);
    return sum;
}

// Everything above the water line: sky, stars, aurora, then the ranges in front.
Colour LandscapeAt(int x, int y, float t) {
    // Tested first because the near range hides everything behind it.
    if (static_cast<float>(y) >= NearRidge(x)) {
        const float depth = static_cast<float>(y) - NearRidge(x);
        return Colour{4, 5, 10} + Colour{5, 5, 10} * std::exp(-depth / 4.0f);
    }
    const Colour air = SkyAt(y) + StarAt(x, y, t) + AuroraAt(x, y, t);
    if (static_cast<float>(y) >= FarRidge(x)) {
        // The far range is lit faintly by the sky behind it; static so it stays still.
        const float depth = static_cast<float>(y) - FarRidge(x);
        return Mix(Colour{17, 18, 40}, Colour{10, 11, 24}, std::clamp(depth / 30.0f, 0.0f, 1.0f));
    }
    return air;
}

// The lake mirrors the landscape, darkened, with ripples that grow towards the viewer.
Colour LakeAt(int x, int y, const std::vector<Colour>& above, float t) {
    const float depth = static_cast<float>(y - kWaterLine) + 1;
    const float fy = static_cast<float>(y), fx = static_cast<float>(x);
    const float swell = depth / 70.0f;
    const float dx = swell * 4.0f * std::sin(fy * 0.45f + fx * 0.02f - 2 * t);
    const float dy = swell * 3.0f * std::sin(fy * 0.8f - fx * 0.013f - 3 * t);
    const int sx = std::clamp(static_cast<int>(std::lround(fx + dx)), 0, kSceneWidth - 1);
    // Reflects about the shore: without ripples, row 200 reads row 199 and row 210 reads row 189.
    // The clamps keep rippled samples inside the buffer.
    const int sy = std::clamp(static_cast<int>(std::lround(2.0f * kWaterLine - 1 - fy + dy)), 0, kWaterLine - 1);
    const Colour mirrored = above[static_cast<std::size_t>(sy * kSceneWidth + sx)];
    const float sheen = 0.5f + 0.5f * std::sin(fx * 0.07f + fy * 0.9f + t);
    return mirrored * (0.6f + 0.12f * sheen) + Colour{3, 5, 14};
}

// A fixed 8x8 ordered-dither offset keeps gradients smooth in 256 colours without
// making still areas flicker.
float DitherAt(int x, int y) {
    static constexpr int kBayer[8][8] = {
        {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
        {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
        {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21}};
    return (static_cast<float>(kBayer[y & 7][x & 7]) + 0.5f) / 64.0f - 0.5f;
}

std::uint8_t Channel(float v, float dither) {
    // The dither moves a value by just under 1.5 levels either way, so 100 becomes 99 to 101.
    // Without the clamp, summed light above 255 would wrap in the cast.
    return static_cast<std::uint8_t>(std::clamp(std::lround(v + 3.0f * dither), 0L, 255L));
}

}  // namespace

std::vector<Rgb8> RenderAuroraFrame(int frame) {
    const float t = kTau * static_cast<float>(frame) / kSceneFrames;
    std::vector<Colour> above(static_cast<std::size_t>(kWaterLine) * kSceneWidth);
    for (int y = 0; y < kWaterLine; ++y)
        for (int x = 0; x < kSceneWidth; ++x)
            above[static_cast<std::size_t>(y * kSceneWidth + x)] = LandscapeAt(x, y, t);

    std::vector<Rgb8> out(static_cast<std::size_t>(kSceneWidth) * kSceneHeight);
    for (int y = 0; y < kSceneHeight; ++y) {
        for (int x = 0; x < kSceneWidth; ++x) {
            const Colour c = y < kWaterLine ? above[static_cast<std::size_t>(y * kSceneWidth + x)]
                                            : LakeAt(x, y, above, t);
            // One offset for all three channels shifts the brightness and leaves the hue nearly
            // alone.
            const float d = DitherAt(x, y);
            out[static_cast<std::size_t>(y * kSceneWidth + x)] = {Channel(c.r, d), Channel(c.g, d), Channel(c.b, d)};
        }
    }
    return out;
}

}  // namespace gen
