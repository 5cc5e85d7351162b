// The SDL display on a private X server: the window covers the screen, and a label drawn
// through the forms engine reaches the X server's pixels.
#include <gtest/gtest.h>

#include <memory>

#include "host_services/application.h"
#include "host_services/forms.h"
#include "platform/cursor.h"
#include "tests/support/xvfb_server.h"

// Last: Xlib's macros (None, Status, ...) would clash with the names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

class LabelForm : public hs::Form {
public:
    LabelForm() : Form("Form2"), label(AddLabel("Label1", 1500, 1500, 2300, 500)) {
        SetBackColor(0x00FF0000);  // OLE blue
        label.SetFont({"Arial", 20.25f, true, false, false, 178});
        label.SetForeColor(0x0000C0C0);
        label.SetBackStyle(0);
        label.SetCaption("12:34:56");
    }
    hs::Label& label;
};

TEST(SdlDisplay, FullScreenWindowShowsALabelInItsColour) {
    if (!testsupport::XvfbServer::Available()) GTEST_SKIP() << "Xvfb is not installed";
    testsupport::XvfbServer server;
    ASSERT_TRUE(server.Start(640, 480));
    plat::ResetCursorDisplayCount();

    hs::Application app(hs::CreateSdlDisplay(), hs::ClockMode::Virtual);
    EXPECT_FLOAT_EQ(hs::Screen().Width(), 640 * 15);
    EXPECT_FLOAT_EQ(hs::Screen().Height(), 480 * 15);
    LabelForm* form = app.Load<LabelForm>();
    ASSERT_NE(form, nullptr);
    app.Advance(0);

    std::unique_ptr<Display, int (*)(Display*)> x(XOpenDisplay(server.Display().c_str()), &XCloseDisplay);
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

}  // namespace
