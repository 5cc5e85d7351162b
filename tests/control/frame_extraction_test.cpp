// Frame extraction: the strip's geometry and contents, which surfaces a GIF gets, the two
// passes under each DelayAnimation mode, and clean failures.
#include <gtest/gtest.h>

#include "tests/control/frame_clock_support.h"
#include "platform/timers.h"

namespace {

// Fixture for a control placed in a host on the virtual clock. Timers advance only when a test
// moves the clock, so frame changes can be counted exactly.
class ExtractionTest : public ::testing::Test {
protected:
    void SetUp() override { plat::UseVirtualClock(); }
    // Each test calls this before its first load, because the user mode and the DelayAnimation
    // mode decide how much of the strip that load builds. The defaults give a running host and a
    // build completed without a delayed second pass.
    void Start(bool userMode = true, int delayAnimation = 0) {
        host.SetUserMode(userMode);
        host.Create();
        ctl.DelayAnimation(delayAnimation);
    }
    // Declared before the host, which is constructed with a reference to it. Members are destroyed
    // in reverse order, so the control outlives the host.
    ucAniGIF ctl;
    hs::ControlHost host{ctl, 320, 200};
};

// Three sizes that all differ, so a wrong offset or height shows. The strip is as wide as the sum,
// 100 + 50 + 80 = 230, and as high as the tallest frame, 60. Each StripX is the sum of the widths
// before it: 0, 100, 150.
TEST_F(ExtractionTest, FramesLieSideBySideInTheStrip) {
    Start();
    ASSERT_TRUE(Load(ctl, MakeGif({{.width = 100, .height = 40, .index = 1, .disposal = 1},
                                   {.width = 50, .height = 60, .index = 2, .disposal = 1},
                                   {.width = 80, .height = 50, .index = 255, .disposal = 1}})));
    const StripView strip(ctl);
    EXPECT_EQ(strip.width, 230);
    EXPECT_EQ(strip.height, 60);
    EXPECT_EQ(ctl.Frames()(1).StripX, 0);
    EXPECT_EQ(ctl.Frames()(2).StripX, 100);
    EXPECT_EQ(ctl.Frames()(3).StripX, 150);
    EXPECT_TRUE(strip.AreaIs(0, 0, 100, 40, 1));
    EXPECT_TRUE(strip.AreaIs(100, 0, 50, 60, 2));
    EXPECT_TRUE(strip.AreaIs(150, 0, 80, 50, 255));
    // Below a frame's own height the strip keeps index 0.
    EXPECT_TRUE(strip.AreaIs(0, 40, 100, 20, 0));
    EXPECT_TRUE(strip.AreaIs(150, 50, 80, 10, 0));
    // Once all frames are built in user mode, neither the working buffers nor the GIF's own bytes
    // may stay in memory. The design surface and a pending delayed build are the cases that keep
    // them.
    EXPECT_FALSE(FrameClockTestAccess::ExtractionBuffersHeld(ctl));
    EXPECT_FALSE(ctl.GifData().IsDimensioned());
}

// One GIF and the surfaces it should end up with. The mask bitmap and the mask palette are
// expected separately, since a GIF can need the palette without the bitmap, as the OneFrame case
// does.
struct SurfaceCase {
    const char* name;
    bool userMode;
    std::vector<FrameSpec> frames;
    int stripWidth, stripHeight;
    bool canvas, mask, maskPalette;
};

class SurfaceDecisionTest : public ExtractionTest, public ::testing::WithParamInterface<SurfaceCase> {};

TEST_P(SurfaceDecisionTest, MakesTheSurfacesTheGifNeeds) {
    const SurfaceCase& c = GetParam();
    Start(c.userMode);
    ASSERT_TRUE(Load(ctl, MakeGif(c.frames)));
    const StripView strip(ctl);
    EXPECT_EQ(strip.width, c.stripWidth);
    EXPECT_EQ(strip.height, c.stripHeight);
    // Bitmap and device context of the canvas are checked against the same flag: they exist
    // together or not at all.
    EXPECT_EQ(ctl.CanvasDib() != 0, c.canvas);
    EXPECT_EQ(ctl.CanvasDC() != 0, c.canvas);
    EXPECT_EQ(ctl.MaskDib() != 0, c.mask);
    EXPECT_EQ(FrameClockTestAccess::HasMaskPalette(ctl), c.maskPalette);
    // With no bits pointer and no scan lines, GetDIBits only fills in the header. The canvas has
    // the size of the whole GIF, not of the strip, and 24 bits a pixel where the strip has 8.
    if (c.canvas) {
        plat::BITMAPINFO info{};
        ASSERT_TRUE(plat::GetDIBits(ctl.CanvasDC(), ctl.CanvasDib(), 0, 0, nullptr, &info, plat::DIB_RGB_COLORS));
        EXPECT_EQ(info.bmiHeader.biWidth, ctl.GifWidth());
        EXPECT_EQ(info.bmiHeader.biHeight, ctl.GifHeight());
        EXPECT_EQ(info.bmiHeader.biBitCount, 24);
    }
}

const FrameSpec kOpaque{.width = 6, .height = 5, .disposal = 1};
// Takes its frame by value, so kOpaque stays as it is and one table row can derive several
// variants from it.
FrameSpec With(FrameSpec f, int disposal, bool transparent = false) {
    f.disposal = disposal;
    f.transparent = transparent;
    return f;
}

// A canvas is expected when user mode has several frames and not all of them restore to
// background. The mask bitmap comes on top for restore-to-previous, a transparent first frame, or
// a transparent later frame over a first one that leaves part of the screen bare: 2 x 2 on a 6 x 5
// screen needs it, a full 6 x 5 does not. Strip sizes follow from the frames: 2 + 6 = 8 wide,
// max(2, 5) = 5 high. The design case has a restore-to-previous frame too, yet gets only its 9 x 7
// first frame.
INSTANTIATE_TEST_SUITE_P(
    Cases, SurfaceDecisionTest,
    ::testing::Values(
        SurfaceCase{"DesignSurfaceBuildsFrameOneOnly", false,
                    {{.width = 9, .height = 7}, kOpaque, kOpaque, With(kOpaque, 3), kOpaque, kOpaque,
                     kOpaque, kOpaque, kOpaque, kOpaque},
                    9, 7, false, false, false},
        SurfaceCase{"OneFrame", true, {{.width = 9, .height = 7, .disposal = 3, .transparent = true}},
                    9, 7, false, false, true},
        SurfaceCase{"AllRestoreToBackground", true,
                    {With(kOpaque, 2, true), With(kOpaque, 2), With(kOpaque, 2)}, 18, 5, false, false, true},
        SurfaceCase{"RestoreToPrevious", true, {kOpaque, With(kOpaque, 3), kOpaque}, 18, 5, true, true, true},
        SurfaceCase{"FirstFrameTransparent", true, {With(kOpaque, 1, true), kOpaque}, 12, 5, true, true,
                    true},
        SurfaceCase{"FullFirstFrameLaterTransparent", true, {kOpaque, With(kOpaque, 1, true)}, 12, 5, true,
                    false, true},
        SurfaceCase{"SmallFirstFrameLaterTransparent", true,
                    {{.width = 2, .height = 2, .disposal = 1}, With(kOpaque, 0, true)}, 8, 5, true, true, true},
        SurfaceCase{"NothingTransparentNoRestore", true, {kOpaque, With(kOpaque, 0), kOpaque}, 18, 5, true,
                    false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// All ten frames are counted although only the first is built, and the bytes are kept unchanged.
TEST_F(ExtractionTest, DesignSurfaceKeepsTheGifBytesAndNeverStartsTheClock) {
    Start(false);
    const testgif::Bytes gif = SimpleAnimation(10);
    ASSERT_TRUE(Load(ctl, gif));
    EXPECT_EQ(ctl.FrameCount(), 10);
    EXPECT_EQ(ctl.CurrentFrame(), 1);
    ASSERT_TRUE(ctl.GifData().IsDimensioned());
    EXPECT_EQ(ctl.GifData().storage(), gif);
    EXPECT_EQ(plat::ActiveTimerCount(), 0u);
    // Ten frame delays of 100 ms: had any timer been running, the current frame would have moved.
    plat::AdvanceVirtualClock(1000);
    EXPECT_EQ(ctl.CurrentFrame(), 1);
    EXPECT_EQ(ctl.Action(), 0);
}

TEST_F(ExtractionTest, StripHoldsColourIndicesWhateverTheTable) {
    Start();
    std::vector<std::uint8_t> ramp16(32), reversed16(32), mixed(32);
    for (int i = 0; i < 32; ++i) {
        ramp16[i] = static_cast<std::uint8_t>(i % 16);
        reversed16[i] = static_cast<std::uint8_t>(15 - i % 16);
        // Index 5 is the one the third frame declares transparent. It must be stored as 5 and not
        // replaced, since the strip keeps indices and leaves transparency to the drawing.
        mixed[i] = i % 3 == 0 ? 5 : 200;
    }
    testgif::GifBuilder b;
    b.Header(8, 4, testgif::TestPalette(256));
    b.Gce(1, 10).Image(0, 0, 8, 4, ramp16, testgif::TestPalette(16));
    b.Gce(1, 10).Image(0, 0, 8, 4, reversed16, testgif::TestPalette(16));
    b.Gce(1, 10, true, 5).Image(0, 0, 8, 4, mixed);  // the transparent index arrives as itself
    b.Trailer();
    ASSERT_TRUE(Load(ctl, b.bytes()));
    const StripView strip(ctl);
    // Pixel i of a frame lies in column i % 8 and row i / 8, moved right by 8 for each frame
    // before it. Pixel 9 of the second frame is thus at (9, 1) and should hold 15 - 9 = 6.
    for (int frame = 0; frame < 3; ++frame) {
        const auto& expected = frame == 0 ? ramp16 : frame == 1 ? reversed16 : mixed;
        for (int i = 0; i < 32; ++i)
            EXPECT_EQ(strip.At(frame * 8 + i % 8, i / 8), expected[i]) << "frame " << frame + 1 << " pixel " << i;
    }
}

// The parser takes the signature in any letter case; every frame must then decode as it
// would under "GIF89a", not stay index 0.
TEST_F(ExtractionTest, SignatureInAnyLetterCaseDecodesEveryFrame) {
    Start();
    std::vector<std::uint8_t> first(32), second(32);
    for (int i = 0; i < 32; ++i) {
        // Runs from 1 to 7 and never gives 0, so a frame left undecoded differs at every pixel.
        first[i] = static_cast<std::uint8_t>(1 + i % 7);
        second[i] = static_cast<std::uint8_t>(15 - i % 16);
    }
    // The same control takes all five loads, each replacing the one before. One frame uses the
    // global table and the other a local one, so both ways of finding colours are tried under each
    // signature.
    for (const char* signature : {"GIF89a", "gif89a", "Gif87a", "GIF89A", "gif87A"}) {
        SCOPED_TRACE(signature);
        testgif::GifBuilder b;
        b.Header(8, 4, testgif::TestPalette(256), signature);
        b.Gce(1, 10).Image(0, 0, 8, 4, first);
        b.Gce(1, 10).Image(0, 0, 8, 4, second, testgif::TestPalette(16));
        b.Trailer();
        ASSERT_TRUE(Load(ctl, b.bytes()));
        const StripView strip(ctl);
        for (int i = 0; i < 32; ++i) {
            ASSERT_EQ(strip.At(i % 8, i / 8), first[i]) << "frame 1 pixel " << i;
            ASSERT_EQ(strip.At(8 + i % 8, i / 8), second[i]) << "frame 2 pixel " << i;
        }
    }
}

// A frame that cannot be decoded keeps its columns in the strip, here 4 to 7, so the offsets of
// later frames do not shift.
TEST_F(ExtractionTest, UndecodableFrameStaysIndexZeroWhileTheOthersPlay) {
    Start();
    testgif::GifBuilder b;
    b.Header(4, 4, testgif::TestPalette(256));
    b.Gce(1, 10).SolidImage(0, 0, 4, 4, 1);
    b.Gce(1, 10).Image(0, 0, 4, 4, std::vector<std::uint8_t>(16, 2), {}, 9);  // code size no decoder takes
    b.Gce(1, 10).SolidImage(0, 0, 4, 4, 3);
    b.Trailer();
    ASSERT_TRUE(Load(ctl, b.bytes()));
    const StripView strip(ctl);
    EXPECT_TRUE(strip.AreaIs(0, 0, 4, 4, 1));
    EXPECT_TRUE(strip.AreaIs(4, 0, 4, 4, 0));
    EXPECT_TRUE(strip.AreaIs(8, 0, 4, 4, 3));
    // Three delays of 100 ms give one timer event per frame: the undecodable frame keeps its turn
    // and its delay.
    plat::AdvanceVirtualClock(300);
    EXPECT_EQ(ClockEvents(host), (std::vector<ClockEvent>{Changed(1, true), Changed(2, true), Changed(3, true)}));
}

TEST_F(ExtractionTest, FrameCutShortByTheEndOfTheBytesDoesNotHarmTheOthers) {
    Start();
    testgif::GifBuilder b;
    b.Header(16, 16, testgif::TestPalette(256));
    b.Gce(1, 10).SolidImage(0, 0, 16, 16, 1);
    b.Gce(1, 10).SolidImage(0, 0, 16, 16, 2);
    // A graphic control extension takes 8 bytes, so this is the offset at which the third image's
    // descriptor will start.
    const std::size_t lastImage = b.size() + 8;  // behind the next control extension
    b.Gce(1, 10).SolidImage(0, 0, 16, 16, 3);
    testgif::Bytes cut = b.bytes();
    // Keeps the 10-byte descriptor, the code size byte and 20 bytes of data; the trailer goes as
    // well. With its descriptor whole, the third frame still counts, but its pixels are left
    // unchecked.
    cut.resize(lastImage + 10 + 1 + 20);  // descriptor and code size whole, the data cut off
    ASSERT_TRUE(Load(ctl, cut));
    EXPECT_EQ(ctl.FrameCount(), 3);
    const StripView strip(ctl);
    EXPECT_TRUE(strip.AreaIs(0, 0, 16, 16, 1));
    EXPECT_TRUE(strip.AreaIs(16, 0, 16, 16, 2));
    EXPECT_EQ(ctl.Action(), 1);
}

// Frames 2..F of this GIF hold well over the pixels from which they are decoded on several
// threads. Each must still land in its own columns exactly as a one-by-one build puts it,
// whether they are built at once or by the delayed build; a frame whose data ends halfway
// is cleared to index 0, the rows it gave before the damage included.
TEST_F(ExtractionTest, FramesDecodedTogetherLandInTheirOwnColumns) {
    struct Frame {
        int width, height;
        int colours;  // of its local table; 0: the global table
        bool damaged;  // its data stops after half of its rows
    };
    // The widths differ, so a frame written at a neighbour's offset cannot pass by chance. Local
    // and global tables are mixed, and the damaged frame has intact ones on both sides.
    const Frame frames[] = {{300, 200, 0, false}, {420, 400, 0, false}, {380, 360, 16, false},
                            {400, 400, 0, true},  {410, 390, 0, false}, {64, 30, 0, false}};
    const auto pixel = [](int frame, int x, int y, int colours) {
        // The pattern changes with column, row and frame, which exposes shifted, flipped or
        // swapped output. For frame 2 at (2, 3) with 16 colours it gives (6 + 21 + 22) % 16 = 1.
        return static_cast<std::uint8_t>((x * 3 + y * 7 + frame * 11) % colours);
    };
    testgif::GifBuilder b;
    b.Header(420, 400, testgif::TestPalette(256));
    for (int k = 0; k < 6; ++k) {
        const Frame& f = frames[k];
        std::vector<std::uint8_t> indices;
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x) indices.push_back(pixel(k, x, y, f.colours ? f.colours : 256));
        // Leaves indices for the first 200 of the 400 rows. Those rows do decode, yet the check
        // below expects them cleared too.
        if (f.damaged) indices.resize(indices.size() / 2);
        const std::vector<std::uint32_t> local = f.colours ? testgif::TestPalette(f.colours) : std::vector<std::uint32_t>{};
        b.Gce(1, 10).Image(0, 0, f.width, f.height, indices, local);
    }
    b.Trailer();

    Start();
    // The second mode reloads the same GIF into the same control, so its strip must not depend on
    // what the first load left.
    for (const int mode : {0, 1}) {
        SCOPED_TRACE(::testing::Message() << "DelayAnimation " << mode);
        ctl.DelayAnimation(mode);
        ASSERT_TRUE(Load(ctl, b.bytes()));
        // Mode 0 gives 0 ms and mode 1 gives 20 ms. Both stay below the first frame's 100 ms
        // delay.
        plat::AdvanceVirtualClock(20 * mode);  // the delayed build
        EXPECT_EQ(ctl.Action(), 1);
        const StripView strip(ctl);
        ASSERT_EQ(strip.width, 300 + 420 + 380 + 400 + 410 + 64);
        int stripX = 0;
        for (int k = 0; k < 6; ++k) {
            const Frame& f = frames[k];
            EXPECT_EQ(ctl.Frames()(k + 1).StripX, stripX);
            int wrong = 0;
            // Goes down the full strip height of 400, so the rows below a shorter frame are
            // checked for index 0 as well.
            for (int y = 0; y < 400; ++y)
                for (int x = 0; x < f.width; ++x) {
                    const bool inFrame = y < f.height && !f.damaged;
                    // Mismatches are counted rather than asserted one by one, so a bad frame gives
                    // one failure instead of many thousands.
                    wrong += strip.At(stripX + x, y) != (inFrame ? pixel(k, x, y, f.colours ? f.colours : 256) : 0);
                }
            EXPECT_EQ(wrong, 0) << "frame " << k + 1;
            stripX += f.width;
        }
    }
}

// What one DelayAnimation mode should show at two moments: when the load returns and 20 ms later.
// An action of 1 means playing, 0 means stopped.
struct DelayModeCase {
    int mode;
    int actionAtReturn, actionAfterBuild;
    bool frameChangedAfterBuild;
};

class DelayAnimationTest : public ExtractionTest, public ::testing::WithParamInterface<DelayModeCase> {};

TEST_P(DelayAnimationTest, BuildsTheRestNowOrTwentyMillisecondsLater) {
    const DelayModeCase& c = GetParam();
    Start(true, c.mode);
    ASSERT_TRUE(Load(ctl, SimpleAnimation(5)));
    const bool deferred = c.mode != 0;
    {
        // The view waits for frames being decoded, but that does not bring the delayed build
        // forward: in the deferred modes only frame 1 is in the strip here.
        const StripView strip(ctl);
        EXPECT_TRUE(strip.AreaIs(0, 0, 4, 4, 1));
        for (int i = 2; i <= 5; ++i)
            EXPECT_TRUE(strip.AreaIs((i - 1) * 4, 0, 4, 4, deferred ? 0 : i)) << "frame " << i;
    }
    EXPECT_EQ(ctl.Action(), c.actionAtReturn);
    // The delayed build still needs the GIF bytes and the working buffers, so they must survive
    // until it has run, and be gone right after it.
    EXPECT_EQ(ctl.GifData().IsDimensioned(), deferred);
    EXPECT_EQ(FrameClockTestAccess::ExtractionBuffersHeld(ctl), deferred);
    EXPECT_TRUE(ClockEvents(host).empty());

    // Long enough for the delayed build but shorter than one 100 ms frame, so no timer-driven
    // frame change can mix into the events checked next.
    plat::AdvanceVirtualClock(20);
    {
        const StripView strip(ctl);
        for (int i = 1; i <= 5; ++i) EXPECT_TRUE(strip.AreaIs((i - 1) * 4, 0, 4, 4, i)) << "frame " << i;
    }
    EXPECT_EQ(ctl.Action(), c.actionAfterBuild);
    EXPECT_FALSE(ctl.GifData().IsDimensioned());
    EXPECT_FALSE(FrameClockTestAccess::ExtractionBuffersHeld(ctl));
    // Modes 2 and 3 announce frame 1 once when the build is done, marked as not coming from the
    // timer. The playing modes raise nothing yet.
    const std::vector<ClockEvent> held{Changed(1, false)};
    EXPECT_EQ(ClockEvents(host), c.frameChangedAfterBuild ? held : std::vector<ClockEvent>{});

    // Held animations stay on frame 1 until a command starts them.
    plat::AdvanceVirtualClock(1000);
    if (c.actionAfterBuild == 0) {
        EXPECT_EQ(ClockEvents(host), held);
        ctl.Action(1);
        plat::AdvanceVirtualClock(100);
        EXPECT_EQ(ClockEvents(host).back(), Changed(1, true));
    } else {
        // At 100 ms a frame, the 1000 ms since the build allow ten changes; mode 0 has had 20 ms
        // more, hence a lower bound and not an exact count.
        EXPECT_GE(ClockEvents(host).size(), 10u);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, DelayAnimationTest,
                         ::testing::Values(DelayModeCase{0, 1, 1, false}, DelayModeCase{1, 0, 1, false},
                                           DelayModeCase{2, 0, 0, true}, DelayModeCase{3, 0, 0, true}),
                         [](const auto& info) { return "Mode" + std::to_string(info.param.mode); });

// A GIF may ask for up to 65535 passes, more than the 16-bit remaining-passes counter holds:
// the animation plays with the counter full, in every build mode, and Loops still reads
// the GIF's own count.
TEST_F(ExtractionTest, LoopCountBeyondTheCounterPlaysWithTheCounterFull) {
    // 32768 is the first count past the 16-bit maximum of 32767. Cut to 16 bits, 40000 would read
    // as -25536 and 65535 as -1, so the counter has to be capped, not truncated.
    for (const int loops : {32768, 40000, 65535}) {
        for (const int delayAnimation : {0, 1}) {
            SCOPED_TRACE(::testing::Message() << loops << " loops, DelayAnimation " << delayAnimation);
            // The host is created once, on the first pass; later passes only switch the mode and
            // load again.
            if (!host.IsCreated()) Start(true, delayAnimation);
            ctl.DelayAnimation(delayAnimation);
            host.events.clear();
            ASSERT_TRUE(Load(ctl, SimpleAnimation(3, 10, loops)));
            plat::AdvanceVirtualClock(20 * delayAnimation);  // the delayed build
            EXPECT_EQ(ctl.Loops(), loops);
            EXPECT_EQ(ctl.LoopsRemaining(), 32767);
            EXPECT_EQ(ctl.Action(), 1);
            // Drops whatever the load and the build raised, so the list below holds only what
            // playing gives.
            host.events.clear();
            // Four delays for three frames: the animation passes its end once and goes on with
            // frame 1, without a LoopsEnded in between.
            plat::AdvanceVirtualClock(400);
            EXPECT_EQ(ClockEvents(host), (std::vector<ClockEvent>{Changed(1, true), Changed(2, true),
                                                                  Changed(3, true), Changed(1, true)}));
        }
    }
    // One frame is shown and nothing more, whatever the count.
    EXPECT_TRUE(Load(ctl, SimpleAnimation(1, 10, 40000)));
    EXPECT_EQ(ctl.FrameCount(), 1);
}

// Frames whose declared sizes ask for surfaces beyond any sane size; image data is empty,
// since nothing is decoded before the surfaces exist.
testgif::Bytes HugeFrames(int count, int width, int height) {
    testgif::GifBuilder b;
    b.Header(width, height, testgif::TestPalette(256));
    // The image block is written byte by byte: separator 0x2C, left and top 0, width and height
    // with the low byte first, flags 0, code size 8, then a zero-length block that ends the data
    // at once. A width of 65535 becomes 255, 255.
    for (int i = 0; i < count; ++i)
        b.Gce(1, 10).Raw({0x2C, 0, 0, 0, 0, static_cast<std::uint8_t>(width & 255),
                          static_cast<std::uint8_t>(width >> 8), static_cast<std::uint8_t>(height & 255),
                          static_cast<std::uint8_t>(height >> 8), 0, 8, 0});
    b.Trailer();
    return b.bytes();
}

TEST_F(ExtractionTest, SurfacesTooLargeFailTheLoadCleanly) {
    Start();
    // Taken after Start, so the host's own handles are included and any difference later comes
    // from the failed load.
    const std::size_t handlesBefore = plat::LiveHandleCount();
    struct Case {
        const char* name;
        testgif::Bytes gif;
    };
    // Frames that only side by side exceed a surface (thousands of them, or the widest strip
    // the parser allows) play from a frame store: frame_store_test.
    const Case cases[] = {
        {"canvas and strip", HugeFrames(2, 65535, 65535)},
    };
    // Two opaque frames of 65535 x 65535 need about 4 GB each at 8 bits a pixel, and a canvas of
    // three times that. The load must report failure and leave no frames, bitmaps, handles or
    // timers behind.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(Load(ctl, c.gif));
        EXPECT_EQ(ctl.FrameCount(), 0);
        EXPECT_EQ(ctl.FrameDib(), 0u);
        EXPECT_EQ(ctl.CanvasDib(), 0u);
        EXPECT_EQ(plat::LiveHandleCount(), handlesBefore);
        EXPECT_EQ(plat::ActiveTimerCount(), 0u);
    }
    // The control is still usable.
    EXPECT_TRUE(Load(ctl, SimpleAnimation(2)));
    EXPECT_EQ(ctl.Action(), 1);
}

TEST_F(ExtractionTest, PictureFromBytesTakesNoMoreThanItIsGiven) {
    Start();
    const testgif::Bytes gif = SimpleAnimation(1);
    struct Case {
        std::int32_t length;
        bool picture;
    };
    const std::int32_t size = static_cast<std::int32_t>(gif.size());
    // A length beyond the vector still yields the picture, so it may not be used as the number of
    // bytes to read. Zero and negative lengths give none, nor do 10 bytes, which end inside the 13
    // bytes of signature and screen descriptor.
    for (const Case c : {Case{size, true}, Case{size + 4096, true}, Case{0, false}, Case{-5, false},
                         Case{10, false}}) {
        const plat::PicturePtr p = FrameClockTestAccess::PictureFromBytes(ctl, gif, c.length);
        EXPECT_EQ(p != nullptr, c.picture) << "length " << c.length;
        if (p) {
            EXPECT_EQ(p->PixelWidth(), 4);
        }
    }
}

}  // namespace
