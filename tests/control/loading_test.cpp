// The load pipeline and its sources: what each source puts in the buffer, what a failed
// load leaves behind, and the remote load's events against a real HTTP server on loopback.
#include <gtest/gtest.h>

#include <cctype>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "control/ucAniGIF.h"
#include "host_services/forms/control_host.h"
#include "host_services/values/runtime_error.h"
#include "platform/timers.h"
#include "tests/control/hosted_control.h"
#include "tests/support/gif_builder.h"
#include "tests/support/http_test_server.h"
#include "tests/support/scratch_folder.h"

using testgif::Bytes;
using testgif::GifBuilder;

// The loaders' private helpers.
class LoaderProbe {
public:
    // The probe keeps only a reference, so the control must outlive it; a temporary probe is
    // enough for a single call.
    explicit LoaderProbe(ucAniGIF& control) : c_(control) {}
    bool IsUserMode() const { return c_.IsUserMode(); }
    // The length given here decides how much CopyBagBytes copies, since that call fills the buffer
    // as it stands and is passed no count.
    void SetGifData(const Bytes& bytes) { c_.m_GifData = hs::ByteArray::FromVector(bytes, 1); }
    void CopyBagBytes(const hs::ByteArray& source, std::int32_t first) { c_.CopyBagBytes(source, first); }
    // The counts and element size are passed apart from the data, so a test can claim more bytes
    // than it really holds.
    bool LoadArrayRaw(int dims, long count1, long count2, std::size_t elementSize, const void* data) {
        return c_.LoadAnimatedGIF_ArrayRaw(true, dims, count1, count2, elementSize, data);
    }

private:
    ucAniGIF& c_;
};

namespace {

namespace fs = std::filesystem;

// The GIF every test starts from (3 frames, 6 x 4) and the one the sources load (2, 9 x 7).
Bytes Previous() {
    GifBuilder g;
    g.Header(6, 4, testgif::TestPalette(4));
    for (int i = 0; i < 3; ++i) g.Gce(1, 5).SolidImage(0, 0, 6, 4, static_cast<std::uint8_t>(i));
    return g.Trailer().bytes();
}
// Differs from Previous() in both frame count and width, so either one tells a test which GIF the
// control holds.
Bytes Next() {
    return GifBuilder().Header(9, 7, testgif::TestPalette(2)).SolidImage(0, 0, 9, 7, 1).SolidImage(2, 2, 3, 3, 0)
        .Trailer().bytes();
}
// These restate what Previous() and Next() build and must change with them. The frame counts 3 and
// 2, and 0 for a cleared control, must stay distinct because the tests read the outcome from them.
constexpr int kPreviousFrames = 3, kPreviousWidth = 6, kNextFrames = 2, kNextWidth = 9;
// At 16 bytes this is longer than the 15-byte header that the remote cases accept, so its refusal
// there comes from its content, not its length.
const Bytes kNotGif = {'P', 'K', 3, 4, 'n', 'o', 't', ' ', 'a', ' ', 'g', 'i', 'f', '!', '!', '!'};

// A live (or design-surface) control that has already loaded Previous().
class AfterAPreviousLoad : public testing::Test {
protected:
    // Keeps the same order as OnVirtualClock, which cannot be the base here because it serves
    // parameterised tests only.
    void SetUp() override { plat::UseVirtualClock(); }
    // The reference points into hosted_ and is good until the next Start or the end of the test.
    // The checks are EXPECT_ because ASSERT_ returns without a value, which a function with a
    // result does not allow.
    testctl::HostedControl& Start(bool userMode = true) {
        hosted_ = std::make_unique<testctl::HostedControl>(32, 32, userMode);
        EXPECT_TRUE(hosted_->Load(Previous()));
        EXPECT_EQ(hosted_->control.FrameCount(), kPreviousFrames);
        return *hosted_;
    }
    std::unique_ptr<testctl::HostedControl> hosted_;
};

// ---------------- helpers ----------------

TEST(LoaderHelpers, UserModeOnlyWhenTheHostSaysLive) {
    plat::UseVirtualClock();
    ucAniGIF unsited;
    EXPECT_FALSE(LoaderProbe(unsited).IsUserMode());
    testctl::HostedControl live(8, 8, true), design(8, 8, false), mute(8, 8, true);
    // This control is hosted as live, so the false expected below can come only from the failing
    // ambient lookup: a mode that cannot be read counts as not live.
    mute.host.SetAmbientFails(true);
    EXPECT_TRUE(LoaderProbe(live.control).IsUserMode());
    EXPECT_FALSE(LoaderProbe(design.control).IsUserMode());
    EXPECT_FALSE(LoaderProbe(mute.control).IsUserMode());
}

TEST(LoaderHelpers, CopyBagBytesFillsTheBufferAndNeverReadsPastTheSource) {
    ucAniGIF control;
    LoaderProbe probe(control);
    hs::ByteArray source = hs::ByteArray::FromVector({10, 11, 12, 13, 14, 15, 16, 17, 18, 19}, 5);  // 5..14
    probe.SetGifData({0, 0, 0, 0});
    // With lower bound 5, element 7 is the third one, value 12. The four-byte buffer therefore
    // takes elements 7 to 10, which hold 12 to 15.
    probe.CopyBagBytes(source, 7);
    EXPECT_EQ(control.GifData().storage(), (std::vector<std::uint8_t>{12, 13, 14, 15}));
    for (std::int32_t first : {12, 4, 100}) {  // 12..15 runs past 14; 4 is below the lower bound
        // Refilled on each pass with values that do not occur in the source, so that even one
        // copied byte would show.
        probe.SetGifData({1, 2, 3, 4});
        try {
            probe.CopyBagBytes(source, first);
            ADD_FAILURE() << "no error from element " << first;
        } catch (const hs::RuntimeError& e) {
            EXPECT_EQ(e.Number(), hs::kErrSubscript);
        }
        // From element 12 the first three reads would be valid (17, 18 and 19), so an unchanged
        // buffer proves that a failing copy leaves no partial result.
        EXPECT_EQ(control.GifData().storage(), (std::vector<std::uint8_t>{1, 2, 3, 4}));
    }
}

// ---------------- byte arrays ----------------

struct ArrayCase {
    std::string name;
    std::function<bool(ucAniGIF&)> load;
    bool result;
    // Also says which GIF the control should hold: 2 means Next(), 3 means Previous(), 0 means it
    // was cleared.
    int framesAfter;
};

// The fixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ArrayLoad : public AfterAPreviousLoad, public testing::WithParamInterface<ArrayCase> {};

TEST_P(ArrayLoad, TakesTheRawBytesOrKeepsTheControlAsItWas) {
    testctl::HostedControl& h = Start();
    const ArrayCase& c = GetParam();
    EXPECT_EQ(c.load(h.control), c.result);
    EXPECT_EQ(h.control.FrameCount(), c.framesAfter);
    // The width backs up the count, so a load that replaced the frames but not the size would
    // fail. A cleared control is judged by its count alone.
    if (c.framesAfter == kNextFrames) {
        EXPECT_EQ(h.control.GifWidth(), kNextWidth);
    }
    if (c.framesAfter == kPreviousFrames) {
        EXPECT_EQ(h.control.GifWidth(), kPreviousWidth);
    }
}

// The stream padded to a multiple of n bytes: bytes after the trailer are never read.
Bytes Padded(Bytes b, std::size_t n) {
    // Rounds up to the next multiple: 10 bytes with n = 4 give (10 + 3) / 4 * 4 = 12. A length
    // that is already a multiple stays as it is.
    b.resize((b.size() + n - 1) / n * n, 0);
    return b;
}

const ArrayCase kArrayCases[] = {
    {"LowerBoundZero", [](ucAniGIF& c) { return c.LoadAnimatedGIF_Array(hs::ByteArray::FromVector(Next(), 0)); },
     true, kNextFrames},
    {"LowerBoundIgnored", [](ucAniGIF& c) { return c.LoadAnimatedGIF_Array(hs::ByteArray::FromVector(Next(), -7)); },
     true, kNextFrames},
    {"TwoDimensionsInStorageOrder",
     [](ucAniGIF& c) {
         // The second dimension, 4 to 6, has three elements, so the length must divide by 3. The
         // first then runs from 1 to a third of the length, and the two multiply to exactly the
         // bytes put in storage.
         const Bytes bytes = Padded(Next(), 3);
         hs::ByteArray a;
         a.ReDim(1, static_cast<long>(bytes.size() / 3), 4, 6);
         a.storage() = bytes;
         return c.LoadAnimatedGIF_Array(a);
     },
     true, kNextFrames},
    {"WiderElementsAsRawBytes",
     [](ucAniGIF& c) {
         const Bytes bytes = Padded(Next(), 4);
         std::vector<std::int32_t> longs(bytes.size() / 4);
         // Copying memory keeps the stream's byte order inside the wider elements whatever the
         // machine's endianness.
         std::memcpy(longs.data(), bytes.data(), bytes.size());
         return c.LoadAnimatedGIF_Array(hs::LongArray::FromVector(longs, 1));
     },
     true, kNextFrames},
    {"NotAGifClearsTheControl", [](ucAniGIF& c) { return c.LoadAnimatedGIF_Array(hs::ByteArray::FromVector(kNotGif)); },
     false, 0},
    // A live control released its buffer after the last load: nothing is left to load.
    {"NoStorageRunsThePipelineOnAnEmptyBuffer", [](ucAniGIF& c) { return c.LoadAnimatedGIF_Array(hs::ByteArray()); },
     false, 0},
    {"ZeroBytesKeepsTheFrames", [](ucAniGIF& c) { return c.LoadAnimatedGIF_Array(hs::ByteArray::FromVector({})); },
     false, kPreviousFrames},
    {"ByteCountBeyondALongKeepsTheFrames",
     [](ucAniGIF& c) {
         // 70000 * 70000 is 4,900,000,000, above the signed 32-bit limit of 2,147,483,647. Wrapped
         // to 32 bits it would be 605,032,704, a positive and plausible size, so a test for a
         // negative count would not catch it. Only four bytes stand behind the pointer, so the
         // call has to refuse before it reads them.
         const std::uint8_t few[4] = {};
         return LoaderProbe(c).LoadArrayRaw(2, 70000, 70000, 1, few);
     },
     false, kPreviousFrames},
};

// The case name becomes part of the test name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Sources, ArrayLoad, testing::ValuesIn(kArrayCases),
                         [](const testing::TestParamInfo<ArrayCase>& info) { return info.param.name; });

// ---------------- files ----------------

struct FileCase {
    std::string name;
    std::string file;                // name inside the test folder
    std::function<void(const fs::path&)> make;  // nullptr: no such file
    bool userMode;
    bool result;
    int framesAfter;
};

class FileLoad : public AfterAPreviousLoad, public testing::WithParamInterface<FileCase> {
protected:
    // Runs after a failed assertion too, so each case starts without files from the one before.
    void TearDown() override { fs::remove_all(dir_); }
    // The process id keeps test processes that run at the same time out of each other's folder.
    fs::path dir_ = fs::temp_directory_path() / ("anigif-load-" + std::to_string(::getpid()));
};

TEST_P(FileLoad, LoadsWhatTheFileHoldsOrLeavesThePipelineToDecide) {
    const FileCase& c = GetParam();
    // Made even when the case writes no file, so "missing" means an absent file in a folder that
    // exists.
    fs::create_directories(dir_);
    // Going through char8_t makes the path take the name as UTF-8 instead of the native narrow
    // encoding.
    const fs::path path = dir_ / fs::path(std::u8string(c.file.begin(), c.file.end()));
    if (c.make) c.make(path);
    testctl::HostedControl& h = Start(c.userMode);
    // Read after Start, so the paints of the first load do not count.
    const int paintsBefore = h.host.paintCount;
    EXPECT_EQ(h.control.LoadAnimatedGIF_File(path.string()), c.result);
    EXPECT_EQ(h.control.FrameCount(), c.framesAfter);
    if (!c.result) {
        EXPECT_GT(h.host.paintCount, paintsBefore) << "a failed load repaints the cleared control";
    }
}

// In a live control a missing, empty or unusable file ends with no frames, unlike a zero-byte
// array, which keeps the old ones.
const FileCase kFileCases[] = {
    {"Gif", "next.gif", [](const fs::path& p) { testfs::WriteFile(p, Next()); }, true, true, kNextFrames},
    {"EightBitName", "caf\u00e9-\u00ff.gif", [](const fs::path& p) { testfs::WriteFile(p, Next()); }, true, true, kNextFrames},
    {"WideName", "\u65e5\u672c-\u0100.gif", [](const fs::path& p) { testfs::WriteFile(p, Next()); }, true, true, kNextFrames},
    // The signature in any letter case, as the index takes it.
    {"LowercaseSignature", "lower.gif",
     [](const fs::path& p) {
         testgif::Bytes gif = Next();
         // Only the six signature bytes change; tolower on the binary data after them would alter
         // any byte that happens to equal a capital letter.
         for (std::size_t i = 0; i < 6; ++i) gif[i] = static_cast<std::uint8_t>(std::tolower(gif[i]));
         testfs::WriteFile(p, gif);
     },
     true, true, kNextFrames},
    {"Missing", "missing.gif", nullptr, true, false, 0},
    {"Empty", "empty.gif", [](const fs::path& p) { testfs::WriteFile(p, {}); }, true, false, 0},
    {"NotAGif", "text.gif", [](const fs::path& p) { testfs::WriteFile(p, kNotGif); }, true, false, 0},
    {"Folder", "folder.gif", [](const fs::path& p) { fs::create_directory(p); }, true, false, 0},
    // On a design surface the buffer outlives a load, so a missing file reloads it.
    {"MissingOnDesignSurface", "missing.gif", nullptr, false, true, kPreviousFrames},
};

INSTANTIATE_TEST_SUITE_P(Sources, FileLoad, testing::ValuesIn(kFileCases),
                         [](const testing::TestParamInfo<FileCase>& info) { return info.param.name; });

// ---------------- the pipeline ----------------

TEST_F(AfterAPreviousLoad, OneFrameGifReportsItsFrameInALiveProgramOnly) {
    const Bytes one = GifBuilder().Header(4, 4, testgif::TestPalette(2)).SolidImage(0, 0, 4, 4, 1).Trailer().bytes();
    struct Row {
        bool userMode;
        int delayAnimation;
        int frameChanged;
    };
    // The clock is not advanced, so the events counted are those raised before Load returns: one
    // for a plain live load, two with a delay of 2, none on a design surface.
    for (const Row& row : {Row{true, 0, 1}, Row{true, 2, 2}, Row{false, 0, 0}}) {
        SCOPED_TRACE(std::to_string(row.userMode) + " " + std::to_string(row.delayAnimation));
        testctl::HostedControl h(8, 8, row.userMode);
        h.host.events.clear();
        ASSERT_TRUE(h.Load(one, row.delayAnimation));
        int seen = 0;
        for (const hs::RaisedEvent& e : h.host.events) {
            if (e.index != evFrameChanged) continue;
            ++seen;
            EXPECT_EQ(e.args[0].ToLong(), 1);
            EXPECT_FALSE(e.args[1].ToBool());
        }
        EXPECT_EQ(seen, row.frameChanged);
    }
}

TEST_F(AfterAPreviousLoad, FailedLoadLeavesNothingBehind) {
    testctl::HostedControl& h = Start(/*userMode=*/false);  // the buffer stays on a design surface
    // Without this the check for a released buffer below could pass simply because there had been
    // none.
    ASSERT_TRUE(h.control.GifData().IsDimensioned());
    EXPECT_FALSE(h.control.LoadAnimatedGIF_Array(hs::ByteArray::FromVector(kNotGif)));
    const ucAniGIF& c = h.control;
    EXPECT_FALSE(c.GifData().IsDimensioned());
    EXPECT_FALSE(c.Frames().IsDimensioned());
    EXPECT_FALSE(c.ColorTables().IsDimensioned());
    EXPECT_EQ(c.FrameDC(), 0u);
    EXPECT_EQ(c.FrameDib(), 0u);
    EXPECT_EQ(c.CanvasDC(), 0u);
    EXPECT_EQ(c.CanvasDib(), 0u);
    EXPECT_EQ(c.MaskDib(), 0u);
    EXPECT_EQ(c.FrameBits(), nullptr);
    EXPECT_EQ(c.CanvasBits(), nullptr);
    EXPECT_EQ(c.MaskBits(), nullptr);
    EXPECT_EQ(c.CurrentFrame(), 0);
    EXPECT_EQ(c.Action(), 0);
    EXPECT_EQ(c.GifWidth(), 0);
}

TEST(LoadPipeline, ReleasesEverySurfaceHandle) {
    plat::UseVirtualClock();
    const std::size_t before = plat::LiveHandleCount();
    {
        testctl::HostedControl h(16, 16, true);
        // The baseline for a control that is hosted but has loaded nothing, which may itself hold
        // handles.
        const std::size_t hosted = plat::LiveHandleCount();
        ASSERT_TRUE(h.Load(Previous()));
        // Loads over a GIF that is still in place, so the surfaces of the first must be given up
        // by the second load and not by a clear in between.
        ASSERT_TRUE(h.Load(Next()));
        EXPECT_FALSE(h.control.LoadAnimatedGIF_Array(hs::ByteArray::FromVector(kNotGif)));
        EXPECT_EQ(plat::LiveHandleCount(), hosted);
    }
    // The inner block has ended, so the control and host are destroyed before this count.
    EXPECT_EQ(plat::LiveHandleCount(), before);
}

// ---------------- remote ----------------

struct RemoteCase {
    std::string name;
    testhttp::Route route;
    bool cancel;
    std::vector<int> events;  // RemoteLoadComplete / RemoteLoadFailure, in order
    // Left at 0 for the failure cases, where they are not compared.
    float width, height;      // RemoteLoadComplete's sizes
    int framesAfter;
};

class RemoteLoad : public AfterAPreviousLoad, public testing::WithParamInterface<RemoteCase> {
protected:
    std::vector<hs::RaisedEvent> RemoteEvents(const hs::ControlHost& host) {
        std::vector<hs::RaisedEvent> out;
        // Copies the matching events in the order they were raised, leaving out others such as
        // evFrameChanged.
        for (const auto& e : host.events)
            if (e.index == evRemoteLoadComplete || e.index == evRemoteLoadFailure) out.push_back(e);
        return out;
    }
    testhttp::HttpTestServer server_;
};

// Built from the byte range, because a GIF contains zero bytes that would end a C string early.
std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }
// Resizing can also lengthen: a GIF header without a colour table is 13 bytes, so a head of 15
// gets two zeros added.
Bytes Head(Bytes b, std::size_t n) { return b.resize(n), b; }
// The server's answer made by a call rather than as a brace-initialised member of the case:
// GCC 12 at -O3 cannot follow the unwinding of a nested aggregate whose string member is
// built by a call that may throw, and warns that the cleanup reads it uninitialised.
testhttp::Route Reply(int status, std::string body) {
    testhttp::Route route;
    route.status = status;
    route.body = std::move(body);
    return route;
}

TEST_P(RemoteLoad, ValidatesTheDownloadBeforeItReplacesTheGif) {
    const RemoteCase& c = GetParam();
    server_.Add("/anim", c.route);
    testctl::HostedControl& h = Start();
    // The control reads its answer from the event's own arguments, so setting the third one to
    // True is how a handler cancels the load.
    h.host.onEvent = [&](int index, std::span<hs::Variant> args) {
        if (index == evRemoteLoadComplete && c.cancel) args[2] = hs::Variant::Boolean(true);
    };
    h.control.LoadAnimatedGIF_Remote(server_.Url("/anim"));
    // The download uses real sockets, which the virtual clock cannot move along, so the host is
    // pumped until the first remote event or the limit.
    ASSERT_TRUE(h.host.PumpUntil([&] { return !RemoteEvents(h.host).empty(); }, 10000));
    const auto events = RemoteEvents(h.host);
    std::vector<int> indices;
    for (const auto& e : events) indices.push_back(e.index);
    EXPECT_EQ(indices, c.events);
    // The sizes are those of the download, so a cancelled load still reports 9 x 7 while the
    // control keeps its 6 x 4 GIF.
    if (!events.empty() && events[0].index == evRemoteLoadComplete) {
        EXPECT_EQ(events[0].args[0].ToSingle(), c.width);
        EXPECT_EQ(events[0].args[1].ToSingle(), c.height);
    }
    EXPECT_EQ(h.control.FrameCount(), c.framesAfter);
    if (c.framesAfter == kPreviousFrames) {  // the previous animation is still the one playing
        EXPECT_EQ(h.control.GifWidth(), kPreviousWidth);
        // A cleared control reports action 0, so 1 shows that the download did not stop the old
        // animation.
        EXPECT_EQ(h.control.Action(), 1);
    }
}

// The 14 and 15 byte cases sit on either side of the shortest download accepted. The 15-byte one
// also shows that a completed event does not promise a loaded GIF: it reports 480 x 270 and ends
// with no frames.
const RemoteCase kRemoteCases[] = {
    {"Gif", Reply(200, Text(Next())), false, {evRemoteLoadComplete}, 9, 7, kNextFrames},
    {"FourteenBytes", Reply(200, Text(Head(Next(), 14))), false, {evRemoteLoadFailure}, 0, 0, kPreviousFrames},
    // A bare header passes validation; the load itself then finds no frame and clears.
    {"FifteenByteHeader", Reply(200, Text(Head(GifBuilder().Header(480, 270).bytes(), 15))), false, {evRemoteLoadComplete},
     480, 270, 0},
    {"NotAGif", Reply(200, Text(kNotGif)), false, {evRemoteLoadFailure}, 0, 0, kPreviousFrames},
    {"Cancelled", Reply(200, Text(Next())), true, {evRemoteLoadComplete}, 9, 7, kPreviousFrames},
    {"NotFound", Reply(404, "no such animation"), false, {evRemoteLoadFailure}, 0, 0, kPreviousFrames},
};

INSTANTIATE_TEST_SUITE_P(Sources, RemoteLoad, testing::ValuesIn(kRemoteCases),
                         [](const testing::TestParamInfo<RemoteCase>& info) { return info.param.name; });

TEST_F(AfterAPreviousLoad, RemoteRequestThatIsEmptyOrRefused) {
    testhttp::HttpTestServer server;
    testctl::HostedControl& h = Start();
    // Drops the events of the first load, so the exact counts below belong to the two requests.
    h.host.events.clear();
    h.control.LoadAnimatedGIF_Remote("");
    // An empty address is ignored without even a failure event, and the refused scheme below
    // raises exactly one.
    EXPECT_TRUE(h.host.events.empty());
    h.control.LoadAnimatedGIF_Remote("gopher://127.0.0.1/anim");  // the host refuses the scheme at once
    // Nothing is pumped after the call, so the failure must have been raised before it returned.
    ASSERT_EQ(h.host.events.size(), 1u);
    EXPECT_EQ(h.host.events[0].index, evRemoteLoadFailure);
    EXPECT_EQ(server.Requests(), 0);
    EXPECT_EQ(h.control.FrameCount(), kPreviousFrames);
}

}  // namespace
