// The frame timer repaints only what a frame changes: the screens are the ones a repaint of
// the whole control shows, pixel for pixel and frame after frame, for the test GIFs and the
// built-in animation, unscaled, fitted, filled and shrunk, mirrored before and while they
// play, on screens of several sizes, painted whole or band by band; and far less is
// presented where frames change little.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "host/Form2.h"
#include "host/gif_saver_form.h"
#include "host/picture_source.h"
#include "tests/host/saver_fixture.h"
#include "tests/support/gif_builder.h"

namespace {

namespace fs = std::filesystem;
using saver::GifSaverForm;
using saver::GifSaverSettings;
using saver::PictureSource;

// A 48 x 32 scene: a still background, then a transparent sprite that walks across it and
// leaves it in turn as it was (disposal 3), as the background (2) and as drawn (1); a frame
// with no opaque pixel at all; a frame of holes through which the picture before shows.
testgif::Bytes WalkingSpriteGif() {
    const std::vector<std::uint32_t> table{0x203040, 0xC0C000, 0x00C0C0, 0xFF0000, 0x00FF00, 0xFFFFFF};
    std::vector<std::uint8_t> background;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 48; ++x) background.push_back(static_cast<std::uint8_t>((x / 6 + y / 4) % 3));
    std::vector<std::uint8_t> sprite;  // a ring: its middle is transparent (5)
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) sprite.push_back(x == 0 || y == 0 || x == 5 || y == 5 ? 3 : 5);
    const std::vector<std::uint8_t> nothing(8 * 4, 5);
    std::vector<std::uint8_t> holes;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) holes.push_back((x + y) % 3 == 0 ? 4 : 5);
    testgif::GifBuilder g;
    g.Header(48, 32, table).Netscape(0);
    g.Gce(1, 5).Image(0, 0, 48, 32, background);
    g.Gce(3, 5, true, 5).Image(2, 3, 6, 6, sprite);
    g.Gce(2, 5, true, 5).Image(12, 8, 6, 6, sprite);
    g.Gce(1, 5, true, 5).Image(24, 14, 6, 6, sprite);
    g.Gce(1, 5, true, 5).Image(40, 0, 8, 4, nothing);
    g.Gce(3, 5, true, 5).Image(26, 20, 20, 10, holes);
    g.Gce(1, 5).SolidImage(44, 28, 4, 4, 4);
    g.Trailer();
    return g.bytes();
}

// Transparent from its first frame, so the control keeps a mask and its back colour shows
// through: the masked paint (fill, AND, OR) repaints in parts as the opaque one does.
testgif::Bytes SeeThroughGif() {
    const std::vector<std::uint32_t> table{0x000000, 0xFF8000, 0x0080FF, 0xFFFFFF};
    std::vector<std::uint8_t> dots;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) dots.push_back((x * 7 + y * 3) % 5 == 0 ? 1 : 3);
    testgif::GifBuilder g;
    g.Header(30, 20, table).Netscape(0);
    g.Gce(1, 6, true, 3).Image(0, 0, 30, 20, dots);
    g.Gce(2, 6, true, 0).SolidImage(5, 5, 4, 3, 2);
    g.Gce(1, 6, true, 0).SolidImage(20, 12, 5, 5, 2);
    g.Trailer();
    return g.bytes();
}

struct Look {
    const char* name;
    int widthPx, heightPx;
    std::int32_t stretch;
    std::int32_t mirror;       // set before the clock runs
    std::int32_t mirrorLater;  // set part way through
    int bufferRows;            // above 0: painted band by band
    // How the saver places the user's picture; none: as the Stretch number above reads.
    std::optional<saver::FitMode> fit = std::nullopt;
};

const Look kLooks[] = {
    {"fitted", 160, 120, ucStretch::Fit, ucMirror::Unmirrored, ucMirror::Unmirrored, 0},
    {"filled, odd size", 333, 197, ucStretch::Fill, ucMirror::Unmirrored, ucMirror::Unmirrored, 0},
    {"unscaled", 100, 75, ucStretch::Unscaled, ucMirror::Unmirrored, ucMirror::Unmirrored, 0},
    {"shrunk on a small screen", 40, 24, ucStretch::ShrinkToFit, ucMirror::Unmirrored, ucMirror::Unmirrored, 0},
    {"reduced", 23, 17, ucStretch::Fit, ucMirror::Unmirrored, ucMirror::Unmirrored, 0},
    {"mirrored both ways", 160, 120, ucStretch::Fill, ucMirror::Both, ucMirror::Unmirrored, 0},
    {"mirrored while playing", 200, 150, ucStretch::Fit, ucMirror::Unmirrored, ucMirror::Horizontal, 0},
    {"in bands", 333, 197, ucStretch::Fit, ucMirror::Vertical, ucMirror::Both, 7},
    // A repaint in parts reaches every tile, and a cropped picture paints its visible rows only.
    {"tiled", 333, 197, ucStretch::Fill, ucMirror::Unmirrored, ucMirror::Unmirrored, 0, saver::FitMode::Tile},
    {"tiled in bands", 333, 197, ucStretch::Fill, ucMirror::Unmirrored, ucMirror::Horizontal, 7, saver::FitMode::Tile},
    {"cropped to fill", 333, 120, ucStretch::Fill, ucMirror::Unmirrored, ucMirror::Unmirrored, 0, saver::FitMode::Fill},
};

class PartialRepaint : public SaverForm {
protected:
    void TearDown() override {
        SaverForm::TearDown();
        fs::remove_all(dir_);
    }

    std::string Write(const std::string& name, const testgif::Bytes& bytes) {
        fs::create_directories(dir_);
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }

    struct Run {
        std::vector<std::vector<std::uint32_t>> screens;
        std::int64_t presentedPx = 0;
    };

    // The screens after each step of the virtual clock, the form playing `path` (none: the
    // built-in animation) as `look` says, its control repainting in parts or whole.
    std::optional<Run> Record(const std::optional<std::string>& path, const Look& look, bool inParts) {
        bufferRows = look.bufferRows;
        Form2* form = nullptr;
        if (path) {
            GifSaverSettings settings;
            settings.fit = look.fit ? *look.fit : *saver::FitFromStretch(look.stretch);
            settings.backColor = 0x306090;
            try {
                form = Start<GifSaverForm>(look.widthPx, look.heightPx, 1, PictureSource::Open(*path, {}, [](std::size_t) { return std::size_t{0}; }), settings);
            } catch (const std::runtime_error&) {
                return std::nullopt;  // a GIF the saver refuses: nothing to compare
            }
        } else {
            form = Start<Form2>(look.widthPx, look.heightPx, 1);
        }
        if (!form) return std::nullopt;
        form->ucAniGIF1().SetPaintsInParts(inParts);
        ucAniGIF& control = form->ucAniGIF1Object();
        if (!path) control.Stretch(look.stretch);
        if (look.mirror != ucMirror::Unmirrored) control.Mirrored(look.mirror);
        Run run;
        app->Advance(0);
        const std::int64_t presentedBefore = screen->presentedPx;
        constexpr int kSteps = 48;
        for (int step = 0; step < kSteps; ++step) {
            if (step == kSteps / 2 && look.mirrorLater != ucMirror::Unmirrored) control.Mirrored(look.mirrorLater);
            app->Advance(step % 3 == 0 ? 40 : 23);
            run.screens.push_back(ScreenPixels());
        }
        run.presentedPx = screen->presentedPx - presentedBefore;
        SaverForm::TearDown();
        return run;
    }

    // Both ways give the same screens; returns the presented pixels (in parts, whole).
    std::pair<std::int64_t, std::int64_t> ExpectSameScreens(const std::optional<std::string>& path) {
        std::pair<std::int64_t, std::int64_t> presented{0, 0};
        for (const Look& look : kLooks) {
            SCOPED_TRACE(look.name);
            const std::optional<Run> whole = Record(path, look, false);
            const std::optional<Run> inParts = Record(path, look, true);
            EXPECT_EQ(whole.has_value(), inParts.has_value());
            if (!whole || !inParts) continue;
            EXPECT_EQ(inParts->screens.size(), whole->screens.size());
            for (std::size_t i = 0; i < whole->screens.size() && i < inParts->screens.size(); ++i)
                if (inParts->screens[i] != whole->screens[i]) {
                    ADD_FAILURE() << "screen " << i << " differs";
                    break;
                }
            EXPECT_LE(inParts->presentedPx, whole->presentedPx);
            presented.first += inParts->presentedPx;
            presented.second += whole->presentedPx;
        }
        return presented;
    }

    fs::path dir_ = fs::temp_directory_path() / ("anigif-partial-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
};

TEST_F(PartialRepaint, TheTestGifsShowWhatAWholeRepaintShows) {
    std::vector<fs::path> gifs;
    for (const fs::directory_entry& e : fs::directory_iterator(fs::path(ANIGIF_GIF_SEEDS))) gifs.push_back(e.path());
    std::sort(gifs.begin(), gifs.end());
    ASSERT_FALSE(gifs.empty());
    int animated = 0;
    for (const fs::path& gif : gifs) {
        SCOPED_TRACE(gif.filename().string());
        // A still picture has no frame timer: nothing of it is repainted in parts.
        if (PictureSource::Open(gif.string(), {}, [](std::size_t) { return std::size_t{0}; }).TakeFirst().picture.Gif()->index.FrameCount() < 2)
            continue;
        ++animated;
        ExpectSameScreens(gif.string());
    }
    EXPECT_GE(animated, 4);
}

TEST_F(PartialRepaint, SpritesAndHolesRepaintLittleAndShowWhatAWholeRepaintShows) {
    const struct {
        const char* name;
        testgif::Bytes bytes;
    } gifs[] = {{"walking-sprite.gif", WalkingSpriteGif()}, {"see-through.gif", SeeThroughGif()}};
    for (const auto& gif : gifs) {
        SCOPED_TRACE(gif.name);
        const auto [inParts, whole] = ExpectSameScreens(Write(gif.name, gif.bytes));
        // Most frames change a few pixels of the 48 x 32 (or 30 x 20) picture.
        EXPECT_LT(inParts * 2, whole);
    }
}

TEST_F(PartialRepaint, TheBuiltInAnimationShowsWhatAWholeRepaintShows) {
    const auto [inParts, whole] = ExpectSameScreens(std::nullopt);
    // Its sky and lake change in every frame, its hills hardly ever.
    EXPECT_LT(inParts, whole);
}

}  // namespace
