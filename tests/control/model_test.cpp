// The control object: defaults, the simple property procedures with their error rules,
// and the published interface.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "control/ucAniGIF.h"
#include "host_services/forms/control_host.h"
#include "platform/timers.h"
#include "tests/control/hosted_control.h"
#include "tests/support/gif_builder.h"

namespace {

// A picture that is only ever handed around, never drawn.
class StubPicture : public plat::Picture {
public:
    plat::PictureType Type() const override { return plat::PictureType::Bmp; }
    plat::LONG Width() const override { return 847; }
    plat::LONG Height() const override { return 847; }
    int PixelWidth() const override { return 32; }
    int PixelHeight() const override { return 32; }
    plat::BOOL Render(plat::HDC, plat::LONG, plat::LONG, plat::LONG, plat::LONG, plat::LONG, plat::LONG, plat::LONG,
                      plat::LONG) const override {
        return plat::FALSE;
    }
    // Hands out a reference to the member, so the result is valid as long as the stub lives. The
    // vector is not filled anywhere, so callers get an empty run of bytes.
    const std::vector<std::uint8_t>& SourceBytes() const override { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

// A control sited on a small surface that has run Initialize only, as a control placed
// anew does before anything else touches it.
class InitializedControl : public ::testing::Test {
protected:
    // gtest calls SetUp after the members are built, so the host is already attached and would
    // record a notification raised by Initialize itself.
    void SetUp() override { control.UserControl_Initialize(); }
    // Counts exact name matches in the host's record; the bool adds 0 or 1. The record grows until
    // a test clears it, so a count covers everything since the last clear.
    std::size_t Notifications(const std::string& name) const {
        std::size_t n = 0;
        for (const std::string& change : host.propertyChanges) n += change == name;
        return n;
    }
    ucAniGIF control;
    // Declared after the control because its constructor takes the control by reference. Members
    // are destroyed in reverse order, so the host goes before the control it refers to.
    hs::ControlHost host{control, 64, 48};
};

TEST_F(InitializedControl, ReadsItsDefaults) {
    EXPECT_EQ(control.MinFrameDelay(), 50);
    EXPECT_EQ(control.Stretch(), 1);
    EXPECT_FALSE(control.AutoSize());
    EXPECT_EQ(control.DelayAnimation(), 1);
    EXPECT_EQ(control.Loops(), 0);
    EXPECT_EQ(control.Mirrored(), 0);
    EXPECT_EQ(control.Action(), 0);
    EXPECT_EQ(control.OffsetX(), 0);
    EXPECT_EQ(control.OffsetY(), 0);
    EXPECT_EQ(control.BackStyle(), 0);
    EXPECT_EQ(control.SteppedDelay(), 0);
    EXPECT_EQ(control.CurrentFrame(), 0);
    EXPECT_EQ(control.FrameCount(), 0);
    EXPECT_EQ(control.LoopsRemaining(), 0);
    EXPECT_EQ(control.MousePointer(), 0);
    EXPECT_TRUE(control.Enabled());
    EXPECT_EQ(control.MouseIcon(), nullptr);
    // The surface is set up for pixel drawing with a dotted window-frame pen.
    EXPECT_EQ(control.ScaleMode(), hs::vbPixels);
    EXPECT_EQ(control.DrawStyle(), 2);
    // The high bit marks a system colour, and the low byte is its index rather than a red value.
    EXPECT_EQ(control.ForeColor(), 0x80000006u);
    EXPECT_TRUE(host.propertyChanges.empty()) << "Initialize changes no persisted value";
}

TEST_F(InitializedControl, FrameCountIgnoresAssignment) {
    // A value other than the current 0 is assigned, so storing it would show. The setter must also
    // stay silent towards the container.
    control.FrameCount(7);
    EXPECT_EQ(control.FrameCount(), 0);
    EXPECT_TRUE(host.propertyChanges.empty());
}

// The assigned value is 32 bits wide and the stored one 16, so a case can test both overflow and a
// number that fits but is no valid pointer.
struct PointerCase {
    std::int32_t assigned;
    std::int16_t expected;  // the pointer afterwards, starting from 5
};

// InitializedControl already derives from testing::Test, so only the parameter interface is added.
// Deriving from TestWithParam as well would bring in a second Test base.
class MousePointerLet : public InitializedControl, public ::testing::WithParamInterface<PointerCase> {};

// Values the surface cannot take are dropped silently; the container hears of every
// assignment all the same.
TEST_P(MousePointerLet, KeepsOrTakesTheValueAndAlwaysNotifies) {
    // Starting from 5 and not from the default 0 tells a kept value apart from a reset one. The
    // record is cleared next because this assignment notifies as well.
    control.MousePointer(5);
    host.propertyChanges.clear();
    EXPECT_NO_THROW(control.MousePointer(GetParam().assigned));
    EXPECT_EQ(control.MousePointer(), GetParam().expected);
    // Comparing the whole list demands exactly one notification, and no other property's name
    // beside it.
    EXPECT_EQ(host.propertyChanges, std::vector<std::string>{"MousePointer"});
}

// 32768 is one above the 16-bit maximum, and 40000 and -40000 lie well outside the range. 16 and
// -1 would fit in 16 bits but are refused too, so a range check on the type alone is not enough.
INSTANTIATE_TEST_SUITE_P(Values, MousePointerLet,
                         ::testing::Values(PointerCase{11, 11}, PointerCase{99, 99}, PointerCase{0, 0},
                                           PointerCase{40000, 5}, PointerCase{-40000, 5}, PointerCase{32768, 5},
                                           PointerCase{16, 5}, PointerCase{-1, 5}));

TEST_F(InitializedControl, MouseIconNoneResetsThePointerAndAPictureKeepsIt) {
    auto icon = std::make_shared<StubPicture>();
    // A pointer other than 0 is needed here: it shows first that a picture leaves it alone, then
    // that removing the picture resets it.
    control.MousePointer(99);
    control.SetMouseIcon(icon);
    EXPECT_EQ(control.MouseIcon(), icon);
    EXPECT_EQ(control.MousePointer(), 99);

    control.SetMouseIcon(nullptr);
    EXPECT_EQ(control.MouseIcon(), nullptr);
    EXPECT_EQ(control.MousePointer(), 0);
}

TEST_F(InitializedControl, MouseIconLetIsSetFollowedByAnotherNotification) {
    control.SetMouseIcon(std::make_shared<StubPicture>());
    EXPECT_EQ(Notifications("MouseIcon"), 1u);
    // Clearing here separates the two paths: SetMouseIcon raised one notification, while the
    // assignment form below must raise two by itself.
    host.propertyChanges.clear();
    // This adds a "MousePointer" entry to the record, which the count of "MouseIcon" entries
    // skips.
    control.MousePointer(3);
    control.MouseIcon(std::make_shared<StubPicture>());
    EXPECT_NE(control.MouseIcon(), nullptr);
    EXPECT_EQ(control.MousePointer(), 3);
    EXPECT_EQ(Notifications("MouseIcon"), 2u);
}

// ---------------- the published interface ----------------

TEST(PublishedInterface, PropertiesShareOneIdNumberedBackFromTheLast) {
    // Each number is added to 0x68030000, so AnimatedGIF, at 19, gets 0x68030013. All accessors of
    // one property must carry the same id. Enabled is left out because it uses a standard id.
    const std::map<std::string, std::int32_t> number = {
        {"SteppedDelay", 0}, {"BackStyle", 1}, {"BackColor", 2}, {"OffsetY", 3}, {"OffsetX", 4},
        {"MousePointer", 5}, {"MouseIcon", 6}, {"DelayAnimation", 7}, {"Action", 8}, {"Mirrored", 9},
        {"LoopsRemaining", 10}, {"Loops", 11}, {"MinFrameDelay", 12}, {"Stretch", 13}, {"ActualHeight", 14},
        {"ActualWidth", 15}, {"FrameCount", 16}, {"AutoSize", 17}, {"CurrentFrame", 18}, {"AnimatedGIF", 19}};
    // The order matters: a method's id follows from its place in this list. The first gets
    // 0x60030014 and the eighth, RestoreColorTables, 0x6003001B.
    const std::vector<std::string> methods = {"LoadAnimatedGIF_File", "LoadAnimatedGIF_Remote", "LoadAnimatedGIF_Array",
                                              "GetPalette", "SetPalette", "Refresh", "CacheColorTables",
                                              "RestoreColorTables"};
    std::set<std::string> properties;
    std::vector<std::string> methodOrder;
    std::size_t described = 0;
    for (const MemberInfo& m : ucAniGIFMembers()) {
        SCOPED_TRACE(std::string(m.name) + " " + m.kind);
        // Adds one for each row whose description is not empty; the total is checked after the
        // loop.
        described += *m.description != '\0';
        if (std::string(m.kind) == "method") {
            methodOrder.push_back(m.name);
            // The name has just been appended, so size minus one is this method's zero-based
            // position. Moving the push below this check would make the first subtraction wrap
            // around.
            EXPECT_EQ(m.dispid, 0x60030014 + static_cast<std::int32_t>(methodOrder.size() - 1));
            continue;
        }
        properties.insert(m.name);
        if (std::string(m.name) == "Enabled") {
            EXPECT_EQ(m.dispid, DISPID_ENABLED);
        } else {
            // Stops the test on an unknown property name, which number.at would otherwise answer
            // with an exception.
            ASSERT_TRUE(number.count(m.name));
            EXPECT_EQ(m.dispid, 0x68030000 + number.at(m.name));
        }
        // Lets and sets take one argument and return nothing; gets take none and return one.
        const bool get = std::string(m.kind) == "get";
        EXPECT_EQ(m.params.size(), get ? 0u : 1u);
        EXPECT_EQ(*m.result == '\0', !get);
    }
    // The 48 rows are 8 methods and 40 accessors, and the accessors belong to 21 distinct
    // properties. A new accessor changes the first total, and a new property the second as well.
    EXPECT_EQ(ucAniGIFMembers().size(), 48u);
    EXPECT_EQ(properties.size(), 21u);
    EXPECT_EQ(methodOrder, methods);
    // 29 is 21 properties plus 8 methods, so the accessors of a property do not each repeat its
    // text.
    EXPECT_EQ(described, 29u) << "one description per public member";
}

TEST(PublishedInterface, DescriptionsAreQuotedExactly) {
    // A few that are easy to "correct" by mistake.
    const std::map<std::string, std::string> expected = {
        {"Loops", "The number of loops that will occur before animation stops. Zero will loop infintely"},
        {"CacheColorTables",
         "Have control save GIF color tables in preparation of callig SetPalette and later restoring original palette"},
        {"Refresh", "Forces a complete repaint of a object"},
        {"MinFrameDelay", "The minimum number of milliseconds a frame will remain before it is replaced."},
    };
    std::map<std::string, std::string> found;
    // Rows without a description are skipped, so an accessor with an empty text cannot overwrite
    // the one its partner supplied.
    for (const MemberInfo& m : ucAniGIFMembers())
        if (*m.description) found[m.name] = m.description;
    // Indexing the map with a name that was not found yields an empty string, so a lost
    // description fails the comparison and does not throw.
    for (const auto& [name, text] : expected) EXPECT_EQ(found[name], text) << name;
    EXPECT_STREQ(ucAniGIFMembers().front().propertyPage, "StandardPicture");
}

TEST(PublishedInterface, EventsInDeclarationOrderWithTheirByRefArguments) {
    const auto& events = ucAniGIFEvents();
    // The size is asserted first because the loop below indexes the eight expected names by event
    // position.
    ASSERT_EQ(events.size(), 8u);
    const std::vector<std::string> names = {"Click", "MouseDown", "MouseUp", "MouseMove", "LoopsEnded",
                                            "FrameChanged", "RemoteLoadComplete", "RemoteLoadFailure"};
    for (std::size_t i = 0; i < events.size(); ++i) {
        // Event indices count from one, which is why the ev constants are reduced by one wherever
        // they index this list.
        EXPECT_EQ(events[i].index, static_cast<int>(i + 1));
        EXPECT_EQ(events[i].name, names[i]);
        EXPECT_NE(*events[i].description, '\0');
    }
    for (int mouse : {evMouseDown, evMouseUp, evMouseMove}) {
        const auto& params = events[static_cast<std::size_t>(mouse - 1)].params;
        ASSERT_EQ(params.size(), 4u);
        for (const MemberParam& p : params) EXPECT_TRUE(p.byRef) << p.name;
    }
    const auto& frameChanged = events[evFrameChanged - 1].params;
    ASSERT_EQ(frameChanged.size(), 2u);
    // The first argument goes to the handler by value; the second is by reference, so a handler
    // can answer through it.
    EXPECT_FALSE(frameChanged[0].byRef);
    EXPECT_TRUE(frameChanged[1].byRef);
    const auto& remote = events[evRemoteLoadComplete - 1].params;
    ASSERT_EQ(remote.size(), 3u);
    // The position matters as much as the name: a handler writes its answer to args[2], as the
    // remote load test below does.
    EXPECT_STREQ(remote[2].name, "Cancel");
    EXPECT_TRUE(remote[2].byRef);
}

// ---------------- with a GIF loaded ----------------

// A single-colour GIF of the given size and frame count, each frame 10 hundredths.
std::vector<std::uint8_t> PlainGif(int width, int height, int frames) {
    testgif::GifBuilder b;
    b.Header(width, height, testgif::TestPalette(4));
    for (int i = 0; i < frames; ++i) {
        // Ten hundredths are 100 ms a frame, the unit in which the clock steps of the tests below
        // are chosen.
        b.Gce(0, 10);
        // The colour index cycles through the four palette entries, so neighbouring frames differ:
        // frames 1 to 5 use 0, 1, 2, 3 and 0.
        b.SolidImage(0, 0, width, height, static_cast<std::uint8_t>(i % 4));
    }
    return b.Trailer().bytes();
}

// The name becomes the suffix of the test's name, so it has to be unique within the suite and made
// of characters gtest accepts there.
struct ActualSizeCase {
    const char* name;
    int containerScale;
    std::int32_t width, height;
};

using ActualSize = testctl::OnVirtualClock<ActualSizeCase>;

// The GIF's own size in the container's units, rounded down to whole units.
TEST_P(ActualSize, InContainerUnits) {
    const ActualSizeCase& c = GetParam();
    // The control is 60 by 40, far from the GIF's 480 by 270, so a size taken from the control
    // would not pass.
    testctl::HostedControl h(60, 40);
    ASSERT_TRUE(h.Load(PlainGif(480, 270, 1)));
    // The unit is changed after the load, so a size converted once during loading would be out of
    // date here.
    h.host.SetContainerScaleMode(c.containerScale);
    EXPECT_EQ(h.control.ActualWidth(), c.width);
    EXPECT_EQ(h.control.ActualHeight(), c.height);
}

// At 96 pixels an inch a pixel is 15 twips, so 480 x 15 = 7200 and 270 x 15 = 4050. In inches 270
// / 96 is 2.8125, which reads as 2 and would read as 3 if it were rounded.
INSTANTIATE_TEST_SUITE_P(Units, ActualSize,
                         ::testing::Values(ActualSizeCase{"Twips", hs::vbTwips, 7200, 4050},
                                           ActualSizeCase{"Pixels", hs::vbPixels, 480, 270},
                                           // 5 in by 2.8125 in
                                           ActualSizeCase{"Inches", hs::vbInches, 5, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

class ModelWithGif : public ::testing::Test {
protected:
    // The member h is constructed before SetUp runs, so the control exists before the clock is
    // switched. Loading belongs in the test bodies, after the switch.
    void SetUp() override { plat::UseVirtualClock(); }
    testctl::HostedControl h{40, 30};
};

TEST_F(ModelWithGif, FrameCountAssignmentLeavesTheCount) {
    ASSERT_TRUE(h.Load(PlainGif(8, 8, 3)));
    // One value above the real count and then one below it are tried; neither may change what the
    // parse found.
    h.control.FrameCount(10);
    EXPECT_EQ(h.control.FrameCount(), 3);
    h.control.FrameCount(0);
    EXPECT_EQ(h.control.FrameCount(), 3);
}

TEST_F(ModelWithGif, EndlessLoopsReadAsTheLargestLong) {
    ASSERT_TRUE(h.Load(PlainGif(8, 8, 3)));
    EXPECT_EQ(h.control.Loops(), 0);
    // Loops of 0 means no limit, so the reading is pinned to 2^31 - 1 and must not show an
    // internal countdown.
    EXPECT_EQ(h.control.LoopsRemaining(), 2147483647);
    plat::AdvanceVirtualClock(250);  // the clock counts down m_LoopsLeft meanwhile
    EXPECT_EQ(h.control.LoopsRemaining(), 2147483647);
}

TEST_F(ModelWithGif, ReadingOffsetsPaintsNothing) {
    ASSERT_TRUE(h.Load(PlainGif(8, 8, 1)));
    // Taken after the load, which may paint on its own account; the comparison then covers the two
    // reads alone.
    const int paints = h.host.paintCount;
    EXPECT_EQ(h.control.OffsetX(), 0);
    EXPECT_EQ(h.control.OffsetY(), 0);
    EXPECT_EQ(h.host.paintCount, paints);
}

// Frame 1 is mirrored at once, later frames only when they are built: the style reads
// back as set meanwhile.
TEST_F(ModelWithGif, MirroredReadsTheStyleWhileLaterFramesWait) {
    // Set before loading, so that the first frame is already built under this style.
    h.control.Mirrored(2);
    ASSERT_TRUE(h.Load(PlainGif(8, 8, 3), 1));
    // The raw value carries an extra flag while frames wait. Asserting it first proves that the
    // getter below really has a flag to hide.
    ASSERT_NE(h.control.RawMirror() & ucMirror::FirstFrameMirroredFlag, 0) << "later frames are still pending";
    EXPECT_EQ(h.control.Mirrored(), 2);
}

TEST_F(ModelWithGif, HidePausesAPlayingAnimationAndShowResumesIt) {
    ASSERT_TRUE(h.Load(PlainGif(8, 8, 3)));
    ASSERT_EQ(h.control.Action(), 1);
    h.control.UserControl_Hide();
    EXPECT_EQ(h.control.Action(), 2);
    const std::int32_t frame = h.control.CurrentFrame();
    // Five frame delays pass. In a loop of three frames that would end two frames further on, so a
    // running animation could not be back on the same frame; 600 ms would hide the fault.
    plat::AdvanceVirtualClock(500);
    EXPECT_EQ(h.control.CurrentFrame(), frame) << "paused";

    h.control.UserControl_Show();
    EXPECT_EQ(h.control.Action(), 1);
    plat::AdvanceVirtualClock(100);
    EXPECT_NE(h.control.CurrentFrame(), frame) << "playing again";
}

TEST_F(ModelWithGif, HideLeavesAStoppedAnimationStopped) {
    ASSERT_TRUE(h.Load(PlainGif(8, 8, 3)));
    // Hide and Show must act as a pair: Show resumes what Hide paused, and an animation that was
    // stopped before stays at 0.
    h.control.Action(0);
    h.control.UserControl_Hide();
    EXPECT_EQ(h.control.Action(), 0);
    h.control.UserControl_Show();
    EXPECT_EQ(h.control.Action(), 0);
}

// The host's handler answers through the by-ref Cancel; the control acts on the answer.
TEST_F(ModelWithGif, RemoteLoadCompleteReadsCancelBack) {
    for (bool cancel : {false, true}) {
        // Each pass gets a fresh control, so the frames loaded in the first pass cannot be
        // mistaken for a result of the cancelled one.
        testctl::HostedControl c(40, 30);
        c.control.DelayAnimation(0);
        c.host.onEvent = [&](int index, std::span<hs::Variant> args) {
            // Other events carry other argument lists, FrameChanged just two, so the filter has to
            // come before any argument is read or written.
            if (index != evRemoteLoadComplete) return;
            EXPECT_EQ(args[0].ToSingle(), 12.0f);
            EXPECT_EQ(args[1].ToSingle(), 9.0f);
            // The span refers to the sender's own arguments, so assigning to the element is what
            // carries the answer back.
            args[2] = hs::Variant::Boolean(cancel);
        };
        hs::AsyncProperty download;
        download.PropertyName = "remoteGIF";
        download.Value = hs::Variant::Bytes(hs::ByteArray::FromVector(PlainGif(12, 9, 2), 0));
        c.control.UserControl_AsyncReadComplete(download);
        // A cancelled load leaves the count at 0 because this control held no GIF before.
        EXPECT_EQ(c.control.FrameCount(), cancel ? 0 : 2) << "cancel " << cancel;
    }
}

}  // namespace
