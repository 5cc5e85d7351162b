// Where the saver puts a picture for each way of fitting it: the rectangle the control gets
// in its area, and from it what is cropped and where the back colour shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "host/picture_placement.h"

namespace {

using saver::FitMode;
using saver::PlacePicture;

struct Rect {
    int x, y, width, height;
    bool operator==(const Rect&) const = default;
};

Rect Of(const hs::MonitorRect& r) { return {r.x, r.y, r.width, r.height}; }

std::ostream& operator<<(std::ostream& out, const Rect& r) {
    return out << r.width << "x" << r.height << " at " << r.x << "," << r.y;
}

struct Case {
    std::string name;
    int pictureWidth, pictureHeight;
    hs::MonitorRect area;
    std::vector<std::pair<FitMode, Rect>> expected;
};

const hs::MonitorRect kWide{0, 0, 1600, 900};   // 16:9
const hs::MonitorRect k4By3{0, 0, 1024, 768};   // 4:3
// `--monitors span` over a 1920 x 1080 monitor and a 1280 x 1024 one to its right: the box of both.
const hs::MonitorRect kSpan{0, 0, 3200, 1080};
// `--monitors each`: the second of those on its own.
const hs::MonitorRect kSecond{1920, 0, 1280, 1024};

const Case kCases[] = {
    {"4:3 smaller than a 16:9 screen", 400, 300, kWide,
     {{FitMode::Fit, {200, 0, 1200, 900}},
      {FitMode::Fill, {0, -150, 1600, 1200}},
      {FitMode::Stretch, {0, 0, 1600, 900}},
      {FitMode::Center, {600, 300, 400, 300}},
      {FitMode::Tile, {0, 0, 400, 300}},
      {FitMode::Shrink, {600, 300, 400, 300}}}},
    {"4:3 larger than a 16:9 screen", 2000, 1500, kWide,
     {{FitMode::Fit, {200, 0, 1200, 900}},
      {FitMode::Fill, {0, -150, 1600, 1200}},
      {FitMode::Stretch, {0, 0, 1600, 900}},
      {FitMode::Center, {-200, -300, 2000, 1500}},
      {FitMode::Tile, {0, 0, 2000, 1500}},
      {FitMode::Shrink, {200, 0, 1200, 900}}}},
    // 320 x 768 / 180 is 1365.3: the cropped side loses 170 pixels on the left, 171 on the right.
    {"16:9 smaller than a 4:3 screen", 320, 180, k4By3,
     {{FitMode::Fit, {0, 96, 1024, 576}},
      {FitMode::Fill, {-170, 0, 1365, 768}},
      {FitMode::Stretch, {0, 0, 1024, 768}},
      {FitMode::Center, {352, 294, 320, 180}},
      {FitMode::Tile, {0, 0, 320, 180}},
      {FitMode::Shrink, {352, 294, 320, 180}}}},
    {"16:9 larger than a 4:3 screen", 1920, 1080, k4By3,
     {{FitMode::Fit, {0, 96, 1024, 576}},
      {FitMode::Fill, {-170, 0, 1365, 768}},
      {FitMode::Center, {-448, -156, 1920, 1080}},
      {FitMode::Shrink, {0, 96, 1024, 576}}}},
    {"a picture of the screen's own size", 1600, 900, kWide,
     {{FitMode::Fit, {0, 0, 1600, 900}}, {FitMode::Fill, {0, 0, 1600, 900}}, {FitMode::Shrink, {0, 0, 1600, 900}}}},
    {"spanning two monitors of different sizes", 400, 300, kSpan,
     {{FitMode::Fit, {880, 0, 1440, 1080}},
      {FitMode::Fill, {0, -660, 3200, 2400}},
      {FitMode::Stretch, {0, 0, 3200, 1080}},
      {FitMode::Center, {1400, 390, 400, 300}},
      {FitMode::Tile, {0, 0, 400, 300}}}},
    {"the second monitor on its own", 400, 300, kSecond,
     {{FitMode::Fit, {1920, 32, 1280, 960}},
      {FitMode::Fill, {1920 - 42, 0, 1365, 1024}},
      {FitMode::Center, {2360, 362, 400, 300}},
      {FitMode::Tile, {1920, 0, 400, 300}}}},
    {"no picture yet", 0, 0, kSecond,
     {{FitMode::Fit, {1920, 0, 1280, 1024}}, {FitMode::Center, {1920, 0, 1280, 1024}}, {FitMode::Tile, {1920, 0, 1280, 1024}}}},
};

bool Inside(const Rect& r, const hs::MonitorRect& a) {
    return r.x >= a.x && r.y >= a.y && r.x + r.width <= a.x + a.width && r.y + r.height <= a.y + a.height;
}
bool Covers(const Rect& r, const hs::MonitorRect& a) {
    return r.x <= a.x && r.y <= a.y && r.x + r.width >= a.x + a.width && r.y + r.height >= a.y + a.height;
}

TEST(PlacePicture, LandsWhereEachFitSays) {
    for (const Case& c : kCases) {
        for (const auto& [mode, rect] : c.expected) {
            SCOPED_TRACE(c.name + ", mode " + std::to_string(static_cast<int>(mode)));
            const saver::Placement placement = PlacePicture(mode, c.pictureWidth, c.pictureHeight, c.area);
            EXPECT_EQ(Of(placement.control), rect);
            EXPECT_EQ(placement.tiled, mode == FitMode::Tile && c.pictureWidth > 0);
        }
    }
}

// What the rectangles mean on screen, for every case: the fits show the whole picture (the
// back colour only in the bars, the same on both sides to a pixel) and keep its aspect; fill
// leaves no back colour and crops both ends alike.
TEST(PlacePicture, FitShowsAllOnEvenBarsAndFillCropsEvenly) {
    for (const Case& c : kCases) {
        if (c.pictureWidth == 0) continue;
        SCOPED_TRACE(c.name);
        const Rect fit = Of(PlacePicture(FitMode::Fit, c.pictureWidth, c.pictureHeight, c.area).control);
        const Rect fill = Of(PlacePicture(FitMode::Fill, c.pictureWidth, c.pictureHeight, c.area).control);
        EXPECT_TRUE(Inside(fit, c.area)) << fit;
        EXPECT_TRUE(fit.width == c.area.width || fit.height == c.area.height) << fit;
        EXPECT_TRUE(Covers(fill, c.area)) << fill;
        EXPECT_TRUE(fill.width == c.area.width || fill.height == c.area.height) << fill;
        for (const Rect& r : {fit, fill}) {
            const int before = r.x - c.area.x, after = c.area.x + c.area.width - (r.x + r.width);
            const int above = r.y - c.area.y, below = c.area.y + c.area.height - (r.y + r.height);
            EXPECT_LE(std::abs(before - after), 1) << r;
            EXPECT_LE(std::abs(above - below), 1) << r;
            // The aspect to within the pixel the rounding takes.
            EXPECT_NEAR(double{1.0} * r.width / r.height, double{1.0} * c.pictureWidth / c.pictureHeight,
                        double{1.0} * c.pictureWidth / c.pictureHeight / std::min(r.width, r.height));
        }
    }
}

TEST(FitFromStretch, TheOldStretchNumbersReadAsTheyShowed) {
    EXPECT_EQ(saver::FitFromStretch(0), FitMode::Center);
    EXPECT_EQ(saver::FitFromStretch(1), FitMode::Fit);
    EXPECT_EQ(saver::FitFromStretch(2), FitMode::Stretch);
    EXPECT_EQ(saver::FitFromStretch(3), FitMode::Shrink);
    for (const std::int64_t none : {-1, 4, 9}) EXPECT_EQ(saver::FitFromStretch(none), std::nullopt) << none;
}

}  // namespace
