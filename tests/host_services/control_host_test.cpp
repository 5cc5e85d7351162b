/*
 * Exercises ControlHost and the UserControl side of ProbeControl, which logs its calls as strings
 * that the tests compare whole, order included. The host's constructor gives the control its
 * window and DC, Create runs the lifecycle up to the first paint, and Destroy, or the destructor
 * in its place, ends it. Tests that care only about later calls therefore clear the log after
 * Create. Lengths pass between pixels and the container's unit at 15 twips a pixel, the figure
 * behind the expected sizes and pointer positions.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "host_services/forms/control_host.h"
#include "host_services/values/runtime_error.h"
#include "platform/timers.h"
#include "tests/host_services/probe_control.h"
#include "tests/support/error_number.h"

namespace {

using hs::ControlHost;
using hs::RuntimeError;
using hs::Variant;
using hstest::ProbeControl;
using Calls = std::vector<std::string>;

using testsupport::ErrorNumber;

TEST(ControlHost, RunsTheLifecycleInOrderAndTerminatesOnce) {
    ProbeControl control;
    {
        ControlHost host(control, 32, 16);
        hs::PropertyBag bag;
        bag.WriteProperty("Probe", Variant::String("restored"));
        host.Create(&bag);
        EXPECT_EQ(control.calls, (Calls{"Initialize", "ReadProperties restored", "Resize", "Show", "Paint"}));
        EXPECT_EQ(host.paintCount, 1);
        control.calls.clear();
        host.Destroy();
        // The second call must add nothing to the log: Hide and Terminate come once.
        host.Destroy();
        EXPECT_EQ(control.calls, (Calls{"Hide", "Terminate"}));
    }
    EXPECT_EQ(control.calls, (Calls{"Hide", "Terminate"})) << "the destructor must not terminate again";
    EXPECT_EQ(control.Site(), nullptr);

    // Without a bag ReadProperties is not called, and without a Destroy the destructor does the
    // hiding and terminating.
    ProbeControl fresh;
    {
        ControlHost host(fresh, 8, 8);
        host.Create();
    }
    EXPECT_EQ(fresh.calls, (Calls{"Initialize", "Resize", "Show", "Paint", "Hide", "Terminate"}));
}

TEST(ControlHost, GivesTheControlAWindowAndADcOnItsSurface) {
    ProbeControl control;
    ControlHost host(control, 6, 3);
    EXPECT_NE(control.hWnd(), 0u);
    EXPECT_TRUE(plat::IsWindowHandle(control.hWnd()));
    EXPECT_NE(control.hDC(), 0u);
    EXPECT_EQ(host.PixelAt(0, 0), 0u) << "the surface starts black";
    host.Create();
    // The probe paints (0,0)-(4,2) red through its DC; the surface reads 0x00RRGGBB.
    EXPECT_EQ(host.PixelAt(0, 0), 0x00FF0000u);
    EXPECT_EQ(host.PixelAt(3, 1), 0x00FF0000u);
    EXPECT_EQ(host.PixelAt(4, 1), 0u);
    EXPECT_EQ(host.PixelAt(0, 2), 0u);
    // A COLORREF holds red in its low byte and blue in its third, the reverse of the surface's
    // 0x00RRGGBB, so this value reads back as 0x000000FF.
    control.paintColor = 0x00FF0000;  // blue as COLORREF
    control.Refresh();                // paints at once, not later
    EXPECT_EQ(host.PixelAt(1, 1), 0x000000FFu);
    EXPECT_EQ(host.paintCount, 2);
    // The surface is 6 wide, so x runs from 0 to 5 and 6 is the first one refused.
    EXPECT_EQ(ErrorNumber([&] { host.PixelAt(6, 0); }), hs::kErrSubscript);
    const plat::HWND window = control.hWnd();
    host.Destroy();
    EXPECT_TRUE(plat::IsWindowHandle(window));
}

TEST(ControlHost, WritesTheSurfaceAsPng) {
    ProbeControl control;
    ControlHost host(control, 5, 4);
    // Three different bytes would show a swap of colour channels, and the probe's 4 by 2 patch
    // leaves part of this fill visible on the 5 by 4 surface.
    host.FillSurface(0x123456);
    host.Create();
    const auto path = std::filesystem::temp_directory_path() / "control_host_test.png";
    ASSERT_TRUE(host.WritePng(path.string()));
    // libpng's simplified API wants the struct zeroed and the version set before the first call,
    // which then fills in width and height. The format must be chosen before PNG_IMAGE_SIZE, which
    // works from it.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.string().c_str()));
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means rows packed without padding, so pixel (x, y) starts at byte (y * 5 +
    // x) * 3 in the loop below.
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    std::filesystem::remove(path);
    ASSERT_EQ(image.width, 5u);
    ASSERT_EQ(image.height, 4u);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            const std::uint8_t* p = &rgb[static_cast<std::size_t>((y * 5 + x) * 3)];
            EXPECT_EQ((p[0] << 16) | (p[1] << 8) | p[2], static_cast<int>(host.PixelAt(x, y))) << x << "," << y;
        }
}

TEST(UserControl, ConvertsBetweenScaleUnits) {
    ProbeControl control;
    ControlHost host(control, 480, 270);
    // 480 pixels at 15 twips each are 7200 twips, or 5 inches at 1440 twips an inch, and 5 * 2540
    // gives 12700 himetric. Characters differ by axis, 120 twips wide and 240 high, so 7200 twips
    // give 60 and 30. The container units mean whatever containerUnit says, so the same 480 pixels
    // come to 7200 in twips and stay 480 in pixels.
    const struct {
        int containerUnit;
        float value;
        int from, to;
        float x, y;  // ScaleX, ScaleY
    } cases[] = {
        {hs::vbTwips, 480, hs::vbPixels, hs::vbTwips, 7200, 7200},
        {hs::vbTwips, 480, hs::vbPixels, hs::vbContainerSize, 7200, 7200},
        {hs::vbTwips, 480, hs::vbPixels, hs::vbContainerPosition, 7200, 7200},
        {hs::vbPixels, 480, hs::vbPixels, hs::vbContainerSize, 480, 480},
        {hs::vbTwips, 480, hs::vbPixels, hs::vbHimetric, 12700, 12700},
        {hs::vbTwips, 270, hs::vbPixels, hs::vbHimetric, 7143.75f, 7143.75f},
        {hs::vbTwips, 480, hs::vbPixels, hs::vbPoints, 360, 360},
        {hs::vbTwips, 480, hs::vbPixels, hs::vbInches, 5, 5},
        {hs::vbTwips, 480, hs::vbPixels, hs::vbCentimeters, 12.7f, 12.7f},
        {hs::vbTwips, 480, hs::vbPixels, hs::vbMillimeters, 127, 127},
        {hs::vbTwips, 480, hs::vbPixels, hs::vbCharacters, 60, 30},
        {hs::vbTwips, 7200, hs::vbTwips, hs::vbPixels, 480, 480},
        {hs::vbInches, 2, hs::vbContainerSize, hs::vbPixels, 192, 192},
    };
    for (const auto& c : cases) {
        host.SetContainerScaleMode(c.containerUnit);
        SCOPED_TRACE(std::to_string(c.from) + "->" + std::to_string(c.to) + " in " + std::to_string(c.containerUnit));
        // The tolerance is a thousandth of the expected value but not below 0.001, which leaves
        // room for float rounding in large results.
        EXPECT_NEAR(control.ScaleX(c.value, c.from, c.to), c.x, 1e-3f * std::max(1.0f, c.x));
        EXPECT_NEAR(control.ScaleY(c.value, c.from, c.to), c.y, 1e-3f * std::max(1.0f, c.y));
    }
    EXPECT_EQ(ErrorNumber([&] { control.ScaleX(1, hs::vbUser, hs::vbPixels); }), hs::kErrInvalidCall);
    EXPECT_EQ(ErrorNumber([&] { control.ScaleY(1, hs::vbPixels, 42); }), hs::kErrInvalidCall);

    control.SetScaleMode(hs::vbPixels);
    EXPECT_FLOAT_EQ(control.ScaleWidth(), 480);
    EXPECT_FLOAT_EQ(control.ScaleHeight(), 270);
    control.SetScaleMode(hs::vbTwips);
    EXPECT_FLOAT_EQ(control.ScaleWidth(), 7200);
    EXPECT_FLOAT_EQ(control.ScaleHeight(), 4050);
}

TEST(UserControl, SizeAndExtenderWorkInContainerUnits) {
    ProbeControl control;
    ControlHost host(control, 480, 270);
    host.Create();
    EXPECT_FLOAT_EQ(control.ExtenderWidth(), 7200);
    EXPECT_FLOAT_EQ(control.ExtenderHeight(), 4050);
    control.calls.clear();
    // In twips: 1500 / 15 and 750 / 15 make 100 by 50 pixels.
    control.Size(1500, 750);
    EXPECT_EQ(host.ClientWidthPx(), 100);
    EXPECT_EQ(host.ClientHeightPx(), 50);
    EXPECT_EQ(control.calls, (Calls{"Resize", "Paint"}));
    EXPECT_EQ(host.Pixels().size(), 100u * 50u);
    EXPECT_EQ(host.PixelAt(1, 1), 0x00FF0000u) << "the DC follows the new surface";
    // Only the width changes, to 300 / 15 = 20 pixels, while the height stays at 50. Size(300,
    // 750) further down is thus the size already held.
    control.SetExtenderWidth(300);
    EXPECT_EQ(host.ClientWidthPx(), 20);
    EXPECT_EQ(host.ClientHeightPx(), 50);
    control.calls.clear();
    control.Size(300, 750);
    EXPECT_TRUE(control.calls.empty()) << "no Resize when nothing changes";
    EXPECT_EQ(ErrorNumber([&] { control.Size(-15, 15); }), hs::kErrInvalidPropertyValue);
    // 8000 x 8000 pixels: more than the surface will hold; it keeps its size.
    EXPECT_EQ(ErrorNumber([&] { control.Size(120000, 120000); }), hs::kErrInvalidPropertyValue);
    EXPECT_EQ(host.Pixels().size(), 20u * 50u);

    // From here lengths are pixels: 33 is taken as it is, and the width reads 20 where it would
    // read 300 in twips.
    host.SetContainerScaleMode(hs::vbPixels);
    control.SetExtenderHeight(33);
    EXPECT_EQ(host.ClientHeightPx(), 33);
    EXPECT_FLOAT_EQ(control.ExtenderWidth(), 20);
}

TEST(UserControl, MousePointerAcceptsOnlyKnownPointers) {
    ProbeControl control;
    const struct {
        int pointer;
        bool valid;
    } cases[] = {{0, true}, {1, true}, {15, true}, {99, true}, {16, false}, {98, false}, {100, false}, {-1, false}};
    for (const auto& c : cases) {
        // Starting each row from 7, a value that no row uses, shows whether a refused pointer
        // changed anything.
        control.SetMousePointer(7);
        const long error = ErrorNumber([&] { control.SetMousePointer(static_cast<std::int16_t>(c.pointer)); });
        EXPECT_EQ(error, c.valid ? 0 : hs::kErrInvalidPropertyValue) << c.pointer;
        EXPECT_EQ(control.MousePointer(), c.valid ? c.pointer : 7) << c.pointer;
    }
}

TEST(UserControl, AnUnsitedControlFailsCleanly) {
    ProbeControl control;
    EXPECT_EQ(control.hWnd(), 0u);
    EXPECT_EQ(control.hDC(), 0u);
    EXPECT_EQ(control.ScaleWidth(), 0);
    // With no container to ask, its unit counts as twips: 2 * 15 = 30.
    EXPECT_FLOAT_EQ(control.ScaleX(2, hs::vbPixels, hs::vbContainerSize), 30);
    // These calls have nobody to reach and must return without an error or a logged call. The ones
    // in the loop below depend on the container and raise kErrNoClientSite instead.
    control.Refresh();
    control.Size(10, 10);
    control.PropertyChanged("X");
    Variant arg = Variant::Long(1);
    control.RaiseEvent(1, {&arg, 1});
    control.CancelAsyncRead("x");
    EXPECT_TRUE(control.calls.empty());
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { control.AmbientUserMode(); }, [&] { control.ExtenderWidth(); },
             [&] { control.SetExtenderHeight(5); }, [&] { control.AsyncRead("http://127.0.0.1/", 2, "p", 0); }})
        EXPECT_EQ(ErrorNumber(call), hs::kErrNoClientSite);
}

TEST(UserControl, AmbientUserModeComesFromTheContainer) {
    ProbeControl control;
    ControlHost host(control, 4, 4, /*userMode=*/false);
    EXPECT_FALSE(control.AmbientUserMode());
    host.SetUserMode(true);
    EXPECT_TRUE(control.AmbientUserMode());
    // A container that fails to answer looks to the control like no container at all: the error is
    // the same.
    host.SetAmbientFails(true);
    EXPECT_EQ(ErrorNumber([&] { control.AmbientUserMode(); }), hs::kErrNoClientSite);
}

TEST(UserControl, NotificationsAndEventsReachTheContainer) {
    ProbeControl control;
    ControlHost host(control, 4, 4);
    control.PropertyChanged("Delay");
    control.PropertyChanged("Mirrored");
    EXPECT_EQ(host.propertyChanges, (Calls{"Delay", "Mirrored"}));

    // A handler changes the by-ref Cancel argument; the control sees the change on return.
    host.onEvent = [](int index, std::span<Variant> args) {
        // The span refers to the caller's own array, so this write shows in args[2] after
        // RaiseEvent, while the host's record keeps the value from before the handler.
        if (index == 7) args[2] = Variant::Boolean(true);
    };
    Variant args[] = {Variant::Single(480), Variant::Single(270), Variant::Boolean(false)};
    control.RaiseEvent(7, args);
    EXPECT_TRUE(args[2].ToBool());
    ASSERT_EQ(host.events.size(), 1u);
    EXPECT_EQ(host.events[0].index, 7);
    ASSERT_EQ(host.events[0].args.size(), 3u);
    EXPECT_EQ(host.events[0].args[0].ToSingle(), 480);
    EXPECT_FALSE(host.events[0].args[2].ToBool()) << "recorded as raised";
}

TEST(ControlHost, SavesTheDesignWithTheExtentKeys) {
    ProbeControl control;
    ControlHost host(control, 480, 270, false);
    host.Create();
    const hs::PropertyBag bag = host.WriteDesign();
    // Keys come back in lower case, yet the mixed-case names below still find them.
    EXPECT_EQ(bag.Keys(), (Calls{"_extentx", "_extenty", "probe"}));
    EXPECT_EQ(bag.ReadProperty("_ExtentX").ToLong(), 12700);
    // 270 pixels are 7143.75 himetric, stored rounded as 7144.
    EXPECT_EQ(bag.ReadProperty("_ExtentY").ToLong(), 7144);
}

TEST(ControlHost, RoutesPointerInputThroughTheHitTest) {
    struct Step {
        char kind;  // d(own), m(ove), u(p)
        int x, y;
    };
    // Positions reach the control in twips, so pixel (2, 3) logs as 30,45. Once pressed, the
    // control keeps getting the pointer even at x 30 on a surface 10 wide, but a release out there
    // makes no Click. With hitFromX at 100 the hit test declines x 1, which is 15 twips, and takes
    // x 9, which is 135; a press that was declined brings no Up either.
    const struct {
        const char* name;
        std::vector<Step> steps;
        float hitFromX;
        bool enabled;
        Calls expected;
    } cases[] = {
        {"click", {{'d', 2, 3}, {'u', 2, 3}}, 0, true, {"Down 1 30,45", "Up 1 30,45", "Click"}},
        {"released elsewhere", {{'d', 2, 3}, {'m', 30, 3}, {'u', 30, 3}}, 0, true, {"Down 1 30,45", "Move 1 450,45", "Up 1 450,45"}},
        {"pressed off the surface", {{'d', 40, 3}, {'u', 2, 3}}, 0, true, {}},
        {"hit test declines", {{'m', 1, 1}, {'d', 1, 1}, {'u', 1, 1}, {'m', 9, 1}}, 100, true, {"Move 1 135,15"}},
        {"disabled", {{'d', 2, 3}, {'m', 2, 3}, {'u', 2, 3}}, 0, false, {}},
    };
    for (const auto& c : cases) {
        ProbeControl control;
        ControlHost host(control, 10, 10);
        host.Create();
        control.calls.clear();
        control.hitFromX = c.hitFromX;
        control.SetEnabled(c.enabled);
        for (const Step& s : c.steps) {
            if (s.kind == 'd') host.MouseDown(1, s.x, s.y);
            if (s.kind == 'm') host.MouseMove(1, s.x, s.y);
            if (s.kind == 'u') host.MouseUp(1, s.x, s.y);
        }
        EXPECT_EQ(control.calls, c.expected) << c.name;
    }
}

TEST(ControlHost, PumpRunsPostedWorkAndRealTimers) {
    ProbeControl control;
    ControlHost host(control, 4, 4);
    bool ran = false;
    // Only the posted function writes ran, and the pump runs it on this thread, so a plain bool
    // will do.
    std::thread worker([&] {
        plat::PostToUiThread([&] { ran = true; });
    });
    EXPECT_TRUE(host.PumpUntil([&] { return ran; }, 5000));
    worker.join();
    EXPECT_FALSE(host.PumpUntil([] { return false; }, 10));

    plat::UseRealClock();
    int ticks = 0;
    const plat::TIMERPROC entry = plat::RegisterCallbackEntry([&](plat::HWND, plat::UINT, plat::UINT_PTR, plat::DWORD) { ++ticks; });
    ASSERT_NE(plat::SetTimer(control.hWnd(), 1, 5, entry), 0u);
    EXPECT_TRUE(host.PumpUntil([&] { return ticks >= 2; }, 5000));
    // The timer is stopped before its entry is unregistered, so that it cannot fire into an entry
    // that is gone. The entry also refers to the local ticks, so neither may outlive this test.
    plat::KillTimer(control.hWnd(), 1);
    plat::UnregisterCallbackEntry(entry);
}

}  // namespace
