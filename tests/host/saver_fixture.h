// The saver form on a headless screen with a virtual clock and a fake calendar.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "host/Form2.h"
#include "host_services/forms/application.h"
#include "host_services/display/headless/headless_display.h"
#include "host_services/values/values.h"
#include "platform/cursor.h"
#include "tests/support/held_fonts.h"

class SaverForm : public ::testing::Test {
protected:
    void TearDown() override {
        app.reset();
        hs::SetNowSource(nullptr);
        plat::ResetCursorDisplayCount();
    }

    // As the saver starts: the labels' faces asked for first, through `fonts` when a test
    // gives a source of its own; the installed fonts' are there before the form loads, as
    // they are by the saver's first clock tick.
    template <class F = Form2, class... FormArgs>
    F* Start(int widthPx, int heightPx, int dayOfMonth = 1, FormArgs&&... formArgs) {
        plat::ResetCursorDisplayCount();
        SetDay(dayOfMonth);
        auto display = std::make_unique<hs::HeadlessDisplay>(widthPx, heightPx, bufferRows);
        screen = display.get();
        app = std::make_unique<hs::Application>(std::move(display), hs::ClockMode::Virtual);
        app->SetText(Form2::PrepareLabelFaces(fonts ? fonts : hs::SystemFonts()));
        if (!fonts) testfonts::AwaitFaces(*app);
        return app->Load<F>(std::forward<FormArgs>(formArgs)...);
    }

    // Every pixel shown, row by row.
    std::vector<std::uint32_t> ScreenPixels() const {
        std::vector<std::uint32_t> pixels;
        for (int y = 0; y < screen->HeightPx(); ++y)
            for (int x = 0; x < screen->WidthPx(); ++x) pixels.push_back(screen->PixelAt(x, y));
        return pixels;
    }

    // The monitors powered off or on, as the display reports it, and the event handled.
    void PowerMonitors(bool on) {
        hs::InputEvent event;
        event.kind = hs::InputEvent::Kind::DisplayPower;
        event.x = on ? 1 : 0;
        screen->Inject(event);
        app->Advance(0);
    }

    static void SetDay(int day) { SetTime(hs::DateTime{2024, 3, day, 12, 30, 0}); }
    static void SetTime(const hs::DateTime& t) {
        hs::SetNowSource([t] { return t; });
    }

    int bufferRows = 0;  // above 0: the screen is painted in bands of this many rows
    std::shared_ptr<hs::FontSource> fonts;  // the labels' faces; none: the installed fonts
    hs::HeadlessDisplay* screen = nullptr;
    std::unique_ptr<hs::Application> app;
};
