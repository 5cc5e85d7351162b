// The SDL display on a private X server: the window covers the screen, a label drawn
// through the forms engine reaches the X server's pixels, and real key presses and
// pointer movement reach the form's controls.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "host_services/forms/application.h"
#include "host_services/forms/forms.h"
#include "platform/cursor.h"
#include "tests/support/held_fonts.h"
#include "tests/support/x_connection.h"
#include "tests/support/linux/xvfb_server.h"

// Last: Xlib's macros (None, Status, ...) would clash with the names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using Log = std::vector<std::string>;

class SaverLikeForm : public hs::Form {
public:
    explicit SaverLikeForm(Log& log)
        : Form("Form2"),
          text(AddTextBox("Text1", 4680, 9000, 75, 195, 0)),
          label(AddLabel("Label1", 1500, 1500, 2300, 500)) {
        SetBackColor(0x00FF0000);  // OLE blue
        label.SetFont({"Arial", 20.25f, true, false, false, 178});
        label.SetForeColor(0x0000C0C0);
        label.SetBackStyle(0);
        label.SetCaption("12:34:56");
        text.OnKeyDown = [&log](std::int16_t& code, std::int16_t&) { log.push_back("KeyDown " + std::to_string(code)); };
        text.OnKeyPress = [&log](std::int16_t& ascii) { log.push_back("KeyPress " + std::to_string(ascii)); };
        label.OnMouseMove = [&log](std::int16_t, std::int16_t, float x, float y) {
            log.push_back("Move " + std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y)));
        };
    }
    void Form_Load() override { text.SetTop(hs::Screen().Height() + 1000); }
    hs::TextBox& text;
    hs::Label& label;
};

class SdlDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testsupport::XvfbServer::Available()) GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_TRUE(server.Start(640, 480));
        plat::ResetCursorDisplayCount();
        app = std::make_unique<hs::Application>(hs::CreateSdlDisplay(), hs::ClockMode::Virtual);
        form = app->Load<SaverLikeForm>(log);
        ASSERT_NE(form, nullptr);
        app->Advance(0);
        testfonts::AwaitFaces(*app);
    }
    void TearDown() override { app.reset(); }

    testsupport::XvfbServer server;
    Log log;
    std::unique_ptr<hs::Application> app;
    SaverLikeForm* form = nullptr;
};

TEST_F(SdlDisplayTest, FullScreenWindowShowsALabelInItsColour) {
    EXPECT_FLOAT_EQ(hs::Screen().Width(), 640 * 15);
    EXPECT_FLOAT_EQ(hs::Screen().Height(), 480 * 15);

    const testsupport::XConnection x = testsupport::ConnectToX(server.Display());
    ASSERT_TRUE(x);
    XSync(x.get(), False);
    auto destroyImage = [](XImage* image) { XDestroyImage(image); };
    std::unique_ptr<XImage, decltype(destroyImage)> shot(
        XGetImage(x.get(), DefaultRootWindow(x.get()), 0, 0, 640, 480, AllPlanes, ZPixmap), destroyImage);
    ASSERT_TRUE(shot);
    auto rgb = [&](int px, int py) { return static_cast<std::uint32_t>(XGetPixel(shot.get(), px, py)) & 0xFFFFFFu; };

    // The window lies at 0,0 and covers the whole screen in the form's colour.
    for (auto [px, py] : {std::pair{0, 0}, std::pair{639, 0}, std::pair{0, 479}, std::pair{639, 479}})
        EXPECT_EQ(rgb(px, py), 0x0000FFu) << px << "," << py;

    const plat::RECT r = form->label.PixelRect();
    int inside = 0, outside = 0;
    for (int py = 0; py < 480; ++py)
        for (int px = 0; px < 640; ++px) {
            if (rgb(px, py) != 0xC0C000u) continue;
            bool in = px >= r.left && px < r.right && py >= r.top && py < r.bottom;
            (in ? inside : outside)++;
        }
    EXPECT_GT(inside, 100);
    EXPECT_EQ(outside, 0);
}

TEST_F(SdlDisplayTest, KeysReachTheFocusTextBoxAndMovementTheLabel) {
    struct Row {
        std::string xdotool;
        Log expected;
    };
    const Row rows[] = {
        {"key shift", {"KeyDown 16"}},  // a modifier alone
        {"key ctrl", {"KeyDown 17"}},
        {"key a", {"KeyDown 65", "KeyPress 97"}},
        {"key Return", {"KeyDown 13", "KeyPress 13"}},
        {"mousemove 110 105", {"Move 150,75"}},  // over the label at 100,100
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.xdotool);
        log.clear();
        ASSERT_EQ(std::system(("xdotool " + row.xdotool).c_str()), 0);
        // The events come back from the X server: wait for them, but not for ever.
        for (int i = 0; i < 100 && log.size() < row.expected.size(); ++i) {
            app->GetDisplay().WaitForInput(50);
            app->Advance(0);
        }
        EXPECT_EQ(log, row.expected);
    }
}

}  // namespace
