// A screen saver plays for hours: a day of animation on the virtual clock must paint
// every frame on time and keep the process's memory and handles flat.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "resources/assets.h"
#include "tests/control/hosted_control.h"
#include "tests/support/miniature_animation.h"
#include "tests/support/resource_counts.h"

namespace {

constexpr std::int64_t kMinuteMs = 60'000;
constexpr std::int64_t kFrameMs = 100;  // the animations' own delay
// Wobble of the heap between samples that is bookkeeping, not growth.
constexpr std::size_t kHeapTolerance = 64 * 1024;

struct LongRun {
    std::string name;
    std::vector<std::uint8_t> gif;
    std::int64_t minutes;
    friend void PrintTo(const LongRun& r, std::ostream* os) { *os << r.name; }
};

// The built-in animation composes 480 x 270 pixels a frame, too many for a day of frames in
// a unit test; its miniature twin plays the day, the original a stretch of it.
std::vector<LongRun> Runs() {
    const auto builtIn = BuiltInAnimationGif();
    return {
        {"BuiltInAnimationForTenMinutes", {builtIn.begin(), builtIn.end()}, 10},
        {"MiniatureForADay", testgif::MiniatureAnimation(), 24 * 60},
    };
}

class LongRuns : public testctl::OnVirtualClock<LongRun> {};

TEST_P(LongRuns, PlayEveryFrameInOrderAndStayFlat) {
    const LongRun& run = GetParam();
    testctl::HostedControl hosted(48, 27);
    ASSERT_TRUE(hosted.Load(run.gif));
    ASSERT_EQ(hosted.control.FrameCount(), 21);

    std::int64_t frameChanges = 0;
    std::int32_t expectedFrame = 1;
    bool inOrder = true;
    hosted.host.onEvent = [&](int index, std::span<hs::Variant> args) {
        if (index != evFrameChanged) return;
        ++frameChanges;
        inOrder = inOrder && args[0].ToLong() == expectedFrame;
        expectedFrame = expectedFrame % 21 + 1;
    };

    const auto platformPlaying = testres::CountPlatform();
    const std::int64_t samples = std::min<std::int64_t>(run.minutes, 24);
    std::vector<std::size_t> heap;
    for (std::int64_t sample = 0; sample < samples; ++sample) {
        plat::AdvanceVirtualClock(run.minutes * kMinuteMs / samples);
        hosted.host.events = {};  // the test host's own record of every event
        heap.push_back(testres::HeapBytesInUse());
        ASSERT_EQ(testres::CountPlatform(), platformPlaying) << "sample " << sample;
    }

    EXPECT_EQ(frameChanges, run.minutes * kMinuteMs / kFrameMs);
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(hosted.control.Action(), 1);  // still playing
    // Flat: the first stretch has settled every buffer; no later one holds more.
    const auto [least, most] = std::minmax_element(heap.begin(), heap.end());
    EXPECT_LE(*most - *least, kHeapTolerance);
}

INSTANTIATE_TEST_SUITE_P(Animations, LongRuns, ::testing::ValuesIn(Runs()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
