// The bounded frame store: a GIF played from a store of two slots shows, frame for frame,
// what it shows with every frame in the strip (same pixels, same events at the same virtual
// times, through random access, mirroring and snapshots); a file that changes under a
// playing store stops it on its last good frame; the sizes that still refuse a GIF.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <stop_token>
#include <string>
#include <vector>

#include "control/prepared_gif.h"
#include "platform/timers.h"
#include "tests/control/frame_clock_support.h"
#include "tests/control/hosted_control.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using testctl::HostedControl;

// What a host sees of a FrameChanged: when, which frame, from the timer or not, and the
// surface as it was painted for it.
struct Seen {
    std::int64_t atMs = 0;
    std::int32_t frame = 0;
    bool viaTimer = false;
    std::vector<std::uint32_t> pixels;
    bool operator==(const Seen&) const = default;
};

// Plays the control for a while on the virtual clock with a few random-access commands and a
// mirror change on the way, and records every FrameChanged and every snapshot made.
struct Playthrough {
    std::vector<Seen> seen;
    std::vector<std::vector<std::uint8_t>> snapshots;
    bool operator==(const Playthrough&) const = default;
};

void Snapshot(HostedControl& h, Playthrough& out) {
    const plat::PicturePtr picture = h.control.AnimatedGIF();
    out.snapshots.push_back(picture ? picture->SourceBytes() : std::vector<std::uint8_t>{});
}

Playthrough Play(HostedControl& h) {
    Playthrough out;
    h.host.onEvent = [&](int index, std::span<hs::Variant> args) {
        if (index == evFrameChanged)
            out.seen.push_back({plat::NowMs(), static_cast<std::int32_t>(args[0].ToLong()), args[1].ToBool(),
                                h.host.Pixels()});
    };
    const auto advance = [&](int ms) {
        for (int i = 0; i < ms; ++i) plat::AdvanceVirtualClock(1);
    };
    advance(450);
    Snapshot(h, out);
    h.control.Action(ucAction::Step);
    h.control.Action(ucAction::Step);
    Snapshot(h, out);
    h.control.Mirrored(ucMirror::Both);
    h.control.Action(ucAction::Start);
    advance(300);
    h.control.Action(ucAction::Stop);
    Snapshot(h, out);
    h.control.Mirrored(ucMirror::Horizontal);
    h.control.Action(ucAction::Restart);
    advance(400);
    Snapshot(h, out);
    h.host.onEvent = nullptr;
    return out;
}

testgif::Bytes LocalTables() {
    testgif::GifBuilder b;
    b.Header(6, 5, testgif::TestPalette(4)).Netscape(0);
    for (int i = 0; i < 5; ++i) {
        std::vector<std::uint8_t> pixels(12);
        for (std::size_t p = 0; p < pixels.size(); ++p) pixels[p] = static_cast<std::uint8_t>((p + i) % 8);
        b.Gce(i % 4, 7 + i, i % 2 == 1, 3);
        b.Image(i % 3, i % 2, 4, 3, pixels, i % 2 == 0 ? testgif::TestPalette(8) : std::vector<std::uint32_t>{});
    }
    return b.Trailer().bytes();
}

// How a GIF reaches the control: its bytes, or its file indexed without them being read,
// then given to the control as it is or with the bytes a live load holds read beforehand
// (ucAniGIF::ReadHeldBytes): all of them for a strip of every frame, none for a store.
enum class Source { Bytes, IndexedFile, IndexedFileHeldBytesRead };

// The folder holds the file while it plays: a store reads its frames back from there.
bool LoadFrom(Source source, HostedControl& h, const testgif::Bytes& gif, const testfs::ScratchFolder& folder,
              std::int64_t budget) {
    if (source == Source::Bytes) return h.Load(gif);
    h.control.DelayAnimation(0);  // as Load sets it
    const std::optional<framestore::GifFile> file = framestore::GifFile::Describe(folder.Write("a.gif", gif));
    if (!file) return false;
    PreparedGif prepared = PreparedGif::IndexFile(*file);
    if (source == Source::IndexedFileHeldBytesRead) {
        std::stop_source stopped;
        stopped.request_stop();
        ucAniGIF::ReadHeldBytes(prepared, budget, stopped.get_token());
        EXPECT_TRUE(prepared.bytes.empty()) << "read after a stop";
        ucAniGIF::ReadHeldBytes(prepared, budget);
        const bool fullStrip = budget != 0;
        EXPECT_EQ(prepared.bytes, fullStrip ? gif : testgif::Bytes{});
    }
    return h.control.LoadPreparedGif(std::move(prepared));
}

// One control alone on a fresh virtual clock: a load, then Play. Times count from the load.
Playthrough LoadAndPlay(const testgif::Bytes& gif, std::int32_t stretch, std::int64_t budget, bool expectStore,
                        Source source = Source::Bytes) {
    const testfs::ScratchFolder folder("anigif-frame-store");
    plat::UseVirtualClock();
    HostedControl h(24, 20);
    h.control.Stretch(stretch);
    h.control.SetFrameMemoryBudget(budget);
    const std::int64_t loadedAt = plat::NowMs();
    EXPECT_TRUE(LoadFrom(source, h, gif, folder, budget));
    EXPECT_EQ(h.control.UsesFrameStore(), expectStore);
    Playthrough out = Play(h);
    for (Seen& s : out.seen) s.atMs -= loadedAt;
    return out;
}

class FrameStoreTest : public ::testing::Test {
protected:
    void SetUp() override { plat::UseVirtualClock(); }
};

TEST_F(FrameStoreTest, PlaysAsTheFullStripDoes) {
    struct Case {
        const char* what;
        testgif::Bytes gif;
    };
    const std::vector<Case> cases{
        {"every disposal, transparency, offsets",
         MakeGif({{.width = 8, .height = 6, .index = 1, .disposal = 1, .delayCs = 5},
                  {.width = 3, .height = 2, .index = 2, .disposal = 2, .delayCs = 7, .left = 2, .top = 1},
                  {.width = 5, .height = 4, .index = 3, .disposal = 3, .delayCs = 4, .transparent = true,
                   .transIndex = 3, .left = 1, .top = 2},
                  {.width = 4, .height = 4, .index = 4, .disposal = 0, .delayCs = 6, .left = 4, .top = 0},
                  {.width = 2, .height = 6, .index = 5, .disposal = 2, .delayCs = 3, .transparent = true,
                   .transIndex = 1, .left = 6}},
                 0)},
        {"local tables, transparent frames of every disposal", LocalTables()},
        {"a loop count that ends", SimpleAnimation(4, 3, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int stretch : {ucStretch::Unscaled, ucStretch::Fill}) {
            SCOPED_TRACE(stretch);
            const Playthrough full = LoadAndPlay(c.gif, stretch, ucAniGIF::kDefaultFrameMemoryBytes, false);
            const Playthrough stored = LoadAndPlay(c.gif, stretch, 0, true);
            EXPECT_GT(full.seen.size(), 10u);
            EXPECT_TRUE(full == stored);
            // Indexed from the file without its bytes: a store reads only the file's head,
            // the full strip the whole file.
            EXPECT_TRUE(full == LoadAndPlay(c.gif, stretch, 0, true, Source::IndexedFile));
            EXPECT_TRUE(full == LoadAndPlay(c.gif, stretch, ucAniGIF::kDefaultFrameMemoryBytes, false,
                                            Source::IndexedFile));
            for (const std::int64_t budget : {std::int64_t{0}, ucAniGIF::kDefaultFrameMemoryBytes})
                EXPECT_TRUE(full == LoadAndPlay(c.gif, stretch, budget, budget == 0, Source::IndexedFileHeldBytesRead));
        }
    }
}

// A 6-frame loop of solid frames (frame i in colour i) from a file, played from a store,
// until the file changes: the animation then stops on a frame it could read (the one on
// show, or the next when the worker had read it already), which stays on the surface. A GIF
// read and indexed by its host beforehand plays from its file as one the control read.
TEST_F(FrameStoreTest, AFileThatChangesWhilePlayingStopsItOnTheLastGoodFrame) {
    const testgif::Bytes gif = SimpleAnimation(6, 10, 0);
    const testgif::Bytes other = SimpleAnimation(7, 10, 0);
    const auto write = [](const fs::path& path, const testgif::Bytes& bytes) {
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> change;
    };
    const std::vector<Case> cases{
        {"truncated", [](const fs::path& p) { fs::resize_file(p, 40); }},
        {"removed", [](const fs::path& p) { fs::remove(p); }},
        {"replaced by another GIF",
         [&](const fs::path& p) {
             write(p.string() + ".new", other);
             fs::rename(p.string() + ".new", p);
         }},
        {"rewritten in place, same size",
         [&](const fs::path& p) {
             testgif::Bytes garbled = gif;
             std::fill(garbled.begin() + 800, garbled.end() - 1, 0x55);
             write(p, garbled);
         }},
    };
    const std::vector<std::uint32_t> palette = testgif::TestPalette(256);
    const fs::path path = fs::temp_directory_path() / ("anigif_frame_store_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".gif");
    enum class Load { File, Prepared, IndexedFile };
    const auto load = [&](ucAniGIF& control, Load how) {
        if (how == Load::File) return control.LoadAnimatedGIF_File(path.string());
        if (how == Load::Prepared) return control.LoadPreparedGif(PreparedGif::Index(gif, framestore::GifFile::Describe(path)));
        return control.LoadPreparedGif(PreparedGif::IndexFile(*framestore::GifFile::Describe(path)));
    };
    for (const Load how : {Load::File, Load::Prepared, Load::IndexedFile}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(static_cast<int>(how));
            write(path, gif);
            // Written long before it plays, as a user's file is: a rewrite within the file
            // system's timestamp tick (milliseconds) would carry the same time.
            fs::last_write_time(path, fs::last_write_time(path) - std::chrono::hours(1));
            plat::UseVirtualClock();
            HostedControl h(8, 8);
            h.control.SetFrameMemoryBudget(0);
            h.control.DelayAnimation(ucDelayAnimation::BuildAtOnce);
            ASSERT_TRUE(load(h.control, how));
            ASSERT_TRUE(h.control.UsesFrameStore());
            plat::AdvanceVirtualClock(250);
            const std::int32_t before = h.control.CurrentFrame();
            ASSERT_EQ(before, 3);
            // Not while the store's worker reads frame 4: Windows refuses to replace or remove
            // a file that is open.
            h.control.WaitForFrames();
            c.change(path);
            plat::AdvanceVirtualClock(2000);
            const std::int32_t last = h.control.CurrentFrame();
            EXPECT_TRUE(last == before || last == before + 1) << last;
            EXPECT_EQ(h.control.Action(), ucAnimation::Stopped);
            EXPECT_EQ(plat::ActiveTimerCount(), 0u);
            EXPECT_EQ(h.host.PixelAt(3, 3), palette[static_cast<std::size_t>(last)]);
            // Random access to a frame it cannot read any more changes nothing on the surface.
            h.control.Action(ucAction::Step);
            EXPECT_EQ(h.host.PixelAt(3, 3), palette[static_cast<std::size_t>(last)]);
        }
    }
    fs::remove(path);
}

// An image of the given size and place whose data is a clear code and the end code: cheap
// to write and to index at any size; its pixels do not decode, so it is drawn black.
void EmptyImage(testgif::GifBuilder& b, int left, int top, int width, int height, int disposal) {
    b.Gce(disposal, 10);
    const auto lo = [](int v) { return static_cast<std::uint8_t>(v & 255); };
    const auto hi = [](int v) { return static_cast<std::uint8_t>(v >> 8); };
    b.Raw({0x2C, lo(left), hi(left), lo(top), hi(top), lo(width), hi(width), lo(height), hi(height), 0, 0x02, 0x01,
           0x2C, 0x00});
}

// Frames of one size, the last with its bottom-right corner at (cornerPx, cornerPx) when
// given (the animation's size is the frames' extent). Frames restored to the background
// (disposal 2) need no canvas; others (1) do.
testgif::Bytes EmptyFrames(int widthPx, int heightPx, int frames, int disposal, int cornerPx = 0) {
    testgif::GifBuilder b;
    b.Header(widthPx, heightPx, testgif::TestPalette(4));
    for (int i = 1; i <= frames; ++i) {
        const bool moved = i == frames && cornerPx > 0;
        EmptyImage(b, moved ? cornerPx - widthPx : 0, moved ? cornerPx - heightPx : 0, widthPx, heightPx, disposal);
    }
    return b.Trailer().bytes();
}

TEST_F(FrameStoreTest, SizesThatLoadAndSizesThatDoNot) {
    struct Case {
        const char* what;
        testgif::Bytes gif;
        bool loads;
        const char* refusal;  // part of SizeRefusal's words; "" for none
    };
    const std::vector<Case> cases{
        {"frames side by side far beyond any surface", EmptyFrames(4000, 4000, 40, 2), true, ""},
        {"the widest strip the parser allows", EmptyFrames(65535, 1, 32764, 1), true, ""},
        {"a logical screen too large for the canvas", EmptyFrames(10, 10, 2, 1, 20000), false,
         "its logical screen of 20000x20000 pixels needs 1145 MB for its canvas, over the limit of 256 MB"},
        {"one frame too large for any surface", EmptyFrames(20000, 20000, 1, 1), false,
         "its frame needs 382 MB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ucAniGIF::ArrayWouldLoad(c.gif), c.loads);
        const std::string refusal = ucAniGIF::SizeRefusal(c.gif);
        const PreparedGif prepared = PreparedGif::Index(c.gif);
        EXPECT_EQ(ucAniGIF::PreparedWouldLoad(prepared), c.loads);
        EXPECT_EQ(ucAniGIF::PreparedSizeRefusal(prepared), refusal);
        EXPECT_EQ(refusal.empty(), c.loads) << refusal;
        EXPECT_NE(refusal.find(c.refusal), std::string::npos) << refusal;
        HostedControl h(40, 40);
        EXPECT_EQ(h.Load(c.gif), c.loads);
        const std::int32_t frames = h.control.FrameCount();
        EXPECT_EQ(frames > 0, c.loads);
        EXPECT_EQ(h.control.UsesFrameStore(), c.loads);
        if (!c.loads) continue;
        plat::AdvanceVirtualClock(1000);
        EXPECT_EQ(h.control.CurrentFrame(), 11);
    }
}

}  // namespace
