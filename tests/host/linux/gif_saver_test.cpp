// The saver form playing the user's GIF on a headless screen with a virtual clock: the
// first frame as the stretch mode asks, the form's own labels, notice and exit rules
// around it, and a folder's GIFs taking turns.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "control/picture_player.h"
#include "host/Form2.h"
#include "host/gif_saver_form.h"
#include "host/picture_source.h"
#include "tests/host/saver_fixture.h"
#include "tests/support/gif_builder.h"
#include "tests/support/webp_builder.h"

namespace {

namespace fs = std::filesystem;
using saver::GifSaverForm;
using saver::GifSaverSettings;
using saver::PictureSource;

constexpr std::uint32_t kLeftRgb = 0xC00000, kRightRgb = 0x0000C0;
constexpr std::uint32_t kLabelRgb = 0xC0C000;

// 40 x 20 pixels: the left half one colour, the right half another.
testgif::Bytes HalvesGif(std::uint32_t leftRgb, std::uint32_t rightRgb) {
    std::vector<std::uint8_t> indices;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) indices.push_back(x < 20 ? 0 : 1);
    testgif::GifBuilder g;
    g.Header(40, 20, {leftRgb, rightRgb}).Image(0, 0, 40, 20, indices).Trailer();
    return g.bytes();
}

testgif::Bytes SolidGif(std::uint32_t rgb) { return HalvesGif(rgb, rgb); }

// A GIF header and nothing to show.
testgif::Bytes EmptyGif() {
    testgif::GifBuilder g;
    g.Header(8, 4, {0xFFFFFF}).Trailer();
    return g.bytes();
}

// Returns the scripted numbers in turn (0 once they run out).
PictureSource::RandomIndex Scripted(std::deque<std::size_t> picks) {
    return [picks](std::size_t) mutable {
        if (picks.empty()) return std::size_t{0};
        const std::size_t pick = picks.front();
        picks.pop_front();
        return pick;
    };
}

// Two full frames of 100 ms, one colour each, looping.
testgif::Bytes BlinkingGif(std::uint32_t firstRgb, std::uint32_t secondRgb) {
    testgif::GifBuilder g;
    g.Header(40, 20, {firstRgb, secondRgb}).Netscape(0);
    g.Gce(1, 10).SolidImage(0, 0, 40, 20, 0);
    g.Gce(1, 10).SolidImage(0, 0, 40, 20, 1);
    g.Trailer();
    return g.bytes();
}

// Reads the folder's GIFs as the saver does, except that each read first waits until the
// test lets it through, or until the form asks it to stop: the test, not the scheduler,
// decides when a read ends.
class ReadGate : public std::enable_shared_from_this<ReadGate> {
public:
    saver::PictureReader Reader() {
        return [gate = shared_from_this()](const fs::path& path, std::stop_token stop) {
            return gate->Read(path, stop);
        };
    }
    void Open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    // Blocks until a read has begun, on whatever thread it runs.
    std::thread::id WaitForARead() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return started_ > 0; });
        return readerThread_;
    }
    int Started() const {
        std::lock_guard lock(mutex_);
        return started_;
    }
    int Stopped() const {
        std::lock_guard lock(mutex_);
        return stopped_;
    }

private:
    std::optional<PreparedPicture> Read(const fs::path& path, std::stop_token stop) {
        std::unique_lock lock(mutex_);
        ++started_;
        readerThread_ = std::this_thread::get_id();
        changed_.notify_all();
        if (!changed_.wait(lock, stop, [this] { return open_; })) {
            ++stopped_;
            return std::nullopt;
        }
        lock.unlock();
        return PictureSource::ReadPreparedPicture(path, stop);
    }

    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    bool open_ = false;
    int started_ = 0;
    int stopped_ = 0;
    std::thread::id readerThread_;
};

class GifSaver : public SaverForm {
protected:
    void SetUp() override { fs::create_directories(dir_); }
    void TearDown() override {
        SaverForm::TearDown();
        fs::remove_all(dir_);
    }
    std::string Write(const std::string& name, const testgif::Bytes& bytes) {
        const fs::path path = dir_ / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }
    GifSaverForm* StartWith(const std::string& path, const GifSaverSettings& settings, int day = 1,
                            PictureSource::RandomIndex random = Scripted({}),
                            saver::PictureReader read = {}) {
        GifSaverForm* form =
            Start<GifSaverForm>(320, 240, day, PictureSource::Open(path, {}, std::move(random)), settings, std::move(read));
        if (form) app->Advance(0);
        return form;
    }
    // Lets the workers finish the folder's next GIF and the message loop hand it to the form,
    // picks that do not load and the picks after them included.
    void DeliverNextGif(GifSaverForm& form) {
        for (int pick = 0; pick < 10 && form.ReadingNextGif(); ++pick) {
            form.WaitForNextGifRead();
            app->Advance(0);
        }
        EXPECT_FALSE(form.ReadingNextGif());
    }
    int CountPixels(std::uint32_t rgb, int x0, int x1, int y0, int y1) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += screen->PixelAt(x, y) == rgb;
        return n;
    }
    fs::path dir_ = fs::temp_directory_path() / ("gif-saver-" + std::to_string(getpid()));
};

struct ScaleCase {
    const char* name;
    saver::FitMode fit;
    std::int32_t backColor;  // 0xBBGGRR
    struct Sample {
        int x, y;
        std::uint32_t rgb;  // 0xRRGGBB
    };
    std::vector<Sample> samples;
};

class FirstFrame : public GifSaver, public ::testing::WithParamInterface<ScaleCase> {};

// The 40 x 20 GIF on a 320 x 240 screen: fitted it is 320 x 160 in the middle, bars above
// and below; filled it is 480 x 240, its sides cropped by 80 pixels each; stretched it
// covers the screen; at its own size (centred, or shrunk, which it needs not be) it is
// 40 x 20 at (140, 110); tiled it repeats from the top-left corner, 40 x 20 apart. Samples
// keep clear of the 15-pixel frame drawn round the screen's edge and of the labels (from y 200).
TEST_P(FirstFrame, OnScreenPlacedAsAskedOnTheBackColour) {
    const ScaleCase& c = GetParam();
    GifSaverSettings settings;
    settings.fit = c.fit;
    settings.backColor = c.backColor;
    settings.clock = false;
    GifSaverForm* form = StartWith(Write("halves.gif", HalvesGif(kLeftRgb, kRightRgb)), settings);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->ucAniGIF1Object().CurrentFrame(), 1);
    for (const auto& s : c.samples)
        EXPECT_EQ(screen->PixelAt(s.x, s.y), s.rgb) << "at " << s.x << "," << s.y;
}

using saver::FitMode;
INSTANTIATE_TEST_SUITE_P(
    Fit, FirstFrame,
    ::testing::Values(
        ScaleCase{"FitKeepsTheAspectBetweenBars", FitMode::Fit, 0,
                  {{40, 120, kLeftRgb}, {280, 120, kRightRgb}, {40, 30, 0}, {280, 210, 0}, {159, 45, kLeftRgb}, {160, 45, kRightRgb}}},
        ScaleCase{"FitOnTheGivenBackColour", FitMode::Fit, 0x000080, {{40, 120, kLeftRgb}, {40, 30, 0x800000}, {40, 210, 0x800000}}},
        ScaleCase{"FillCropsTheSidesEvenly", FitMode::Fill, 0x00FF00,
                  {{20, 20, kLeftRgb}, {159, 120, kLeftRgb}, {160, 120, kRightRgb}, {300, 220, kRightRgb}}},
        ScaleCase{"StretchCoversOutOfAspect", FitMode::Stretch, 0x00FF00, {{20, 20, kLeftRgb}, {300, 220, kRightRgb}, {159, 120, kLeftRgb}}},
        ScaleCase{"CenterAtOwnSize", FitMode::Center, 0x00FF00,
                  {{140, 110, kLeftRgb}, {159, 129, kLeftRgb}, {160, 110, kRightRgb}, {179, 129, kRightRgb},
                   {139, 115, 0x00FF00}, {180, 115, 0x00FF00}, {150, 109, 0x00FF00}, {150, 130, 0x00FF00}}},
        ScaleCase{"ShrinkLeavesASmallGifAtOwnSize", FitMode::Shrink, 0, {{145, 115, kLeftRgb}, {175, 115, kRightRgb}, {100, 80, 0}}},
        ScaleCase{"TileRepeatsFromTheCorner", FitMode::Tile, 0x00FF00,
                  {{19, 19, kLeftRgb}, {20, 19, kRightRgb}, {39, 20, kRightRgb}, {40, 20, kLeftRgb}, {290, 170, kLeftRgb},
                   {300, 170, kRightRgb}, {290, 215, kLeftRgb}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GifSaver, TheSaverFormAroundTheGif) {
    GifSaverForm* form = StartWith(Write("solid.gif", SolidGif(kLeftRgb)), {}, 10);
    ASSERT_NE(form, nullptr);
    // The same layout as the saver's on this screen (4800 x 3600 twips): the picture's area
    // is all of it, the 2:1 GIF fitted in its middle.
    const plat::RECT area = form->ucAniGIF1().AreaRect();
    EXPECT_EQ(std::vector<int>({area.left, area.top, area.right, area.bottom}), std::vector<int>({0, 0, 320, 240}));
    EXPECT_FLOAT_EQ(form->ucAniGIF1().Width(), 4800);
    EXPECT_FLOAT_EQ(form->ucAniGIF1().Height(), 2400);
    EXPECT_FLOAT_EQ(form->ucAniGIF1().Top(), 600);
    EXPECT_FLOAT_EQ(form->Label1().Top(), 3600 - 500 - 100);
    EXPECT_FLOAT_EQ(form->Label1().Left(), 4800 / 2 - (2300 + 2300) / 2 - 500);
    EXPECT_FLOAT_EQ(form->Text1().Top(), 3600 + 1000);
    EXPECT_TRUE(form->Image1().Visible()) << "the 10th is a notice day";
    EXPECT_FALSE(screen->PointerVisible());
    EXPECT_EQ(form->ucAniGIF1Object().Loops(), 0) << "plays without end";
    EXPECT_EQ(form->ChangeTimer(), nullptr) << "a single file never changes";

    app->Advance(1000);
    EXPECT_EQ(form->Label1().Caption(), "12:30:00");
    EXPECT_EQ(form->Label2().Caption(), "10/03/2024");
    EXPECT_GT(CountPixels(kLabelRgb, 0, 320, 200, 233), 50) << "label text drawn over the animation";
}

// A form spanning two monitors: the GIF over the whole of it, the labels and the notice
// centred on the primary monitor's part (here the right half).
TEST_F(GifSaver, LabelsKeepToTheirAreaWhileTheGifCoversTheForm) {
    GifSaverSettings settings;
    settings.fit = saver::FitMode::Stretch;
    settings.labelArea = hs::MonitorRect{640, 0, 640, 240, true};
    PictureSource source = PictureSource::Open(Write("solid.gif", SolidGif(kLeftRgb)), {}, Scripted({}));
    GifSaverForm* form = Start<GifSaverForm>(1280, 240, 10, std::move(source), settings);
    ASSERT_NE(form, nullptr);
    app->Advance(1000);
    EXPECT_FLOAT_EQ(form->ucAniGIF1().Width(), 19200);
    EXPECT_FLOAT_EQ(form->Label1().Left(), 9600 + 9600 / 2 - (2300 + 2300) / 2 - 500);
    EXPECT_FLOAT_EQ(form->Label1().Top(), 3600 - 500 - 100);
    EXPECT_FLOAT_EQ(form->Image1().Left() + form->Image1().Width() / 2, 9600 + 9600 / 2);
    EXPECT_GT(CountPixels(kLabelRgb, 640, 1280, 200, 233), 50) << "label text on the primary part";
    EXPECT_EQ(CountPixels(kLabelRgb, 16, 600, 16, 224), 0) << "none on the other part, inside the frame";
    EXPECT_EQ(screen->PixelAt(100, 100), kLeftRgb) << "the GIF fills the other part too";
}

TEST_F(GifSaver, ExitRulesAreTheSaversOwn) {
    const std::string gif = Write("solid.gif", SolidGif(kLeftRgb));
    struct Exit {
        const char* what;
        void (*act)(hs::HeadlessDisplay&, hs::Application&);
    };
    const Exit exits[] = {
        {"a key", [](hs::HeadlessDisplay& s, hs::Application&) { s.KeyDown('A'); }},
        {"a click on the animation",
         [](hs::HeadlessDisplay& s, hs::Application&) {
             s.MouseDown(hs::vbLeftButton, 100, 100);
             s.MouseUp(hs::vbLeftButton, 100, 100);
         }},
        {"movement 1.2 s after the first",
         [](hs::HeadlessDisplay& s, hs::Application& a) {
             s.MouseMove(100, 100);
             a.Advance(1000);
             s.MouseMove(101, 100);
             a.Advance(0);
             if (a.Ended()) return;  // too early: the check below reports it
             a.Advance(200);
             s.MouseMove(102, 100);
         }},
    };
    for (const Exit& e : exits) {
        SCOPED_TRACE(e.what);
        app.reset();
        ASSERT_NE(StartWith(gif, {}), nullptr);
        e.act(*screen, *app);
        EXPECT_FALSE(app->Ended()) << "ended before the last step";
        app->Advance(0);
        EXPECT_TRUE(app->Ended());
        EXPECT_EQ(app->ExitCode(), 0);
        EXPECT_TRUE(screen->PointerVisible()) << "pointer given back on unload";
    }
}

TEST_F(GifSaver, FolderGifsTakeTurnsAndOneThatDoesNotLoadIsSkipped) {
    Write("a.gif", SolidGif(kLeftRgb));
    Write("b.gif", SolidGif(kRightRgb));
    Write("c-empty.gif", EmptyGif());
    Write("notes.txt", {'h', 'i'});
    GifSaverSettings settings;
    settings.changeAfterSeconds = 30;
    settings.transition = saver::Transition::None;  // each change in one frame
    // The first pass, drawn from the files by name: a.gif, c-empty.gif, b.gif, notes.txt.
    GifSaverForm* form = StartWith(dir_.string(), settings, 1, Scripted({0, 1, 0}));
    ASSERT_NE(form, nullptr);
    ASSERT_NE(form->ChangeTimer(), nullptr);
    EXPECT_EQ(fs::path(form->Source().CurrentPath()).filename(), "a.gif");
    EXPECT_EQ(screen->PixelAt(100, 100), kLeftRgb);

    app->Advance(29999);
    EXPECT_FALSE(form->ReadingNextGif()) << "not yet";
    EXPECT_EQ(screen->PixelAt(100, 100), kLeftRgb);
    app->Advance(1);
    DeliverNextGif(*form);
    EXPECT_EQ(fs::path(form->Source().CurrentPath()).filename(), "b.gif") << "c-empty.gif passed over in the same turn";
    EXPECT_EQ(screen->PixelAt(100, 100), kRightRgb);

    // notes.txt ends the pass; the next begins with a.gif.
    app->Advance(30000);
    DeliverNextGif(*form);
    EXPECT_EQ(fs::path(form->Source().CurrentPath()).filename(), "a.gif");
    EXPECT_EQ(screen->PixelAt(100, 100), kLeftRgb);
}

// A form timer's interval stops short of 66 seconds; changes are often minutes apart.
TEST_F(GifSaver, FolderGifsChangeMinutesApart) {
    Write("a.gif", SolidGif(kLeftRgb));
    Write("b.gif", SolidGif(kRightRgb));
    GifSaverSettings settings;
    settings.changeAfterSeconds = 1800;
    settings.transition = saver::Transition::None;  // each change in one frame
    GifSaverForm* form = StartWith(dir_.string(), settings, 1, Scripted({0, 0}));
    ASSERT_NE(form, nullptr);
    app->Advance(1800 * 1000 - 1);
    EXPECT_FALSE(form->ReadingNextGif()) << "not yet";
    app->Advance(1);
    DeliverNextGif(*form);
    EXPECT_EQ(screen->PixelAt(100, 100), kRightRgb);
}

TEST_F(GifSaver, TheAnimationPlaysOnWhileTheNextGifIsRead) {
    constexpr std::uint32_t kNextRgb = 0x00C000;
    Write("a.gif", BlinkingGif(kLeftRgb, kRightRgb));
    Write("b.gif", SolidGif(kNextRgb));
    auto gate = std::make_shared<ReadGate>();
    GifSaverSettings settings;
    settings.changeAfterSeconds = 30;
    settings.transition = saver::Transition::None;  // each change in one frame
    GifSaverForm* form = StartWith(dir_.string(), settings, 1, Scripted({0, 0}), gate->Reader());
    ASSERT_NE(form, nullptr);

    app->Advance(29999);
    EXPECT_FALSE(form->ReadingNextGif());
    app->Advance(1);
    ASSERT_TRUE(form->ReadingNextGif()) << "the change is due";
    EXPECT_NE(gate->WaitForARead(), std::this_thread::get_id()) << "read off the UI thread";

    // Longer than a turn: the tick that falls meanwhile starts no second read.
    std::set<std::uint32_t> shown;
    for (int step = 0; step < 320; ++step) {
        app->Advance(100);
        shown.insert(screen->PixelAt(100, 100));
    }
    EXPECT_EQ(shown, (std::set<std::uint32_t>{kLeftRgb, kRightRgb})) << "both frames kept coming";
    EXPECT_EQ(fs::path(form->Source().CurrentPath()).filename(), "a.gif");
    EXPECT_TRUE(form->ReadingNextGif());

    gate->Open();
    DeliverNextGif(*form);
    EXPECT_EQ(fs::path(form->Source().CurrentPath()).filename(), "b.gif");
    EXPECT_EQ(screen->PixelAt(100, 100), kNextRgb);
    EXPECT_EQ(gate->Started(), 1);
    EXPECT_EQ(gate->Stopped(), 0);
}

// Monitors powered off: the folder's turns wait with the animation, and a GIF whose read was
// under way when they went off arrives paused; on again, both go on from where they were.
TEST_F(GifSaver, WhileTheMonitorsAreOffTheFolderWaitsItsTurn) {
    Write("a.gif", BlinkingGif(kLeftRgb, kRightRgb));
    Write("b.gif", BlinkingGif(kRightRgb, kLeftRgb));
    auto gate = std::make_shared<ReadGate>();
    GifSaverSettings settings;
    settings.changeAfterSeconds = 30;
    GifSaverForm* form = StartWith(dir_.string(), settings, 1, Scripted({0, 0, 0}), gate->Reader());
    ASSERT_NE(form, nullptr);
    ucAniGIF& gif = form->ucAniGIF1Object();

    app->Advance(30000);
    ASSERT_TRUE(form->ReadingNextGif());
    PowerMonitors(false);
    gate->Open();
    DeliverNextGif(*form);
    EXPECT_EQ(fs::path(form->Source().CurrentPath()).filename(), "b.gif");
    EXPECT_EQ(gif.Action(), ucAnimation::Paused) << "read before the monitors went off";

    app->Advance(90000);
    EXPECT_FALSE(form->ReadingNextGif()) << "no turn while the monitors are off";
    EXPECT_EQ(gate->Started(), 1);

    PowerMonitors(true);
    EXPECT_EQ(gif.Action(), ucAnimation::Playing);
    app->Advance(29999);
    EXPECT_FALSE(form->ReadingNextGif()) << "the turn goes on from where it stopped";
    app->Advance(1);
    // The gate is open: the read may already have come in during that step.
    DeliverNextGif(*form);
    EXPECT_EQ(gate->Started(), 2);
    EXPECT_EQ(fs::path(form->Source().CurrentPath()).filename(), "a.gif");
}

// No worker outlives the form: unloading it, or ending the application under it, stops a
// read that has not finished and waits for its thread.
TEST_F(GifSaver, TheFormGoingStopsTheReadOfTheNextGif) {
    Write("a.gif", SolidGif(kLeftRgb));
    Write("b.gif", SolidGif(kRightRgb));
    GifSaverSettings settings;
    settings.changeAfterSeconds = 30;
    struct Ending {
        const char* what;
        void (*end)(std::unique_ptr<hs::Application>&, hs::HeadlessDisplay&);
    };
    const Ending endings[] = {
        {"a key unloads the form",
         [](std::unique_ptr<hs::Application>& a, hs::HeadlessDisplay& s) {
             s.KeyDown('A');
             a->Advance(0);
             EXPECT_TRUE(a->Ended());
         }},
        {"the application ends", [](std::unique_ptr<hs::Application>& a, hs::HeadlessDisplay&) { a.reset(); }},
    };
    for (const Ending& e : endings) {
        SCOPED_TRACE(e.what);
        auto gate = std::make_shared<ReadGate>();
        ASSERT_NE(StartWith(dir_.string(), settings, 1, Scripted({0, 0}), gate->Reader()), nullptr);
        app->Advance(30000);
        gate->WaitForARead();
        e.end(app, *screen);
        EXPECT_EQ(gate->Stopped(), 1);
        app.reset();
    }
}

TEST_F(GifSaver, FolderPickTriesFilesUntilOneLoadsLookingDeeperWhenAsked) {
    Write("0-empty.gif", EmptyGif());
    Write("1-notes.txt", {'h', 'i'});
    Write("2-good.gif", SolidGif(kLeftRgb));
    Write("deeper/still/3-good.gif", SolidGif(kRightRgb));
    // In name order: the two that do not load are passed over.
    PictureSource source = PictureSource::Open(dir_.string(), {saver::FolderOrder::Name, false}, Scripted({}));
    EXPECT_TRUE(source.IsFolder());
    const PictureSource::First first = source.TakeFirst();
    EXPECT_EQ(fs::path(first.path).filename(), "2-good.gif");
    EXPECT_EQ(first.picture.Gif()->bytes, SolidGif(kLeftRgb));
    EXPECT_EQ(first.picture.Gif()->index.FrameCount(), 1);

    fs::remove(dir_ / "2-good.gif");
    try {
        PictureSource::Open(dir_.string(), {}, Scripted({}));
        ADD_FAILURE() << "a GIF in a subfolder only";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "no picture that plays in the folder " + dir_.string() + " (anigif plays GIF, WebP and APNG)");
    }
    const PictureSource::First deeper = PictureSource::Open(dir_.string(), {saver::FolderOrder::Name, true}, Scripted({})).TakeFirst();
    EXPECT_EQ(fs::path(deeper.path).filename(), "3-good.gif");
}

// Frames of every disposal, with transparency, so that the picture each frame is drawn over
// depends on how the one before it was disposed of.
testgif::Bytes DisposalGif() {
    const std::vector<std::uint32_t> table{0xC00000, 0x00C000, 0x0000C0, 0xFFFFFF};
    std::vector<std::uint8_t> checker;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) checker.push_back((x + y) % 2 ? 2 : 3);
    testgif::GifBuilder g;
    g.Header(16, 12, table).Netscape(0);
    g.Gce(1, 10).SolidImage(0, 0, 16, 12, 0);
    g.Gce(2, 10, true, 3).Image(2, 2, 8, 6, checker);  // back to the background after
    g.Gce(3, 10, true, 3).SolidImage(6, 4, 6, 6, 1);   // back to what was there after
    g.Gce(0, 10).SolidImage(10, 6, 4, 4, 2);
    g.Trailer();
    return g.bytes();
}

// Every screen painted band by band, bands of one row and of a few included, is the screen
// painted whole, frame after frame, and each frame is composed once per repaint however
// many bands the control spans. On a notice day the notice covers this small screen.
TEST_F(GifSaver, PaintedInBandsTheScreenIsWhatItIsPaintedWhole) {
    const std::string path = Write("disposal.gif", DisposalGif());
    struct Run {
        std::vector<std::vector<std::uint32_t>> screens;
        int composed = 0;
    };
    struct Case {
        const char* name;
        bool builtIn;
        int day;
    };
    auto record = [&](const Case& c, int rows) {
        bufferRows = rows;
        Run run;
        GifSaverSettings settings;
        settings.backColor = 0x404040;
        Form2* form = c.builtIn ? Start<Form2>(160, 120, c.day)
                                : Start<GifSaverForm>(160, 120, c.day, PictureSource::Open(path, {}, Scripted({})), settings);
        EXPECT_NE(form, nullptr);
        if (!form) return run;
        EXPECT_EQ(form->Image1().Visible(), c.day == 5);
        form->ucAniGIF1Object().FrameComposed = [&run](std::int32_t) { ++run.composed; };
        for (int step = 0; step < 24; ++step) {
            app->Advance(step == 0 ? 0 : 50);
            run.screens.push_back(ScreenPixels());
        }
        EXPECT_EQ(screen->bufferMoves > 0, rows > 0) << rows;
        SaverForm::TearDown();
        return run;
    };
    const Case cases[] = {
        {"a GIF of every disposal", false, 1}, {"the built-in animation", true, 1}, {"the notice", true, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Run whole = record(c, 0);
        ASSERT_GT(whole.composed, 4);
        if (c.day != 5) {
            ASSERT_GE(std::set(whole.screens.begin(), whole.screens.end()).size(), 5u) << "it should move";
        }
        for (int rows : {1, 7, 50}) {
            SCOPED_TRACE(rows);
            const Run banded = record(c, rows);
            ASSERT_EQ(banded.screens.size(), whole.screens.size());
            for (std::size_t i = 0; i < whole.screens.size(); ++i)
                EXPECT_TRUE(banded.screens[i] == whole.screens[i]) << "screen " << i;
            EXPECT_EQ(banded.composed, whole.composed);
        }
    }
}

// Two monitors of 320 x 240 side by side, a picture on each: the form's own animation and
// labels on the primary (left) half, a pane with its own on the right half.
class TwoPanes : public GifSaver {
protected:
    GifSaverForm* StartOnTwo(const std::string& path, GifSaverSettings settings, int day = 1,
                             PictureSource::RandomIndex random = Scripted({})) {
        settings.labelArea = hs::MonitorRect{0, 0, monitorWidthPx, 240, true};
        settings.panes = {*settings.labelArea, {monitorWidthPx, 0, monitorWidthPx, 240, false}};
        GifSaverForm* form =
            Start<GifSaverForm>(2 * monitorWidthPx, 240, day, PictureSource::Open(path, {}, std::move(random)), settings);
        if (form) app->Advance(0);
        return form;
    }
    int monitorWidthPx = 320;
};

TEST_F(TwoPanes, EachMonitorShowsTheGifAndTheLabelsLaidOutAgainstItself) {
    const std::string gif = Write("halves.gif", HalvesGif(kLeftRgb, kRightRgb));
    GifSaverForm* form = StartOnTwo(gif, {});
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(form->Panes().size(), 1u);
    const Form2::Pane& pane = form->Panes().front();
    app->Advance(1000);
    // Fitted into each 320 x 240 half: 320 x 160 in its middle, the GIF's halves side by side.
    for (const int x0 : {0, 320}) {
        SCOPED_TRACE(x0);
        EXPECT_EQ(screen->PixelAt(x0 + 40, 80), kLeftRgb);
        EXPECT_EQ(screen->PixelAt(x0 + 280, 80), kRightRgb);
        EXPECT_EQ(screen->PixelAt(x0 + 40, 30), 0u) << "back colour above the picture";
        EXPECT_EQ(screen->PixelAt(x0 + 40, 205), 0u) << "back colour below the picture";
        EXPECT_GT(CountPixels(kLabelRgb, x0, x0 + 320, 200, 233), 50) << "clock and date near the bottom";
    }
    EXPECT_EQ(pane.clock->Caption(), "12:30:00");
    EXPECT_EQ(pane.date->Caption(), "01/03/2024");
    EXPECT_FLOAT_EQ(pane.clock->Left() - form->Label1().Left(), 4800);
    EXPECT_FLOAT_EQ(pane.clock->Top(), form->Label1().Top());
    EXPECT_FLOAT_EQ(form->ucAniGIF1().Width(), 4800) << "the form's own animation keeps to the primary";
    EXPECT_EQ(std::count_if(form->Controls().begin(), form->Controls().end(),
                            [](const auto& c) {
                                auto* hosted = dynamic_cast<hs::HostedControl*>(c.get());
                                return hosted && dynamic_cast<ucAniGIF*>(&hosted->Object());
                            }),
              1)
        << "one file is decoded once, by the form's own control";

    // The notice (larger than these small monitors) is centred on the primary alone.
    app.reset();
    form = StartOnTwo(gif, {}, 10);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->Image1().Visible());
    EXPECT_FLOAT_EQ(form->Image1().Left() + form->Image1().Width() / 2, 2400);
    EXPECT_EQ(std::count_if(form->Controls().begin(), form->Controls().end(),
                            [](const auto& c) { return dynamic_cast<const hs::Image*>(c.get()) != nullptr; }),
              1);
}

TEST_F(TwoPanes, InputOnTheSecondMonitorEndsTheSaver) {
    const std::string gif = Write("solid.gif", SolidGif(kLeftRgb));
    struct Exit {
        const char* what;
        void (*act)(hs::HeadlessDisplay&, hs::Application&);
    };
    const Exit exits[] = {
        {"a click on its animation",
         [](hs::HeadlessDisplay& s, hs::Application&) {
             s.MouseDown(hs::vbLeftButton, 500, 100);
             s.MouseUp(hs::vbLeftButton, 500, 100);
         }},
        // The rule's counter is the form's, whichever monitor the pointer moves on.
        {"movement there 1.2 s after the first on the primary",
         [](hs::HeadlessDisplay& s, hs::Application& a) {
             s.MouseMove(100, 100);
             a.Advance(1000);
             s.MouseMove(500, 100);
             a.Advance(0);
             if (a.Ended()) return;  // too early: the check below reports it
             a.Advance(200);
             s.MouseMove(501, 100);
         }},
    };
    for (const Exit& e : exits) {
        SCOPED_TRACE(e.what);
        app.reset();
        ASSERT_NE(StartOnTwo(gif, {}), nullptr);
        e.act(*screen, *app);
        EXPECT_FALSE(app->Ended()) << "ended before the last step";
        app->Advance(0);
        EXPECT_TRUE(app->Ended());
        EXPECT_EQ(app->ExitCode(), 0);
    }
}

// One file on two monitors of the same size: the other monitor shows every frame exactly as
// the primary does, frames of every disposal included, whole screens and screens painted in
// bands alike, though only the primary's control decodes and composes them.
TEST_F(TwoPanes, TheOtherMonitorShowsEachFrameAsThePrimaryDoes) {
    const std::string gif = Write("disposal.gif", DisposalGif());
    GifSaverSettings settings;
    settings.backColor = 0x404040;
    // Wide enough for the clock and date, which would start left of a narrower monitor, where
    // pixel rounding differs from the other's.
    monitorWidthPx = 400;
    for (const int rows : {0, 7}) {
        SCOPED_TRACE(rows);
        app.reset();
        bufferRows = rows;
        ASSERT_NE(StartOnTwo(gif, settings), nullptr);
        std::set<std::vector<std::uint32_t>> primaryScreens;
        for (int step = 0; step < 24; ++step) {
            app->Advance(50);
            std::vector<std::uint32_t> primary, other;
            for (int y = 0; y < 240; ++y)
                for (int x = 0; x < monitorWidthPx; ++x) {
                    primary.push_back(screen->PixelAt(x, y));
                    other.push_back(screen->PixelAt(x + monitorWidthPx, y));
                }
            EXPECT_TRUE(primary == other) << "step " << step;

            primaryScreens.insert(primary);
        }
        EXPECT_GE(primaryScreens.size(), 4u) << "it should move";
    }
}

// Two frames of 100 ms, each of two halves, the colours swapping sides, looping.
testgif::Bytes SwappingHalvesGif(std::uint32_t firstRgb, std::uint32_t secondRgb) {
    std::vector<std::uint8_t> halves, swapped;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) {
            halves.push_back(x < 20 ? 0 : 1);
            swapped.push_back(x < 20 ? 1 : 0);
        }
    testgif::GifBuilder g;
    g.Header(40, 20, {firstRgb, secondRgb}).Netscape(0);
    g.Gce(1, 10).Image(0, 0, 40, 20, halves);
    g.Gce(1, 10).Image(0, 0, 40, 20, swapped);
    g.Trailer();
    return g.bytes();
}

// A smaller other monitor shows each frame as the control lays it out at that size, not at
// the primary's: an animation's composed canvas covers the control whatever the mode, a
// single picture is fitted.
TEST_F(TwoPanes, ASmallerMonitorShowsTheFramesAtItsOwnSize) {
    GifSaverSettings settings;
    settings.panes = {{0, 0, 320, 240, true}, {320, 0, 160, 120, false}};
    settings.labelArea = settings.panes.front();
    const struct {
        const char* name;
        testgif::Bytes gif;
        std::set<std::uint32_t> leftColours;
    } cases[] = {{"an animation", SwappingHalvesGif(kLeftRgb, kRightRgb), {kLeftRgb, kRightRgb}},
                 {"a single picture", HalvesGif(kLeftRgb, kRightRgb), {kLeftRgb}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app.reset();
        PictureSource source = PictureSource::Open(Write("pane.gif", c.gif), {}, Scripted({}));
        ASSERT_NE(Start<GifSaverForm>(480, 240, 1, std::move(source), settings), nullptr);
        std::set<std::uint32_t> shownLeft;
        for (int step = 0; step < 6; ++step) {
            SCOPED_TRACE(step);
            app->Advance(step == 0 ? 0 : 100);
            const std::uint32_t left = screen->PixelAt(80, 100), right = screen->PixelAt(240, 100);
            ASSERT_NE(left, right);
            EXPECT_EQ(screen->PixelAt(320 + 40, 50), left);
            EXPECT_EQ(screen->PixelAt(320 + 120, 50), right);
            shownLeft.insert(left);
        }
        EXPECT_EQ(shownLeft, c.leftColours);
    }
}

// A folder: the monitors start with different GIFs, and take their turns half the time
// apart, each to a GIF the other does not show.
TEST_F(TwoPanes, FromAFolderEachMonitorHasItsOwnGifAndTurn) {
    constexpr std::uint32_t kThirdRgb = 0x00C000;
    Write("a.gif", SolidGif(kLeftRgb));
    Write("b.gif", SolidGif(kRightRgb));
    Write("c.gif", SolidGif(kThirdRgb));
    GifSaverSettings settings;
    settings.changeAfterSeconds = 30;
    settings.transition = saver::Transition::None;  // each change in one frame
    settings.speedPercent = 200;
    // Always the first file still open to the pick.
    GifSaverForm* form = StartOnTwo(dir_.string(), settings, 1, Scripted({}));
    ASSERT_NE(form, nullptr);
    // Every picture plays as browsers show a GIF, at the chosen speed, whatever it loads later.
    auto expectWebTimingAtTheSpeed = [&] {
        for (const ucAniGIF* control : {&form->ucAniGIF1Object(), &form->Panes().front().picture->ObjectAs<ucAniGIF>()}) {
            EXPECT_EQ(control->GetFrameTiming(), ucAniGIF::FrameTiming::Web);
            EXPECT_EQ(control->SpeedPercent(), 200);
        }
    };
    expectWebTimingAtTheSpeed();
    auto shown = [&] {
        return std::vector<std::uint32_t>{screen->PixelAt(100, 100), screen->PixelAt(420, 100)};
    };
    auto files = [&] {
        return std::vector<fs::path>{fs::path(form->PicturePath(0)).filename(), fs::path(form->PicturePath(1)).filename()};
    };
    EXPECT_EQ(files(), (std::vector<fs::path>{"a.gif", "b.gif"}));
    EXPECT_EQ(shown(), (std::vector<std::uint32_t>{kLeftRgb, kRightRgb}));

    struct Turn {
        long atMs;  // from the start
        std::vector<fs::path> files;
        std::vector<std::uint32_t> shown;
    };
    const Turn turns[] = {
        {15000, {"c.gif", "b.gif"}, {kThirdRgb, kRightRgb}},  // the primary, after half the time
        {30000, {"c.gif", "a.gif"}, {kThirdRgb, kLeftRgb}},   // the other, after the whole
        {45000, {"b.gif", "a.gif"}, {kRightRgb, kLeftRgb}},   // then each every 30 s
    };
    long nowMs = 0;
    for (const Turn& t : turns) {
        SCOPED_TRACE(t.atMs);
        const std::vector<fs::path> before = files();
        app->Advance(t.atMs - 1 - nowMs);
        EXPECT_FALSE(form->ReadingNextGif()) << "not yet";
        EXPECT_EQ(files(), before) << "not yet";
        app->Advance(1);
        nowMs = t.atMs;
        DeliverNextGif(*form);
        EXPECT_EQ(files(), t.files);
        EXPECT_EQ(shown(), t.shown);
    }
    EXPECT_EQ(fs::path(form->Source().CurrentPath()).filename(), "b.gif") << "the source follows the primary";
    expectWebTimingAtTheSpeed();
}

// Monitors that come and go while the saver runs: a monitor that comes gets a picture of its
// own from the folder with the clock and date, one that goes takes its picture with it, and
// the primary's picture and the folder's turns carry on throughout.
TEST_F(GifSaver, AMonitorThatComesGetsAPictureAndOneThatGoesTakesIt) {
    constexpr std::uint32_t kThirdRgb = 0x00C000;
    Write("a.gif", SolidGif(kLeftRgb));
    Write("b.gif", SolidGif(kRightRgb));
    Write("c.gif", SolidGif(kThirdRgb));
    // Wide enough that the primary's labels keep to its half.
    const hs::MonitorRect primary{0, 0, 480, 240, true}, right{480, 0, 480, 240, false};
    saver::SaverMonitors monitors(saver::MonitorMode::Each);
    monitors.Cover({primary});
    GifSaverSettings settings;
    settings.changeAfterSeconds = 30;
    settings.transition = saver::Transition::None;  // each change in one frame
    settings.labelArea = monitors.Latest().labelArea;
    settings.panes = monitors.Latest().panes;
    GifSaverForm* form = Start<GifSaverForm>(480, 240, 1, PictureSource::Open(dir_.string(), {}, Scripted({})), settings);
    ASSERT_NE(form, nullptr);
    form->FollowMonitorChanges(monitors);
    // As the display does it: the windows over the monitors first, then the event.
    auto monitorsBecome = [&](const std::vector<hs::MonitorRect>& found) {
        const hs::SaverCover cover = monitors.Cover(found);
        screen->Resize(cover.formArea.width, cover.formArea.height);
        screen->Inject(hs::InputEvent{hs::InputEvent::Kind::MonitorsChanged});
        app->Advance(0);
    };
    auto labelsOn = [&](int x0) { return CountPixels(kLabelRgb, x0 + 15, x0 + 465, 200, 233); };

    app->Advance(10000);
    monitorsBecome({primary, right});
    ASSERT_EQ(form->Panes().size(), 1u);
    EXPECT_EQ(fs::path(form->PicturePath(0)).filename(), "a.gif");
    EXPECT_EQ(fs::path(form->PicturePath(1)).filename(), "b.gif") << "a GIF no other monitor shows";
    EXPECT_EQ(screen->PixelAt(100, 100), kLeftRgb);
    EXPECT_EQ(screen->PixelAt(580, 100), kRightRgb);
    EXPECT_GT(labelsOn(0), 50);
    EXPECT_GT(labelsOn(480), 50) << "the clock and date at once, not at the next tick";
    EXPECT_EQ(form->Panes().front().clock->Caption(), form->Label1().Caption());

    // The primary's turn comes 30 s after the start, not after the change; the new picture
    // has a whole turn.
    app->Advance(20000);
    DeliverNextGif(*form);
    EXPECT_EQ(fs::path(form->PicturePath(0)).filename(), "c.gif");
    EXPECT_EQ(fs::path(form->PicturePath(1)).filename(), "b.gif");

    monitorsBecome({primary});
    EXPECT_TRUE(form->Panes().empty());
    EXPECT_THROW(form->PicturePath(1), std::out_of_range);
    EXPECT_EQ(screen->PixelAt(100, 100), kThirdRgb);
    EXPECT_GT(labelsOn(0), 50);
    app->Advance(30000);
    DeliverNextGif(*form);
    EXPECT_NE(fs::path(form->PicturePath(0)).filename(), "c.gif") << "the turns go on";

    screen->KeyDown(hs::vbKeySpace);
    app->Advance(0);
    EXPECT_TRUE(app->Ended());
    EXPECT_EQ(app->ExitCode(), 0);
}

// A GIF file larger than its frames may take (here padded with a comment, against a budget of
// 0) is not worth reading whole before the window opens: it is checked from its index alone
// and played from its file, its bytes never held, and its frames show as any other GIF's.
// So it goes whether it is the first GIF or a folder's next: the read-ahead hands over what it
// indexed, and nothing reads the file whole afterwards. Within the budget it is read whole.
TEST_F(GifSaver, ALargeFileIsIndexedFromTheDiskAndPlaysFromIt) {
    std::vector<std::uint8_t> indices;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) indices.push_back(x < 20 ? 0 : 1);
    testgif::GifBuilder g;
    g.Header(40, 20, {kLeftRgb, kRightRgb}).Comment(std::string(std::size_t{1} << 20, 'x'));
    for (int frame = 0; frame < 3; ++frame) g.Gce(0, 10).Image(0, 0, 40, 20, indices);
    const std::string path = Write("large.gif", g.Trailer().bytes());
    Write("a.gif", SolidGif(0x00C000));

    const PictureSource::First first = PictureSource::Open(path, {}, Scripted({}), 0).TakeFirst();
    EXPECT_TRUE(first.picture.Gif()->bytes.empty());
    EXPECT_TRUE(first.picture.Gif()->file.has_value());
    EXPECT_EQ(first.picture.Gif()->index.FrameCount(), 3);
    EXPECT_FALSE(PictureSource::Open(path, {}, Scripted({})).TakeFirst().picture.Gif()->bytes.empty()) << "within the budget";

    GifSaverSettings settings;
    settings.fit = saver::FitMode::Stretch;
    settings.frameMemoryBytes = 0;
    settings.changeAfterSeconds = 30;
    struct Case {
        const char* what;
        std::string path;
        long untilShownMs;
    };
    const Case cases[] = {{"the first GIF", path, 1000}, {"a folder's next, after a.gif", dir_.string(), 31000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<bool> handedOverWithBytes;
        const saver::PictureReader recording = [&](const fs::path& file, std::stop_token stop) {
            std::optional<PreparedPicture> picture = PictureSource::ReaderFor(settings.frameMemoryBytes)(file, stop);
            if (picture) handedOverWithBytes.push_back(!picture->Gif()->bytes.empty());
            return picture;
        };
        // By name: a.gif, then large.gif.
        GifSaverForm* form = Start<GifSaverForm>(
            320, 240, 1, PictureSource::Open(c.path, {saver::FolderOrder::Name, false}, Scripted({}), 0), settings,
            recording);
        ASSERT_NE(form, nullptr);
        app->Advance(c.untilShownMs);
        DeliverNextGif(*form);
        app->Advance(1000);
        EXPECT_EQ(fs::path(form->PicturePath(0)).filename(), "large.gif");
        EXPECT_TRUE(form->ucAniGIF1Object().UsesFrameStore());
        EXPECT_EQ(screen->PixelAt(40, 100), kLeftRgb);
        EXPECT_EQ(screen->PixelAt(280, 100), kRightRgb);
        EXPECT_EQ(handedOverWithBytes, std::vector<bool>(c.path == path ? 0 : 1, false));
        app.reset();
    }
}

}  // namespace

namespace {

// 40 x 20 frames of 100 ms as a WebP, without loss, each frame one colour.
testwebp::Bytes BlinkingWebP(std::uint32_t firstRgb, std::uint32_t secondRgb) {
    return testwebp::EncodeAnimation({{testwebp::SolidRgba(40, 20, firstRgb << 8 | 0xFF), 100},
                                      {testwebp::SolidRgba(40, 20, secondRgb << 8 | 0xFF), 100}});
}

}  // namespace

// A folder's files play by what they are: a WebP under a GIF's name takes its turn, in the
// player, and a GIF after it takes the GIF control back; both play on and keep the exit rules.
TEST_F(GifSaver, AFolderOfGifsAndWebPsTakesTurnsByContent) {
    Write("a.gif", SolidGif(kLeftRgb));
    Write("b.gif", BlinkingWebP(kRightRgb, kLabelRgb));
    Write("c.webp", SolidGif(kLeftRgb ^ 0x00C000));
    GifSaverSettings settings;
    settings.changeAfterSeconds = 30;
    settings.transition = saver::Transition::None;  // each change in one frame
    settings.fit = saver::FitMode::Stretch;
    GifSaverForm* form = StartWith(dir_.string(), settings, 1, Scripted({0, 0, 0}));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(screen->PixelAt(100, 100), kLeftRgb);

    app->Advance(30000);
    DeliverNextGif(*form);
    EXPECT_EQ(fs::path(form->Source().CurrentPath()).filename(), "b.gif");
    ASSERT_NE(dynamic_cast<PicturePlayer*>(&form->ucAniGIF1().Object()), nullptr) << "a WebP plays in the player";
    EXPECT_EQ(screen->PixelAt(100, 100), kRightRgb);
    app->Advance(100);
    EXPECT_EQ(screen->PixelAt(100, 100), kLabelRgb) << "its second frame, on time";

    PowerMonitors(false);
    app->Advance(500);
    EXPECT_EQ(screen->PixelAt(100, 100), kLabelRgb) << "paused while the monitors are off";
    PowerMonitors(true);
    app->Advance(100);
    EXPECT_EQ(screen->PixelAt(100, 100), kRightRgb) << "and on again from where it was";

    app->Advance(30000);
    DeliverNextGif(*form);
    EXPECT_EQ(fs::path(form->Source().CurrentPath()).filename(), "c.webp") << "a GIF under a WebP's name";
    EXPECT_EQ(screen->PixelAt(100, 100), kLeftRgb ^ 0x00C000);
    EXPECT_EQ(form->ucAniGIF1Object().Stretch(), ucStretch::Fill) << "the GIF control back, with the look";

    screen->KeyDown('A');
    app->Advance(0);
    EXPECT_TRUE(app->Ended());
}

// One WebP on two monitors is decoded once: the other shows each of its frames as the
// primary does.
TEST_F(TwoPanes, AWebPShowsOnTheOtherMonitorFrameForFrame) {
    const std::string webp = Write("blink.webp", BlinkingWebP(kLeftRgb, kRightRgb));
    GifSaverSettings settings;
    settings.fit = saver::FitMode::Stretch;
    monitorWidthPx = 400;
    GifSaverForm* form = StartOnTwo(webp, settings);
    ASSERT_NE(form, nullptr);
    for (const std::uint32_t rgb : {kLeftRgb, kRightRgb, kLeftRgb}) {
        EXPECT_EQ(screen->PixelAt(100, 100), rgb);
        EXPECT_EQ(screen->PixelAt(monitorWidthPx + 100, 100), rgb);
        app->Advance(100);
    }
}

namespace {

// Whether each channel of `pixel` lies within one step of the mean of a's and b's.
bool NearMean(std::uint32_t pixel, std::uint32_t a, std::uint32_t b) {
    for (int shift : {0, 8, 16}) {
        const int mean = static_cast<int>((((a >> shift) & 0xFF) + ((b >> shift) & 0xFF)) / 2);
        if (std::abs(static_cast<int>((pixel >> shift) & 0xFF) - mean) > 1) return false;
    }
    return true;
}

// One colour all over, the second frame a patch of it that goes back to the background once
// shown: while it is on screen, the control's canvas no longer holds what the screen shows. A
// pass takes 700 ms, so that the second frame is on screen 30 s after the start.
testgif::Bytes DisposedPatchGif(std::uint32_t rgb) {
    testgif::GifBuilder g;
    g.Header(40, 20, {0x000000, rgb}).Netscape(0);
    g.Gce(1, 10).SolidImage(0, 0, 40, 20, 1);
    g.Gce(2, 60).SolidImage(10, 5, 10, 10, 1);
    g.Trailer();
    return g.bytes();
}

bool FadeUnderWay(const GifSaverForm& form) { return form.FadeTimer() && form.FadeTimer()->Enabled(); }

// A folder of two solid pictures filling the screen, taking turns every 30 s with a fade of
// 800 ms (its midpoint a step of the fade).
class Fade : public GifSaver {
protected:
    static constexpr long kTurnMs = 30000;
    static constexpr std::int32_t kFadeMs = 800;
    GifSaverSettings FadeSettings() const {
        GifSaverSettings settings;
        settings.changeAfterSeconds = kTurnMs / 1000;
        settings.transitionMs = kFadeMs;
        settings.fit = saver::FitMode::Stretch;  // the labels lie over the pictures
        return settings;
    }
};

}  // namespace

// The new picture comes on under the leaving one: only the old at first (as shown, though the
// GIF control has disposed of it), each pixel the mean of the two at the midpoint, only the new at the end, and the clock and date sharp over them
// throughout, a caption written during the fade leaving no trace of the one before.
TEST_F(Fade, FromTheOldPictureThroughTheMeanToTheNew) {
    for (const int rows : {0, 7}) {
        SCOPED_TRACE(rows == 0 ? "painted whole" : "painted in bands");
        bufferRows = rows;
        Write("a.gif", DisposedPatchGif(kLeftRgb));
        Write("b.gif", SolidGif(kRightRgb));
        GifSaverForm* form = StartWith(dir_.string(), FadeSettings(), 1, Scripted({0}));
        ASSERT_NE(form, nullptr);
        app->Advance(kTurnMs - 1);
        const std::vector<std::uint32_t> before = ScreenPixels();
        app->Advance(1);
        DeliverNextGif(*form);
        EXPECT_EQ(fs::path(form->Source().CurrentPath()).filename(), "b.gif");
        EXPECT_TRUE(ScreenPixels() == before) << "the leaving picture alone as the fade begins";
        EXPECT_TRUE(FadeUnderWay(*form));

        SetTime(hs::DateTime{2024, 3, 1, 18, 47, 53});
        form->Timer2_Timer();
        app->Advance(kFadeMs / 2);
        const std::vector<std::uint32_t> midway = ScreenPixels();
        app->Advance(kFadeMs / 2);
        const std::vector<std::uint32_t> after = ScreenPixels();
        EXPECT_FALSE(FadeUnderWay(*form)) << "the fade stops working once it is over";

        // Counted, each kind with the first pixel that went wrong: a fault shows once, not
        // at every pixel of the screen.
        int mixed = 0, inked = 0, captionChanged = 0;
        std::map<std::string, std::pair<int, std::size_t>> wrong;
        auto expect = [&](bool holds, const char* what, std::size_t i) {
            if (holds) return;
            auto [it, first] = wrong.try_emplace(what, 0, i);
            ++it->second.first;
        };
        for (std::size_t i = 0; i < before.size(); ++i) {
            if (before[i] == kLeftRgb && after[i] == kRightRgb) {
                ++mixed;
                expect(NearMean(midway[i], kLeftRgb, kRightRgb), "the mean of the two midway", i);
            }
            if (after[i] == kLabelRgb) {
                ++inked;
                expect(midway[i] == kLabelRgb, "the labels sharp over the fade", i);
            }
            captionChanged += before[i] == kLabelRgb && after[i] == kRightRgb;
            if (before[i] == kLeftRgb) expect(after[i] != kLeftRgb, "only the new at the end", i);
        }
        for (const auto& [what, count] : wrong)
            ADD_FAILURE() << what << ": " << count.first << " pixels, the first at " << count.second % 320 << ","
                          << count.second / 320 << ": " << std::hex << midway[count.second];
        EXPECT_GT(mixed, static_cast<int>(before.size()) * 3 / 4);
        EXPECT_GT(inked, 0);
        EXPECT_GT(captionChanged, 0) << "the caption should have changed during the fade";
        app.reset();
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
}

// The fade covers the place's whole area as each picture is placed there: a wide picture
// fitted with bars above and below fades into a tall one with bars at its sides, and where
// either shows its bars the back colour takes part in the mean; a small picture tiled over the
// screen fades out tile by tile.
TEST_F(Fade, CoversTheWholeAreaAsEachPictureIsPlaced) {
    constexpr std::uint32_t kBackBgr = 0x203040, kBackRgb = 0x403020;
    auto tall = [](std::uint32_t rgb) {
        testgif::GifBuilder g;
        g.Header(10, 20, {rgb}).Image(0, 0, 10, 20, std::vector<std::uint8_t>(200, 0)).Trailer();
        return g.bytes();
    };
    struct Case {
        const char* name;
        saver::FitMode fit;
        testgif::Bytes leaving;
        // Points of the 320 x 240 screen with what the leaving and the coming picture show there.
        std::vector<std::tuple<int, int, std::uint32_t, std::uint32_t>> points;
    };
    // Fitted, the 40 x 20 picture is 320 x 160 from y 40; the 10 x 20 one 120 x 240 from x 100.
    // Tiled, each 10 x 20 picture repeats from the top-left corner over the whole screen (the
    // points keep clear of the form's frame along the edges).
    const Case cases[] = {
        {"fit", saver::FitMode::Fit, SolidGif(kLeftRgb),
         {{150, 20, kBackRgb, kRightRgb}, {50, 100, kLeftRgb, kBackRgb}, {150, 100, kLeftRgb, kRightRgb},
          {50, 20, kBackRgb, kBackRgb}}},
        {"tile", saver::FitMode::Tile, tall(kLeftRgb),
         {{15, 25, kLeftRgb, kRightRgb}, {295, 205, kLeftRgb, kRightRgb}, {155, 115, kLeftRgb, kRightRgb}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write("a.gif", c.leaving);
        Write("b.gif", tall(kRightRgb));
        GifSaverSettings settings = FadeSettings();
        settings.fit = c.fit;
        settings.backColor = kBackBgr;
        settings.clock = false;
        GifSaverForm* form = StartWith(dir_.string(), settings, 1, Scripted({0}));
        ASSERT_NE(form, nullptr);
        for (const auto& [x, y, leaving, coming] : c.points) EXPECT_EQ(screen->PixelAt(x, y), leaving) << x << "," << y;
        app->Advance(kTurnMs);
        DeliverNextGif(*form);
        app->Advance(kFadeMs / 2);
        for (const auto& [x, y, leaving, coming] : c.points)
            EXPECT_TRUE(NearMean(screen->PixelAt(x, y), leaving, coming))
                << x << "," << y << " midway: " << std::hex << screen->PixelAt(x, y);
        app->Advance(kFadeMs / 2);
        for (const auto& [x, y, leaving, coming] : c.points) EXPECT_EQ(screen->PixelAt(x, y), coming) << x << "," << y;
        app.reset();
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
}

// With no fade a folder's next picture replaces the last in one frame, and a single picture
// never fades, not even from its last frame to its first as it loops.
TEST_F(Fade, NoneChangesInOneFrameAndALoopNeverFades) {
    Write("a.gif", SolidGif(kLeftRgb));
    Write("b.gif", SolidGif(kRightRgb));
    GifSaverSettings settings = FadeSettings();
    settings.transition = saver::Transition::None;
    GifSaverForm* form = StartWith(dir_.string(), settings, 1, Scripted({0}));
    ASSERT_NE(form, nullptr);
    app->Advance(kTurnMs - 1);
    const std::vector<std::uint32_t> before = ScreenPixels();
    app->Advance(1);
    DeliverNextGif(*form);
    const std::vector<std::uint32_t> now = ScreenPixels();
    for (std::size_t i = 0; i < before.size(); ++i)
        if (before[i] == kLeftRgb) {
            ASSERT_EQ(now[i], kRightRgb) << "pixel " << i;  // the first wrong pixel alone
        }
    EXPECT_EQ(form->FadeTimer(), nullptr);

    app.reset();
    form = StartWith(Write("blink.gif", BlinkingGif(kLeftRgb, kRightRgb)), FadeSettings());
    ASSERT_NE(form, nullptr);
    for (int step = 1; step <= 6; ++step) {
        app->Advance(100);
        EXPECT_EQ(screen->PixelAt(100, 100), step % 2 ? kRightRgb : kLeftRgb) << "frame after " << step * 100 << " ms";
    }
    EXPECT_EQ(form->FadeTimer(), nullptr);
}

// The new picture plays from its first frame, on time, while the last one fades out over it,
// when the place swaps the GIF control for the player and back.
TEST_F(Fade, TheNewPicturePlaysUnderTheFadeInEitherControl) {
    constexpr std::uint32_t kGreen = 0x00C000, kGrey = 0x606060;
    Write("a.gif", SolidGif(kLeftRgb));
    Write("b.gif", BlinkingWebP(kRightRgb, kGreen));
    Write("c.gif", BlinkingGif(kGrey, kLeftRgb));
    GifSaverForm* form = StartWith(dir_.string(), FadeSettings(), 1, Scripted({0, 0}));
    ASSERT_NE(form, nullptr);
    struct Turn {
        const char* file;
        bool player;
        std::uint32_t leaving, first, second;  // the leaving picture's last frame, the new one's frames
    };
    const Turn turns[] = {{"b.gif", true, kLeftRgb, kRightRgb, kGreen}, {"c.gif", false, kRightRgb, kGrey, kLeftRgb}};
    long sinceTurnMs = 0;
    for (const Turn& t : turns) {
        SCOPED_TRACE(t.file);
        // The WebP leaves on its first frame: a turn is an even number of its frames.
        app->Advance(kTurnMs - sinceTurnMs);
        DeliverNextGif(*form);
        ASSERT_EQ(fs::path(form->Source().CurrentPath()).filename(), t.file);
        EXPECT_EQ(dynamic_cast<PicturePlayer*>(&form->ucAniGIF1().Object()) != nullptr, t.player);
        EXPECT_EQ(screen->PixelAt(100, 100), t.leaving);
        std::set<std::uint32_t> shown;
        for (int ms = 0; ms < kFadeMs / 2; ms += 100) {
            app->Advance(100);
            shown.insert(screen->PixelAt(100, 100));
        }
        EXPECT_EQ(shown.size(), 4u) << "a frame of the new picture every 100 ms, fading in";
        EXPECT_TRUE(NearMean(screen->PixelAt(100, 100), t.leaving, t.first)) << "its first frame again at 400 ms";
        app->Advance(kFadeMs / 2 - 100);
        EXPECT_TRUE(FadeUnderWay(*form));
        app->Advance(100);
        EXPECT_FALSE(FadeUnderWay(*form));
        EXPECT_EQ(screen->PixelAt(100, 100), t.first) << "alone at the end, on its first frame at 800 ms";
        app->Advance(100);
        EXPECT_EQ(screen->PixelAt(100, 100), t.second);
        sinceTurnMs = kFadeMs + 100;
    }
}

// The exit rules do not wait for a fade: a key or a click in the middle of one ends the saver
// at once.
TEST_F(Fade, AKeyOrAClickDuringAFadeEndsTheSaverAtOnce) {
    Write("a.gif", SolidGif(kLeftRgb));
    Write("b.gif", SolidGif(kRightRgb));
    const std::pair<const char*, void (*)(hs::HeadlessDisplay&)> exits[] = {
        {"a key", [](hs::HeadlessDisplay& s) { s.KeyDown('A'); }},
        {"a click", [](hs::HeadlessDisplay& s) {
             s.MouseDown(hs::vbLeftButton, 100, 100);
             s.MouseUp(hs::vbLeftButton, 100, 100);
         }}};
    for (const auto& [what, act] : exits) {
        SCOPED_TRACE(what);
        app.reset();
        GifSaverForm* form = StartWith(dir_.string(), FadeSettings(), 1, Scripted({0}));
        ASSERT_NE(form, nullptr);
        app->Advance(kTurnMs);
        DeliverNextGif(*form);
        app->Advance(kFadeMs / 4);
        ASSERT_TRUE(FadeUnderWay(*form));
        act(*screen);
        app->Advance(0);
        EXPECT_TRUE(app->Ended());
        EXPECT_EQ(app->ExitCode(), 0);
    }
}

// A fade under way when the next picture comes carries on from what is on screen: nothing
// jumps, and the one after fades in over both. With the monitors off, a fade ends at once.
TEST_F(Fade, ATurnDuringAFadeCarriesOnAndMonitorsOffEndIt) {
    constexpr std::uint32_t kGreen = 0x00C000;
    Write("a.gif", SolidGif(kLeftRgb));
    Write("b.gif", SolidGif(kRightRgb));
    Write("c.gif", SolidGif(kGreen));
    GifSaverSettings settings = FadeSettings();
    settings.changeAfterSeconds = 1;
    settings.transitionMs = 1600;
    // The second read waits for the test, which looks at the screen first.
    auto gate = std::make_shared<ReadGate>();
    auto reads = std::make_shared<std::atomic<int>>(0);
    saver::PictureReader read = [gated = gate->Reader(), reads](const fs::path& path, std::stop_token stop) {
        if (reads->fetch_add(1) == 0) return PictureSource::ReadPreparedPicture(path, stop);
        return gated(path, stop);
    };
    GifSaverForm* form = StartWith(dir_.string(), settings, 1, Scripted({0, 0}), read);
    ASSERT_NE(form, nullptr);
    app->Advance(1000);
    DeliverNextGif(*form);  // b.gif fades in over a.gif
    app->Advance(1000);
    gate->WaitForARead();
    const std::vector<std::uint32_t> before = ScreenPixels();
    const std::uint32_t mixed = screen->PixelAt(100, 100);
    EXPECT_NE(mixed, kLeftRgb);
    EXPECT_NE(mixed, kRightRgb);
    gate->Open();
    DeliverNextGif(*form);  // c.gif, under what is on screen
    ASSERT_EQ(fs::path(form->Source().CurrentPath()).filename(), "c.gif");
    EXPECT_TRUE(ScreenPixels() == before) << "the screen as it was the moment before";
    app->Advance(800);
    EXPECT_TRUE(NearMean(screen->PixelAt(100, 100), mixed, kGreen));

    PowerMonitors(false);
    EXPECT_FALSE(FadeUnderWay(*form));
    PowerMonitors(true);
    EXPECT_EQ(screen->PixelAt(100, 100), kGreen) << "the new picture alone";
}

// Each monitor fades on its own turn: while one fades, the other shows its picture as it was.
TEST_F(TwoPanes, EachMonitorFadesOnItsOwnTurn) {
    constexpr std::uint32_t kGreen = 0x00C000;
    Write("a.gif", SolidGif(kLeftRgb));
    Write("b.gif", SolidGif(kRightRgb));
    Write("c.gif", SolidGif(kGreen));
    GifSaverSettings settings;
    settings.changeAfterSeconds = 30;
    settings.transitionMs = 800;
    GifSaverForm* form = StartOnTwo(dir_.string(), settings, 1, Scripted({}));
    ASSERT_NE(form, nullptr);
    auto shown = [&] { return std::pair{screen->PixelAt(100, 100), screen->PixelAt(420, 100)}; };
    ASSERT_EQ(shown(), std::pair(kLeftRgb, kRightRgb));

    app->Advance(15000);  // the primary's turn: c.gif
    DeliverNextGif(*form);
    app->Advance(400);
    EXPECT_TRUE(NearMean(shown().first, kLeftRgb, kGreen));
    EXPECT_EQ(shown().second, kRightRgb);
    app->Advance(400);
    EXPECT_EQ(shown(), std::pair(kGreen, kRightRgb));

    app->Advance(15000 - 800);  // the other's: a.gif
    DeliverNextGif(*form);
    app->Advance(400);
    EXPECT_EQ(shown().first, kGreen);
    EXPECT_TRUE(NearMean(shown().second, kRightRgb, kLeftRgb));
    app->Advance(400);
    EXPECT_EQ(shown(), std::pair(kGreen, kLeftRgb));
}
