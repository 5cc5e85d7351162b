// Downloads that go wrong: whatever the server does, the remote load ends with one
// RemoteLoadFailure, and the GIF that was playing before plays on untouched.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "host_services/read/async_read.h"
#include "tests/control/hosted_control.h"
#include "tests/support/gif_builder.h"
#include "tests/support/http_test_server.h"
#include "tests/support/resource_counts.h"

namespace {

using testgif::Bytes;
using testgif::GifBuilder;
using testhttp::Delivery;
using testhttp::Route;

// An upper bound on waiting, not a duration: pumping ends as soon as its condition holds. It has
// to stay well above the 300 ms stall limit, or the stall cases would give up before the failure
// arrives.
constexpr int kPumpLimitMs = 30000;
constexpr std::int64_t kStallTimeoutMs = 300;

// Four frames of 100 ms each that loop without end, so the GIF is still moving however long the
// failed download took.
Bytes PlayingGif() {
    GifBuilder b;
    b.Header(8, 8, testgif::TestPalette(4)).Netscape(0);
    for (int i = 0; i < 4; ++i) b.Gce(1, 10).SolidImage(0, 0, 8, 8, static_cast<std::uint8_t>(i));
    return b.Trailer().bytes();
}

// A GIF other than the playing one, so that a load of it would show.
std::string OtherGif() {
    // One frame of 5 by 3, against four of 8 by 8, so the later checks on frame count and width
    // would both catch it replacing the playing GIF.
    const Bytes gif = GifBuilder().Header(5, 3, testgif::TestPalette(2)).SolidImage(0, 0, 5, 3, 1).Trailer().bytes();
    return std::string(gif.begin(), gif.end());
}

struct RemoteCase {
    std::string name;
    Route route;
    hs::AsyncReadLimits limits;
    friend void PrintTo(const RemoteCase& c, std::ostream* os) { *os << c.name; }
};

std::vector<RemoteCase> Cases() {
    const hs::AsyncReadLimits defaults;
    // Only the stall timeout is shortened; the size cap stays at its default.
    const hs::AsyncReadLimits stallLimits{kStallTimeoutMs, defaults.maxBytes};
    // The 404 case sends a complete GIF, so the status alone has to cause the failure. The 14-byte
    // case answers 200 but stops one byte into the colour table, after 6 bytes of signature and 7
    // of screen descriptor.
    return {
        {"StallsBeforeAnswering", {200, OtherGif(), Delivery::Silent}, stallLimits},
        {"StallsHalfway", {200, OtherGif(), Delivery::StallAfterHalf}, stallLimits},
        {"DropsTheConnection", {200, OtherGif(), Delivery::Drop}, defaults},
        {"DropsHalfway", {200, OtherGif(), Delivery::Truncated}, defaults},
        // A GIF signature, then far more than any read takes: the size cap ends it.
        {"AnnouncesAGigabyte", {200, OtherGif(), Delivery::Repeated, std::uint64_t{1} << 30}, defaults},
        {"SendsAGigabyte", {200, OtherGif(), Delivery::RepeatedNoLength, std::uint64_t{1} << 30}, defaults},
        {"SendsNoGif", {200, "<html><body>Moved elsewhere, try again later</body></html>"}, defaults},
        {"SendsTooLittle", {200, OtherGif().substr(0, 14)}, defaults},
        {"AnswersNotFound", {404, OtherGif()}, defaults},
    };
}

class RemoteFailures : public testctl::OnVirtualClock<RemoteCase> {};

TEST_P(RemoteFailures, EndWithRemoteLoadFailureAndThePreviousGifPlaying) {
    const RemoteCase& c = GetParam();
    testhttp::HttpTestServer server;
    server.Add("/anim.gif", c.route);
    testctl::HostedControl hosted(16, 16);
    ASSERT_TRUE(hosted.Load(PlayingGif()));
    hosted.host.Reader().SetLimits(c.limits);
    // Taken while the first GIF plays, so an equal count afterwards means the failed load neither
    // kept platform resources nor released those of the playing GIF.
    const auto platformPlaying = testres::CountPlatform();

    int failures = 0, completions = 0, frameChanges = 0;
    // Installed after the first load, so the counters see only what follows. Each comparison adds
    // 0 or 1.
    hosted.host.onEvent = [&](int index, std::span<hs::Variant>) {
        failures += index == evRemoteLoadFailure;
        completions += index == evRemoteLoadComplete;
        frameChanges += index == evFrameChanged;
    };
    hosted.control.LoadAnimatedGIF_Remote(server.Url("/anim.gif"));
    ASSERT_TRUE(hosted.host.PumpUntil([&] { return failures > 0; }, kPumpLimitMs));
    hosted.host.PumpUntil([] { return false; }, 20);  // nothing further arrives

    EXPECT_EQ(failures, 1);
    EXPECT_EQ(completions, 0);
    // The failure event may come before the read has left the reader's list, so this waits for it
    // to go before resources are counted.
    EXPECT_TRUE(hosted.host.PumpUntil([&] { return hosted.host.Reader().ActiveCount() == 0; }, kPumpLimitMs));
    EXPECT_EQ(hosted.control.FrameCount(), 4);
    EXPECT_EQ(hosted.control.GifWidth(), 8);
    EXPECT_EQ(testres::CountPlatform(), platformPlaying);
    // Still playing: each 100 ms brings the next frame.
    frameChanges = 0;
    // 1000 ms at 100 ms a frame makes 10 changes, two and a half rounds of the four frames, so
    // looping is covered too.
    plat::AdvanceVirtualClock(1000);
    EXPECT_EQ(frameChanges, 10);
}

INSTANTIATE_TEST_SUITE_P(Servers, RemoteFailures, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
