// The control's settings and GIF in its container's design data: what the read handler
// restores, what the write handler leaves out, and the design-time AnimatedGIF assignment.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "control/ucAniGIF.h"
#include "host_services/forms/control_host.h"
#include "host_services/values/property_bag.h"
#include "platform/picture.h"
#include "platform/timers.h"
#include "tests/support/gif_builder.h"

namespace {

// The unsigned literal does not fit a signed 32-bit value; the cast keeps its bits, giving
// -2147483633, the form in which BackColor() returns it.
constexpr std::int32_t kButtonFace = static_cast<std::int32_t>(0x8000000Fu);

// Two frames, and the GIF's own loop count of 3.
testgif::Bytes TwoFramesLoopingThrice() {
    // The own count of 3 is what the stored-loops cases must see replaced: with no key stored they
    // expect 0, and with 40000 stored they expect 40000.
    testgif::GifBuilder g;
    g.Header(8, 6, testgif::TestPalette(4)).Netscape(3);
    g.Gce(0, 10).SolidImage(0, 0, 8, 6, 1).Gce(0, 10).SolidImage(0, 0, 8, 6, 2).Trailer();
    return g.bytes();
}

// Wraps raw bytes in the variant form stored under the "GIF" key, so a bag can be filled without a
// control having written it.
hs::Variant GifValue(const testgif::Bytes& gif) { return hs::Variant::Bytes(hs::ByteArray::FromVector(gif, 1)); }

// A control in a live host that has not been created yet, so each test can fill its bag before
// Restore runs the read handler. The host takes a reference to the control, so ctl must stay
// declared before host: it is then built first and destroyed last.
class Persistence : public ::testing::Test {
protected:
    // Runs after the members are constructed but before Restore creates the control. No test on
    // this fixture advances the clock, so they see the state right after the restore.
    void SetUp() override { plat::UseVirtualClock(); }
    // A live control restored from `bag`, as a program starts it.
    void Restore(hs::PropertyBag& bag) { host.Create(&bag); }

    ucAniGIF ctl;
    hs::ControlHost host{ctl, 32, 24, /*userMode=*/true};
};

TEST_F(Persistence, ABagWithoutTheControlsKeysRestoresEveryDefault) {
    hs::PropertyBag bag;
    // A key that is not the control's own keeps the bag from being empty, so each setting has to
    // fall back by itself when its key is missing.
    bag.WriteProperty("_extentx", hs::Variant::Long(1000));
    Restore(bag);
    EXPECT_EQ(ctl.MinFrameDelay(), 50);
    EXPECT_EQ(ctl.Stretch(), 1);
    EXPECT_FALSE(ctl.AutoSize());
    EXPECT_EQ(ctl.DelayAnimation(), 1);
    EXPECT_EQ(ctl.Mirrored(), 0);
    EXPECT_TRUE(ctl.Enabled());
    EXPECT_EQ(ctl.MouseIcon(), nullptr);
    EXPECT_EQ(ctl.MousePointer(), 0);
    EXPECT_EQ(ctl.BackColor(), kButtonFace);
    EXPECT_EQ(ctl.BackStyle(), 0);
    EXPECT_EQ(ctl.SteppedDelay(), 0);
    EXPECT_EQ(ctl.OffsetX(), 0);
    EXPECT_EQ(ctl.OffsetY(), 0);
    // Without a "GIF" key the data stays an undimensioned array, not an array holding some empty
    // GIF.
    EXPECT_FALSE(ctl.GifData().IsDimensioned());
    EXPECT_EQ(ctl.FrameCount(), 0);
}

TEST_F(Persistence, StoredDelayLoadOfMinusOneRestoresOne) {
    hs::PropertyBag bag;
    // "DelayLoad" is the stored name of what DelayAnimation() reports. The raw -1 must not come
    // through the getter.
    bag.WriteProperty("DelayLoad", hs::Variant::Long(-1));
    Restore(bag);
    EXPECT_EQ(ctl.DelayAnimation(), 1);
}

// One row of the stored-loops test. When stored is false the key is left out and value is ignored;
// loops and remaining are what Loops() and LoopsRemaining() must then report.
struct LoopsCase {
    const char* name;
    bool stored;
    std::int32_t value;
    std::int32_t loops;
    std::int32_t remaining;
};

// Persistence is a plain fixture, so the parameter comes in through WithParamInterface while the
// control, host and Restore are inherited.
class StoredLoops : public Persistence, public ::testing::WithParamInterface<LoopsCase> {};

// The stored loop count replaces the GIF's own; no key means endless.
TEST_P(StoredLoops, ReplaceTheGifsOwnCount) {
    const LoopsCase& c = GetParam();
    hs::PropertyBag bag;
    bag.WriteProperty("GIF", GifValue(TwoFramesLoopingThrice()));
    // Zero asks for no delayed build, so the checks can follow Restore directly without advancing
    // the virtual clock.
    bag.WriteProperty("DelayLoad", hs::Variant::Long(0));
    if (c.stored) bag.WriteProperty("Loops", hs::Variant::Long(c.value));
    Restore(bag);
    ASSERT_EQ(ctl.FrameCount(), 2);
    EXPECT_EQ(ctl.Loops(), c.loops);
    EXPECT_EQ(ctl.LoopsRemaining(), c.remaining);
    EXPECT_EQ(ctl.Action(), 1) << "playing";
}

// An absent key gives 0 loops, and the remaining count is then the largest signed 32-bit value. A
// stored 40000 is still reported whole by Loops(), while the remaining count is held at 32767, the
// largest signed 16-bit value.
INSTANTIATE_TEST_SUITE_P(
    Keys, StoredLoops,
    ::testing::Values(LoopsCase{"Absent", false, 0, 0, 2147483647}, LoopsCase{"Three", true, 3, 3, 3},
                      // More than the 16-bit counter holds: the program still starts.
                      LoopsCase{"AboveTheCounter", true, 40000, 40000, 32767}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Persistence, AGifThatDoesNotLoadLeavesLoopsUnread) {
    hs::PropertyBag bag;
    bag.WriteProperty("GIF", GifValue({'n', 'o', 't', ' ', 'a', ' ', 'g', 'i', 'f'}));
    // The 7 must not show up in Loops(): the count is applied only once a GIF has loaded, and
    // these nine bytes carry no GIF signature.
    bag.WriteProperty("Loops", hs::Variant::Long(7));
    Restore(bag);
    EXPECT_EQ(ctl.FrameCount(), 0);
    EXPECT_EQ(ctl.Loops(), 0);
}

TEST(PersistenceWrite, DefaultsWriteOnlyTheGif) {
    plat::UseVirtualClock();
    ucAniGIF ctl;
    hs::ControlHost host(ctl, 32, 24, /*userMode=*/false);
    host.Create();
    hs::PropertyBag bag;
    ctl.UserControl_WriteProperties(bag);
    // The GIF's key is written even though no GIF was assigned, and Keys() lists it in lower case.
    // Settings at their defaults can be left out because reading a bag without them restores the
    // same values.
    EXPECT_EQ(bag.Keys(), std::vector<std::string>{"gif"});
}

// Every setting that differs from its default survives a save and a restore, through bytes.
TEST(PersistenceWrite, SettingsSurviveTheDesignData) {
    plat::UseVirtualClock();
    ucAniGIF designed;
    // The host must be in design mode, since a live one ignores the AnimatedGIF assignment below.
    hs::ControlHost designer(designed, 32, 24, /*userMode=*/false);
    designer.Create();
    designed.AnimatedGIF(plat::LoadPicture(TwoFramesLoopingThrice()));
    ASSERT_EQ(designed.FrameCount(), 2);
    // Each value differs from the default, such as 70 against 50 for the delay, because a default
    // is not written and would prove nothing. The 5 loops also differ from the GIF's own 3.
    designed.MinFrameDelay(70);
    designed.Stretch(3);
    designed.Loops(5);
    designed.DelayAnimation(0);
    designed.Mirrored(2);
    designed.MousePointer(11);
    designed.Enabled(false);
    designed.OffsetX(4);
    designed.OffsetY(-3);
    designed.BackColor(0x00123456);
    designed.BackStyle(1);
    designed.SteppedDelay(40);
    const std::vector<std::uint8_t> data = designer.WriteDesign().DesignData();

    // A second control and host do the reading, so whatever they report can only have come through
    // the bytes in data.
    ucAniGIF restored;
    hs::ControlHost live(restored, 32, 24, /*userMode=*/true);
    hs::PropertyBag bag = hs::PropertyBag::FromDesignData(data);
    live.Create(&bag);
    EXPECT_EQ(restored.FrameCount(), 2);
    EXPECT_EQ(restored.MinFrameDelay(), 70);
    EXPECT_EQ(restored.Stretch(), 3);
    EXPECT_EQ(restored.Loops(), 5);
    EXPECT_EQ(restored.DelayAnimation(), 0);
    EXPECT_EQ(restored.Mirrored(), 2);
    EXPECT_EQ(restored.MousePointer(), 11);
    EXPECT_FALSE(restored.Enabled());
    EXPECT_EQ(restored.OffsetX(), 4);
    EXPECT_EQ(restored.OffsetY(), -3);
    EXPECT_EQ(restored.BackColor(), 0x00123456);
    EXPECT_EQ(restored.BackStyle(), 1);
    EXPECT_EQ(restored.SteppedDelay(), 40);
}

TEST(AnimatedGifAssignment, OnADesignSurfaceTakesThePicturesOwnBytes) {
    plat::UseVirtualClock();
    ucAniGIF ctl;
    hs::ControlHost host(ctl, 32, 24, /*userMode=*/false);
    host.Create();
    const testgif::Bytes gif = TwoFramesLoopingThrice();
    ctl.AnimatedGIF(plat::LoadPicture(gif));
    EXPECT_EQ(ctl.FrameCount(), 2);
    ASSERT_TRUE(ctl.GifData().IsDimensioned()) << "kept for the next save";
    EXPECT_EQ(ctl.GifData().LBound(), 1);
    // The stream itself, then at most the bag's 3 bytes of zero padding.
    const std::vector<std::uint8_t>& held = ctl.GifData().storage();
    // This must be an ASSERT: std::equal below reads gif.size() bytes from held and would run past
    // its end if it were shorter.
    ASSERT_GE(held.size(), gif.size());
    EXPECT_LE(held.size(), gif.size() + 3);
    EXPECT_TRUE(std::equal(gif.begin(), gif.end(), held.begin()));
    EXPECT_EQ(host.propertyChanges.back(), "AnimatedGIF");

    // Assigning no picture drops both the kept bytes and the frames, so the next save has no old
    // GIF to write.
    ctl.SetAnimatedGIF(nullptr);
    EXPECT_FALSE(ctl.GifData().IsDimensioned());
    EXPECT_EQ(ctl.FrameCount(), 0);
}

TEST(AnimatedGifAssignment, IgnoredInALiveProgram) {
    plat::UseVirtualClock();
    ucAniGIF ctl;
    hs::ControlHost host(ctl, 32, 24, /*userMode=*/true);
    host.Create();
    // The same assignment that works on a design surface changes nothing here and sends the
    // container no change notice.
    ctl.AnimatedGIF(plat::LoadPicture(TwoFramesLoopingThrice()));
    EXPECT_EQ(ctl.FrameCount(), 0);
    EXPECT_TRUE(host.propertyChanges.empty());
}

}  // namespace
