// The saver runs for hours unattended: a day on the virtual clock must show every frame,
// keep the clock and date labels on the time of day, and hold the process's memory and
// handles flat.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "platform/timers.h"
#include "tests/host/saver_fixture.h"
#include "tests/support/miniature_animation.h"
#include "tests/support/resource_counts.h"

namespace {

using namespace std::chrono;

constexpr std::int64_t kMinuteMs = 60'000;
constexpr std::int64_t kFrameMs = 100;
constexpr std::size_t kHeapTolerance = 64 * 1024;
// Shortly before midnight, so the run takes the date label into the next day.
constexpr sys_seconds kStart = sys_days{2024y / 2 / 28} + 23h + 59min + 30s;

hs::DateTime ToDateTime(sys_seconds t) {
    const sys_days day = floor<days>(t);
    const year_month_day ymd{day};
    const hh_mm_ss<seconds> clock{t - day};
    return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
            static_cast<int>(static_cast<unsigned>(ymd.day())), static_cast<int>(clock.hours().count()),
            static_cast<int>(clock.minutes().count()), static_cast<int>(clock.seconds().count())};
}

std::string TimeLabel(const hs::DateTime& t) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    return text;
}

std::string DateLabel(const hs::DateTime& t) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d", t.day, t.month, t.year);
    return text;
}

struct SaverRun {
    std::string name;
    bool miniature;  // play the miniature twin in place of the stored animation
    std::int64_t minutes;
    friend void PrintTo(const SaverRun& r, std::ostream* os) { *os << r.name; }
};

class SaverLongRun : public SaverForm, public ::testing::WithParamInterface<SaverRun> {};

// The stored animation composes 480 x 270 pixels a frame, too many for a day of frames in
// a unit test; the control plays its miniature twin for the day, the original for a
// stretch of it.
TEST_P(SaverLongRun, KeepsTimeAndStaysFlat) {
    const SaverRun& run = GetParam();
    Form2* form = Start(96, 54);
    ASSERT_NE(form, nullptr);
    const std::int64_t startMs = plat::NowMs();
    const auto at = [startMs](std::int64_t ms) { return ToDateTime(kStart + floor<seconds>(milliseconds(ms - startMs))); };
    hs::SetNowSource([at] { return at(plat::NowMs()); });
    ucAniGIF& gif = form->ucAniGIF1Object();
    if (run.miniature) {
        ASSERT_TRUE(gif.LoadAnimatedGIF_Array(hs::ByteArray::FromVector(testgif::MiniatureAnimation(), 0)));
    }
    std::int64_t frameChanges = 0;
    form->ucAniGIF1().On(evFrameChanged, [&](std::span<hs::Variant>) { ++frameChanges; });

    const auto platformRunning = testres::CountPlatform();
    const std::int64_t samples = std::min<std::int64_t>(run.minutes, 24);
    std::vector<std::size_t> heap;
    for (std::int64_t sample = 1; sample <= samples; ++sample) {
        app->Advance(run.minutes * kMinuteMs / samples);
        ASSERT_FALSE(app->Ended());
        // The labels are rewritten every second: they show now, or the second before.
        const hs::DateTime now = at(plat::NowMs()), before = at(plat::NowMs() - 1000);
        const std::string time = form->Label1().Caption(), date = form->Label2().Caption();
        EXPECT_TRUE(time == TimeLabel(now) || time == TimeLabel(before)) << time << " at " << TimeLabel(now);
        EXPECT_TRUE(date == DateLabel(now) || date == DateLabel(before)) << date << " at " << TimeLabel(now);
        heap.push_back(testres::HeapBytesInUse());
        ASSERT_EQ(testres::CountPlatform(), platformRunning) << "sample " << sample;
    }
    EXPECT_EQ(form->Label2().Caption(), "29/02/2024");  // past midnight, into the leap day
    EXPECT_EQ(frameChanges, run.minutes * kMinuteMs / kFrameMs);
    const auto [least, most] = std::minmax_element(heap.begin(), heap.end());
    EXPECT_LE(*most - *least, kHeapTolerance);
}

INSTANTIATE_TEST_SUITE_P(Saver, SaverLongRun,
                         ::testing::Values(SaverRun{"StoredAnimationForTenMinutes", false, 10},
                                           SaverRun{"MiniatureForADay", true, 24 * 60}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
