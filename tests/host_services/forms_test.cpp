// The forms engine on the virtual clock with a headless display: layout in twips,
// stacking and hit testing, timers, unloading, the error report, focus and the pointer.
#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host_services/forms/application.h"
#include "host_services/display/headless/headless_display.h"
#include "host_services/forms/forms.h"
#include "host_services/forms/msgbox.h"
#include "host_services/forms/paint_buffer.h"
#include "platform/cursor.h"
#include "platform/picture.h"
#include "platform/timers.h"
#include "tests/support/held_fonts.h"

namespace {

using hs::InputEvent;
using Log = std::vector<std::string>;

// A back-buffer pixel keeps red in its high byte, while a COLORREF or OLE colour keeps red in its
// low byte. The two outer bytes therefore swap between what a test sets and what it reads: OLE
// 0x0000C0C0 has red 0xC0, green 0xC0 and blue 0, and appears on the screen as 0xC0C000.
constexpr std::uint32_t kBlue = 0x0000FF;     // back-buffer pixel 0x00RRGGBB
constexpr std::uint32_t kOlive = 0xC0C000;    // RGB(192,192,0): the stored OLE colour 0x0000C0C0
constexpr hs::OLE_COLOR kOliveOle = 0x0000C0C0;

// Fills its whole client area; records what its container does to it.
class SolidControl : public hs::UserControl {
public:
    // The log is held by reference and written to until Terminate, so it must outlive the control.
    explicit SolidControl(Log& log) : log_(log) {}
    plat::COLORREF color = 0x00FF0000;  // blue, as COLORREF
    // The default 0 accepts the pointer across the whole control; a larger value makes the control
    // decline everything to the left of it.
    float hitFromX = 0;                 // hit test: hit at or right of this x
    bool paints = true;
    int paintCalls = 0;
    // Given in the control's own pixels. Empty by default, which promises nothing, so the
    // container erases the whole area.
    plat::RECT opaque{};  // what it tells its container its Paint covers opaque

    plat::RECT OpaquePaintRect() override { return opaque; }

    void UserControl_Initialize() override {
        // With pixels as the scale, ScaleWidth, the hit test and the mouse events all speak
        // pixels, so the log lines and the fill need no conversion from twips.
        SetScaleMode(hs::vbPixels);
        log_.push_back("Initialize");
    }
    void UserControl_ReadProperties(hs::PropertyBag& bag) override {
        // The dash is what the log shows when the bag holds no "tag".
        log_.push_back("ReadProperties " + bag.ReadProperty("tag", hs::Variant::String("-")).ToString());
    }
    void UserControl_Resize() override {
        log_.push_back("Resize " + std::to_string(static_cast<int>(ScaleWidth())) + "x" +
                       std::to_string(static_cast<int>(ScaleHeight())));
    }
    void UserControl_Show() override { log_.push_back("Show"); }
    void UserControl_Hide() override { log_.push_back("Hide"); }
    void UserControl_Terminate() override { log_.push_back("Terminate"); }
    void UserControl_Paint() override {
        // Counted before the early return, so a Paint that ran but drew nothing can still be told
        // from one that never ran.
        ++paintCalls;
        if (!paints) return;
        plat::RECT rc{0, 0, static_cast<plat::LONG>(ScaleWidth()), static_cast<plat::LONG>(ScaleHeight())};
        plat::HBRUSH brush = plat::CreateSolidBrush(color);
        plat::FillRect(hDC(), &rc, brush);
        // The brush belongs to this call; without the delete, each paint would leave one behind.
        plat::DeleteObject(brush);
    }
    // 3 is a full hit and 0 is outside, which lets the pointer go on to whatever lies beneath.
    void UserControl_HitTest(float x, float, int& hit) override { hit = x >= hitFromX ? 3 : 0; }
    void UserControl_MouseDown(std::int16_t b, std::int16_t, float x, float y) override { Mouse("Down", b, x, y); }
    void UserControl_MouseMove(std::int16_t b, std::int16_t, float x, float y) override { Mouse("Move", b, x, y); }
    void UserControl_MouseUp(std::int16_t b, std::int16_t, float x, float y) override { Mouse("Up", b, x, y); }
    void UserControl_Click() override {
        log_.push_back("Click");
        hs::Variant args[] = {hs::Variant::Long(1)};
        // The handler runs inside this call and may write to the argument, so the line logged
        // afterwards shows its change: 1 goes out, and 42 is logged if the handler stored 42.
        RaiseEvent(1, args);
        log_.push_back("Click arg " + args[0].ToString());
    }

private:
    void Mouse(const char* what, int b, float x, float y) {
        log_.push_back(std::string(what) + " " + std::to_string(b) + " " + std::to_string(static_cast<int>(x)) + "," +
                       std::to_string(static_cast<int>(y)));
    }
    Log& log_;
};

// A form whose controls and hooks a test builds in its constructor, as a designer's
// stored form would.
class TestForm : public hs::Form {
public:
    using Build = std::function<void(TestForm&)>;
    // The build function runs inside the constructor, so the controls and hooks it adds are in
    // place before Form_Load looks for onLoad.
    TestForm(Log& log, const Build& build) : Form("Form1"), log(log) {
        SetBackColor(0);
        if (build) build(*this);
    }
    void Form_Load() override {
        log.push_back("Form_Load");
        if (onLoad) onLoad();
    }
    void Form_Unload(std::int16_t& cancel) override {
        log.push_back("Form_Unload");
        if (onUnload) onUnload(cancel);
    }
    Log& log;
    std::function<void()> onLoad;
    std::function<void(std::int16_t&)> onUnload;
    // Points at the control added last. A test that adds two must copy this pointer after each
    // AddSolid, as the second call overwrites it.
    SolidControl* solid = nullptr;

    hs::HostedControl& AddSolid(float left, float top, float width, float height, hs::PropertyBag* bag = nullptr) {
        auto control = std::make_unique<SolidControl>(log);
        // Taken before the move below, after which the unique_ptr is empty and ownership lies with
        // the form's side.
        solid = control.get();
        return AddUserControl("Solid1", std::move(control), left, top, width, height, bag);
    }
};

// A 24-bit bottom-up BMP of one colour (0x00RRGGBB).
std::vector<std::uint8_t> SolidBmp(int w, int h, std::uint32_t rgb) {
    // BMP rows are padded to a multiple of four bytes: 5 pixels are 15 bytes, and (15 + 3) & ~3
    // gives 16; 40 pixels are 120 bytes and stay 120.
    int stride = (w * 3 + 3) & ~3;
    // 54 is the 14-byte file header plus the 40-byte info header. A 40 x 30 picture takes 54 + 120
    // * 30 = 3654 bytes.
    std::uint32_t size = 54u + static_cast<std::uint32_t>(stride * h);
    std::vector<std::uint8_t> b(size, 0);
    // Writes the value low byte first, as the BMP headers want it, whatever the byte order of the
    // machine.
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, size);
    // The pixels start at byte 54 and the info header is 40 bytes long. Fields not written here
    // keep the zero the vector was filled with, which for the compression field means plain
    // uncompressed pixels.
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(w));
    // A positive height is what marks the rows as stored bottom-up.
    put32(22, static_cast<std::uint32_t>(h));
    b[26] = 1;
    b[28] = 24;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::size_t p = 54 + static_cast<std::size_t>(y * stride + x * 3);
            // Each pixel is stored blue, green, red, so the low byte of 0x00RRGGBB goes first.
            b[p] = static_cast<std::uint8_t>(rgb);
            b[p + 1] = static_cast<std::uint8_t>(rgb >> 8);
            b[p + 2] = static_cast<std::uint8_t>(rgb >> 16);
        }
    return b;
}

// Gives each test a fresh application on a 320 x 240 headless screen with a virtual clock, so time
// passes only as far as a test moves it. Message boxes are recorded instead of shown.
class FormsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The cursor counter is shared by the whole process, so it is reset before and after each
        // test; otherwise a hide left over from one would change what the next sees.
        plat::ResetCursorDisplayCount();
        hs::SetMsgBoxHook([this](const std::string& prompt, int buttons, const std::string&) {
            boxes.push_back(prompt);
            boxButtons = buttons;
        });
        auto display = std::make_unique<hs::HeadlessDisplay>(320, 240);
        // The display is moved into the application on the next line, so the pointer tests use to
        // send input and read pixels is taken first. It is good only while the application lives.
        screen = display.get();
        app = std::make_unique<hs::Application>(std::move(display), hs::ClockMode::Virtual);
    }
    void TearDown() override {
        // The application goes first, so the hook is in place for as long as it exists. The hook
        // captures this fixture and must then be cleared before the fixture itself goes.
        app.reset();
        hs::SetMsgBoxHook(nullptr);
        plat::ResetCursorDisplayCount();
    }

    // Builds the form and runs its Form_Load before returning; the result is null when Form_Load
    // ends in a run-time error. The first paint comes later, when the test advances the clock,
    // even by 0.
    TestForm* Load(const TestForm::Build& build) { return app->Load<TestForm>(log, build); }

    int CountPixels(const plat::RECT& r, std::uint32_t rgb) const {
        int n = 0;
        // Right and bottom are exclusive, as in any RECT, so {0, 0, 15, 200} covers 15 * 200
        // pixels.
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) n += screen->PixelAt(x, y) == rgb;
        return n;
    }

    Log log;
    std::vector<std::string> boxes;
    int boxButtons = -1;
    hs::HeadlessDisplay* screen = nullptr;
    std::unique_ptr<hs::Application> app;
};

// ---------------------------------------------------------------- layout

// The container erases an opaque control's area before its Paint, except where the control
// says its Paint covers it opaque: a control that paints nothing shows what the erase left.
TEST_F(FormsTest, TheEraseIsSkippedOnlyUnderWhatThePaintCoversOpaque) {
    hs::HostedControl* hosted = nullptr;
    TestForm* form = Load([&](TestForm& f) { hosted = &f.AddSolid(150, 150, 40 * 15, 20 * 15); });
    ASSERT_NE(form, nullptr);
    // The form must have had its first paint, or the refreshes below would only be put off until
    // it.
    app->Advance(0);
    form->solid->SetBackColor(kOliveOle);
    // With its Paint drawing nothing, any olive found in the area can only come from the
    // container's erase.
    form->solid->paints = false;
    const plat::RECT area = hosted->PixelRect();  // 40 x 20 pixels from (10, 10)
    const std::uint32_t kMarker = 0x123456;
    struct Case {
        const char* name;
        plat::RECT declared;  // control pixels
        int erased;           // pixels of the area filled with the back colour
    };
    // The erase is all or nothing: a declared half covers 400 of the 800 pixels, yet all 800 are
    // erased. A rectangle reaching past the control's edges counts as covering it.
    for (const Case& c : {Case{"nothing declared", {}, 800}, Case{"all of it", {0, 0, 40, 20}, 0},
                          Case{"more than all of it", {-5, -5, 60, 30}, 0}, Case{"half of it", {0, 0, 20, 20}, 800}}) {
        auto* pixels = static_cast<std::uint32_t*>(screen->Pixels());
        // The marker is a colour nobody draws, so pixels that still hold it afterwards were
        // touched neither by the erase nor by the Paint.
        std::fill(pixels, pixels + 320 * 240, kMarker);
        form->solid->opaque = c.declared;
        // The refresh of a shown control paints before it returns, so the pixels can be counted
        // without advancing the clock.
        hosted->Object().Refresh();
        EXPECT_EQ(CountPixels(area, kOlive), c.erased) << c.name;
        EXPECT_EQ(CountPixels(area, kMarker), 800 - c.erased) << c.name;
    }
}

// Before its form is shown a control has nothing on screen: its refreshes while the form
// loads (as the form lays it out at each size) wait for the form's first paint, which shows
// it as it is by then, once.
TEST_F(FormsTest, AControlRefreshedWhileItsFormLoadsPaintsOnceWhenShown) {
    hs::HostedControl* hosted = nullptr;
    // Starts at -1 so that a load hook that never ran cannot pass for one that saw no paints.
    int paintsBeforeShow = -1;
    TestForm* form = Load([&](TestForm& f) {
        hosted = &f.AddSolid(150, 150, 40 * 15, 20 * 15);
        f.onLoad = [&] {
            // Two size changes and a refresh are three reasons to paint, and together they must
            // lead to one paint, at the final 60 x 30 pixels.
            hosted->SetWidth(60 * 15);
            hosted->SetHeight(30 * 15);
            hosted->Object().Refresh();
            paintsBeforeShow = f.solid->paintCalls;
        };
    });
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(paintsBeforeShow, 0);
    EXPECT_EQ(CountPixels({0, 0, 320, 240}, kBlue), 0) << "nothing presented before the first paint";
    app->Advance(0);
    EXPECT_EQ(form->solid->paintCalls, 1);
    EXPECT_EQ(CountPixels(hosted->PixelRect(), kBlue), 60 * 30);
    hosted->Object().Refresh();
    EXPECT_EQ(form->solid->paintCalls, 2) << "a shown form's control paints at once";
}

TEST_F(FormsTest, TwipsPlaceControlsOnWholePixels) {
    struct Row {
        float left, top, width, height;
        plat::RECT px;
    };
    // There are 15 twips to a pixel, so left 150 and width 1500 give pixels 10 to 110. Fractions
    // go to the nearest pixel, not down: 154.375 becomes 154 but 89.875 becomes 90. A negative
    // position is kept: -120 twips is -8, and 20 pixels of width end at 12.
    const Row rows[] = {
        {150, 300, 1500, 750, {10, 20, 110, 70}},
        {0, 0, 1335, 735, {0, 0, 89, 49}},
        {9262.5f / 4, 5392.5f / 4, 150, 150, {154, 90, 164, 100}},  // 154.375 and 89.875 pixels
        {-120, 6240.0f / 4, 300, 300, {-8, 104, 12, 124}},
    };
    EXPECT_FLOAT_EQ(hs::Screen().Width(), 320 * 15);
    EXPECT_FLOAT_EQ(hs::Screen().Height(), 240 * 15);
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.left) + "," + std::to_string(row.top));
        hs::Shape* shape = nullptr;
        TestForm* form = Load([&](TestForm& f) {
            shape = &f.AddShape("Shape1", row.left, row.top, row.width, row.height);
            shape->SetBorderColor(kOliveOle);
        });
        ASSERT_NE(form, nullptr);
        app->Advance(0);
        const plat::RECT px = shape->PixelRect();
        EXPECT_EQ(px.left, row.px.left);
        EXPECT_EQ(px.top, row.px.top);
        EXPECT_EQ(px.right, row.px.right);
        EXPECT_EQ(px.bottom, row.px.bottom);
        // The one-pixel border lies on the rectangle's edge pixels, nothing outside it.
        int right = row.px.right - 1, bottom = row.px.bottom - 1;
        // In the last row the left edge is at -8, where the screen has no pixel to read.
        if (row.px.left >= 0) {
            EXPECT_EQ(screen->PixelAt(row.px.left, row.px.top), kOlive);
        }
        EXPECT_EQ(screen->PixelAt(right, bottom), kOlive);
        EXPECT_EQ(screen->PixelAt(right + 1, bottom), 0u);
        EXPECT_EQ(screen->PixelAt(right, bottom + 1), 0u);
        EXPECT_EQ(screen->PixelAt(right - 1, bottom - 1), 0u) << "a hollow shape leaves its inside alone";
        // Each row's form is taken away before the next is loaded, so its border cannot be
        // mistaken for the next one's; the advance carries out the destruction.
        form->Unload();
        app->Advance(0);
    }
}

TEST_F(FormsTest, ShapeBorderHasItsWidthInPixels) {
    Load([](TestForm& f) {
        hs::Shape& s = f.AddShape("Shape1", 0, 0, 300 * 15, 200 * 15);
        s.SetBorderColor(kOliveOle);
        s.SetBorderWidth(15);
    });
    app->Advance(0);
    // A thick border grows inwards from the shape's edge: of 300 columns, 0 to 14 and 285 to 299
    // are border, and the inside runs from 15 up to but not including 285.
    EXPECT_EQ(CountPixels({0, 0, 15, 200}, kOlive), 15 * 200);
    EXPECT_EQ(CountPixels({15, 15, 285, 185}, kOlive), 0);
    EXPECT_EQ(CountPixels({285, 0, 300, 200}, kOlive), 15 * 200);
}

// ---------------------------------------------------------------- stacking and pointer

TEST_F(FormsTest, LabelTextIsDrawnInItsColourAboveTheUserControl) {
    hs::Label* label = nullptr;
    hs::HostedControl* hosted = nullptr;
    TestForm* form = Load([&](TestForm& f) {
        label = &f.AddLabel("Label1", 1500, 1500, 2300, 500);
        label->SetFont({"Arial", 20.25f, true, false, false, 178});
        label->SetForeColor(kOliveOle);
        label->SetBackStyle(0);
        // Added after the label and as large as the screen, it still ends up underneath, which is
        // what the pixel counts below depend on.
        hosted = &f.AddSolid(0, 0, 320 * 15, 240 * 15);
    });
    ASSERT_NE(form, nullptr);
    label->SetCaption("00:00:00");
    app->Advance(0);
    // Faces are loaded away from the UI thread and a label draws nothing until its face comes, so
    // counting ink without this wait could find none.
    testfonts::AwaitFaces(*app);

    const plat::RECT inside = label->PixelRect();
    const plat::RECT whole{0, 0, 320, 240};
    int ink = CountPixels(inside, kOlive);
    EXPECT_GT(ink, 100) << "the caption's strokes are in the label's colour";
    EXPECT_EQ(CountPixels(whole, kOlive), ink) << "no text outside the label";
    EXPECT_GT(CountPixels(inside, kBlue), ink) << "a transparent label shows the control between its strokes";
    EXPECT_EQ(screen->PixelAt(5, 5), kBlue);
    EXPECT_GT(screen->presentCount, 0);

    // The control repainting itself (its Refresh) must not paint over the label.
    int paints = hosted->PaintCount();
    hosted->Object().Refresh();
    EXPECT_EQ(hosted->PaintCount(), paints + 1);
    // The refresh fills the whole screen with blue, so an unchanged count means the label's
    // strokes were put back over it, all of them and nowhere else.
    EXPECT_EQ(CountPixels(whole, kOlive), ink);

    label->SetCaption("");
    app->Advance(0);
    // Clearing the caption must also bring back what the old strokes covered.
    EXPECT_EQ(CountPixels(whole, kOlive), 0);
}

TEST_F(FormsTest, PointerGoesToTheTopmostControlThatTakesIt) {
    hs::Image* image = nullptr;
    TestForm* form = Load([&](TestForm& f) {
        hs::Label& label = f.AddLabel("Label1", 100 * 15, 100 * 15, 100 * 15, 30 * 15);
        label.OnMouseMove = [&](std::int16_t, std::int16_t, float, float) { log.push_back("Label"); };
        // The image is given no size and takes it from its picture: 40 x 30 pixels from (200,
        // 150).
        image = &f.AddImage("Image1", 200 * 15, 150 * 15, plat::LoadPicture(SolidBmp(40, 30, 0x00FF00)));
        // The image reports twips from its own corner, unlike the control, which chose pixels: the
        // pointer at (210, 160) is 10 pixels in on each axis, so 150,150.
        image->OnMouseMove = [&](std::int16_t, std::int16_t, float x, float y) {
            log.push_back("Image " + std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y)));
        };
        hs::Shape& shape = f.AddShape("Shape1", 0, 0, 319 * 15, 239 * 15);
        // The border covers columns 0 to 14 and 304 to 318, so x 5 and x 310 in the rows below
        // fall on it, while (50, 60) is in the hollow inside.
        shape.SetBorderWidth(15);
        f.AddSolid(0, 0, 320 * 15, 240 * 15);
    });
    ASSERT_NE(form, nullptr);
    ASSERT_NE(image->Picture(), nullptr);
    app->Advance(0);
    EXPECT_EQ(screen->PixelAt(210, 160), 0x00FF00u) << "the image is drawn above the control";

    struct Row {
        int x, y;
        bool imageVisible;
        std::string expected;  // "" = nobody
    };
    const Row rows[] = {
        {5, 5, true, ""},                 // the shape's border swallows it
        {310, 120, true, ""},             // right border
        {50, 60, true, "Move 0 50,60"},   // the hollow inside lets it through to the control
        {150, 110, true, "Label"},        // labels sit above the control
        {210, 160, true, "Image 150,150"},
        {210, 160, false, "Move 0 210,160"},  // a hidden image takes nothing
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.x) + "," + std::to_string(row.y));
        image->SetVisible(row.imageVisible);
        // Cleared once the visibility is set, so that the log holds only what the move itself
        // brings.
        log.clear();
        screen->MouseMove(row.x, row.y);
        app->Advance(0);
        EXPECT_EQ(log, row.expected.empty() ? Log{} : Log{row.expected});
    }

    // Where the control's own hit test declines, the pointer falls through to the form.
    form->solid->hitFromX = 100;
    log.clear();
    screen->MouseMove(50, 60);
    app->Advance(0);
    // At x 50 the control, which now takes hits from 100 on, reports a miss, and neither it nor
    // another control hears the move.
    EXPECT_TRUE(log.empty());
}

TEST_F(FormsTest, ClickNeedsPressAndReleaseOverTheControl) {
    hs::HostedControl* hosted = nullptr;
    TestForm* form = Load([&](TestForm& f) {
        // This label lies over columns 200 to 299 and rows 0 to 99 of the control, so the release
        // at (250, 50) below lands on it.
        f.AddLabel("Label1", 200 * 15, 0, 100 * 15, 100 * 15);
        hosted = &f.AddSolid(0, 0, 320 * 15, 240 * 15);
    });
    ASSERT_NE(form, nullptr);
    hosted->On(1, [&](std::span<hs::Variant> args) {
        log.push_back("handler got " + args[0].ToString());
        args[0] = hs::Variant::Long(42);  // by reference: the control sees the change
    });

    log.clear();
    screen->MouseDown(hs::vbLeftButton, 10, 20);
    screen->MouseUp(hs::vbLeftButton, 11, 21);
    app->Advance(0);
    // The Up comes before the Click, and the handler's line falls between the control's two Click
    // lines because the event is raised as a plain call.
    EXPECT_EQ(log, (Log{"Down 1 10,20", "Up 1 11,21", "Click", "handler got 1", "Click arg 42"}));

    // Released over the label: the control still hears its Up (it holds the pointer), no Click.
    log.clear();
    screen->MouseDown(hs::vbLeftButton, 10, 20);
    screen->MouseUp(hs::vbLeftButton, 250, 50);
    app->Advance(0);
    // The control gets the release in its own coordinates even though the pointer is over the
    // label.
    EXPECT_EQ(log, (Log{"Down 1 10,20", "Up 1 250,50"}));
}

// ---------------------------------------------------------------- the user control's life

TEST_F(FormsTest, UserControlIsRestoredSizedShownAndTerminated) {
    hs::PropertyBag bag;
    bag.WriteProperty("tag", hs::Variant::String("stored"));
    hs::HostedControl* hosted = nullptr;
    TestForm* form = Load([&](TestForm& f) {
        hosted = &f.AddSolid(0, 0, 480 * 15, 270 * 15, &bag);
        // A size set during Form_Load reaches the control at once, so its second Resize is logged
        // after Form_Load and before Show. Only the width changes: 480x270 becomes 320x270.
        f.onLoad = [&] { hosted->SetWidth(320 * 15); };
    });
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(log, (Log{"Initialize", "ReadProperties stored", "Resize 480x270", "Form_Load", "Resize 320x270",
                        "Show"}));
    EXPECT_EQ(hosted->ClientWidthPx(), 320);
    // The container's side of the control measures in twips, while the client width above is in
    // pixels.
    EXPECT_FLOAT_EQ(hosted->Object().ExtenderWidth(), 320 * 15);
    EXPECT_NE(hosted->Object().hWnd(), 0u);

    log.clear();
    form->Unload();
    app->Advance(0);
    // Form_Unload is asked first, while its controls are still whole; Hide and Terminate follow
    // when the form is destroyed. As this was the last form, the application then ends with exit
    // code 0.
    EXPECT_EQ(log, (Log{"Form_Unload", "Hide", "Terminate"}));
    EXPECT_TRUE(app->Ended());
    EXPECT_EQ(app->ExitCode(), 0);
}

// ---------------------------------------------------------------- timers

TEST_F(FormsTest, TimersTickOnTheirIntervalAndReEnablingKeepsTheCountdown) {
    int ticks1 = 0, ticks2 = 0;
    hs::Timer *t1 = nullptr, *t2 = nullptr;
    Load([&](TestForm& f) {
        t2 = &f.AddTimer("Timer2", 1000);
        t1 = &f.AddTimer("Timer1", 100);
        t1->OnTimer = [&] { ++ticks1; };
        t2->OnTimer = [&] { ++ticks2; };
    });
    app->Advance(350);
    // Ticks fell at 100, 200 and 300; the next is due at 400.
    EXPECT_EQ(ticks1, 3);
    EXPECT_EQ(ticks2, 0);

    // Enabling a running timer again, as a mouse-move handler does on every movement,
    // must not push its next tick back.
    for (int i = 0; i < 5; ++i) {
        // The clock goes from 350 to 450 in steps of 20. If each call restarted the 100 ms
        // countdown, the last one, at 430, would put the tick off to 530 and the count would stay
        // at 3.
        t1->SetEnabled(true);
        app->Advance(20);
    }
    EXPECT_EQ(ticks1, 4);  // the tick due at 400 came on time

    t1->SetEnabled(false);
    app->Advance(1000);
    EXPECT_EQ(ticks1, 4);
    // The clock is now at 1450: Timer2 ticked once, at 1000, while the disabled Timer1 missed all
    // its turns and does not catch up.
    EXPECT_EQ(ticks2, 1);

    t1->SetEnabled(true);
    t1->SetInterval(250);
    app->Advance(500);
    // Counting from 1450 with the new interval, the ticks fall at 1700 and 1950. The second is due
    // exactly where the advance ends and still runs.
    EXPECT_EQ(ticks1, 6);
}

TEST_F(FormsTest, DoEventsInsideFormLoadRunsTicksAlreadyDue) {
    int ticks = 0;
    int ticksSeenByLoad = -1;
    Load([&](TestForm& f) {
        f.AddTimer("Timer1", 100).OnTimer = [&] { ++ticks; };
        f.onLoad = [&] {
            // This moves the clock without running timers; the tick due at 100 waits for DoEvents.
            // The next would be due at 200, so just one is seen.
            plat::MoveVirtualClock(150);  // load took a while: the tick is overdue
            hs::DoEvents();
            ticksSeenByLoad = ticks;
        };
    });
    EXPECT_EQ(ticksSeenByLoad, 1);
}

// ---------------------------------------------------------------- unloading

TEST_F(FormsTest, UnloadInsideAHandlerRunsFormUnloadAtOnceAndDestroysLater) {
    hs::TextBox* text = nullptr;
    TestForm* form = Load([&](TestForm& f) {
        text = &f.AddTextBox("Text1", 0, 0, 75, 195, 0);
        f.AddSolid(0, 0, 1500, 1500);
        text->OnKeyDown = [&](std::int16_t&, std::int16_t&) {
            // The form and its text box must outlive this call, as the handler goes on to read the
            // box's name; that is why destruction waits until the handler has returned.
            hs::Unload(f);
            log.push_back("handler still running, text " + text->Name());
        };
        text->OnKeyPress = [&](std::int16_t&) { log.push_back("KeyPress"); };
    });
    ASSERT_NE(form, nullptr);
    log.clear();
    screen->KeyDown(hs::vbKeyA);
    // Sent right behind the key down, but by the time its turn comes the form is unloaded, so no
    // "KeyPress" is logged.
    screen->KeyPress('a');
    app->Advance(0);
    EXPECT_EQ(log, (Log{"Form_Unload", "handler still running, text Text1", "Hide", "Terminate"}));
    EXPECT_TRUE(app->Ended());
    // With the application already ended, Run returns the exit code straight away instead of
    // waiting for events.
    EXPECT_EQ(app->Run(), 0);
}

TEST_F(FormsTest, CancelInFormUnloadKeepsTheFormLoaded) {
    TestForm* form = Load([&](TestForm& f) {
        f.AddSolid(0, 0, 1500, 1500);
        // Any value but 0 refuses the unload; -1 is how Visual Basic writes True.
        f.onUnload = [](std::int16_t& cancel) { cancel = -1; };
    });
    ASSERT_NE(form, nullptr);
    form->Unload();
    app->Advance(10);
    EXPECT_TRUE(form->Loaded());
    EXPECT_FALSE(app->Ended());
    EXPECT_EQ(std::count(log.begin(), log.end(), "Terminate"), 0);
}

TEST_F(FormsTest, ClosingTheWindowUnloadsTheForm) {
    bool cancel = true;
    Load([&](TestForm& f) {
        f.AddSolid(0, 0, 1500, 1500);
        f.onUnload = [&](std::int16_t& c) { c = cancel ? -1 : 0; };
    });
    // The same form is asked twice: the first close request is refused and leaves it whole, the
    // second goes through.
    for (bool cancelled : {true, false}) {
        cancel = cancelled;
        log.clear();
        screen->Inject({InputEvent::Kind::Quit});
        app->Advance(0);
        EXPECT_EQ(log, cancelled ? Log{"Form_Unload"} : (Log{"Form_Unload", "Hide", "Terminate"}));
        EXPECT_EQ(app->Ended(), !cancelled);
    }
}

// The real clock: the loop sleeps until the next timer or until another thread posts work.
TEST(ApplicationRealClock, LoopRunsTimersAndPostedWorkUntilTheLastFormUnloads) {
    Log log;
    hs::Application app(std::make_unique<hs::HeadlessDisplay>(64, 48), hs::ClockMode::Real);
    int ticks = 0;
    std::thread poster;
    TestForm* form = app.Load<TestForm>(log, [&](TestForm& f) {
        f.AddTimer("Timer1", 10).OnTimer = [&] {
            // A form may be unloaded only on the UI thread, so the other thread posts the call,
            // which must also wake the sleeping loop. Testing for exactly the third tick starts
            // one thread at the most, even if more ticks come before the post is handled.
            if (++ticks == 3) poster = std::thread([&f] { plat::PostToUiThread([&f] { f.Unload(); }); });
        };
    });
    ASSERT_NE(form, nullptr);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(app.Run(), 0);
    auto elapsed = std::chrono::steady_clock::now() - start;
    // Destroying a thread that has not been joined would terminate the whole test program.
    if (poster.joinable()) poster.join();
    EXPECT_GE(ticks, 3);
    // Three ticks 10 ms apart take about 30 ms, but the timer was already counting before the
    // start was taken, hence the lower bound of 25.
    EXPECT_GE(elapsed, std::chrono::milliseconds(25)) << "ticks came on the real clock, not at once";
    EXPECT_EQ(log, (Log{"Form_Load", "Form_Unload"}));
}

// ---------------------------------------------------------------- the error report

TEST_F(FormsTest, UnhandledRuntimeErrorIsReportedAndEndsWithExitCodeOne) {
    // Each case throws the same error from a different kind of handler; the report, the exit code
    // and the clean-up must come out the same.
    enum class Where { FormLoad, TimerTick, RaisedEvent, KeyDown };
    for (Where where : {Where::FormLoad, Where::TimerTick, Where::RaisedEvent, Where::KeyDown}) {
        SCOPED_TRACE(static_cast<int>(where));
        // A fatal error ends the application for good, so each case after it needs a new one. The
        // log is cleared only after the old application has gone, as its controls may still write
        // to it.
        TearDown();
        log.clear();
        boxes.clear();
        SetUp();
        auto overflow = [] { throw hs::RuntimeError(hs::kErrOverflow, "Form1", "Overflow"); };
        int laterTicks = 0;
        TestForm* form = Load([&](TestForm& f) {
            hs::HostedControl& hosted = f.AddSolid(0, 0, 1500, 1500);
            f.AddTextBox("Text1", 0, 0, 75, 195, 0).OnKeyDown = [&](std::int16_t&, std::int16_t&) {
                if (where == Where::KeyDown) overflow();
            };
            // Event 1 is raised by the control's Click, so only the case that presses and releases
            // the button gets here.
            hosted.On(1, [&](std::span<hs::Variant>) { overflow(); });
            f.AddTimer("Timer1", 100).OnTimer = [&] {
                if (where == Where::TimerTick) overflow();
                // Not reached in the TimerTick case, where a second tick would show as a second
                // message box instead. In the other cases it would show that the timer outlived
                // the report.
                ++laterTicks;
            };
            f.onLoad = [&] {
                if (where == Where::FormLoad) overflow();
            };
        });
        if (where == Where::RaisedEvent) {
            screen->MouseDown(hs::vbLeftButton, 5, 5);
            screen->MouseUp(hs::vbLeftButton, 5, 5);
        }
        if (where == Where::KeyDown) screen->KeyDown(hs::vbKeyShift, hs::vbShiftMask);
        EXPECT_EQ(form == nullptr, where == Where::FormLoad);
        // Run handles the input sent above, meets the error and returns 1; when loading has
        // already failed it has only the exit code to return.
        EXPECT_EQ(app->Run(), 1);
        EXPECT_EQ(boxes, Log{"Run-time error '6':\n\nOverflow"});
        EXPECT_EQ(boxButtons, hs::vbCritical);
        EXPECT_EQ(laterTicks, 0) << "nothing runs after the report";
        // Form_Unload could refuse to go, so after a fatal error it is not asked, although the
        // controls are still terminated.
        EXPECT_EQ(std::count(log.begin(), log.end(), "Form_Unload"), 0);
        EXPECT_EQ(std::count(log.begin(), log.end(), "Terminate"), 1) << "resources are still released";
    }
}

TEST_F(FormsTest, DoEventsAfterAFatalErrorUnwindsTheCallingHandler) {
    bool reachedAfterDoEvents = false;
    Load([&](TestForm& f) {
        f.AddTimer("Timer1", 100).OnTimer = [] { throw hs::RuntimeError(hs::kErrOverflow, "Form1", "Overflow"); };
        f.onLoad = [&] {
            plat::MoveVirtualClock(100);
            // The tick is due at exactly 100 and throws in here. The error is reported at that
            // point, and DoEvents then leaves by unwinding through the load hook rather than
            // returning to it.
            hs::DoEvents();
            reachedAfterDoEvents = true;
        };
    });
    EXPECT_FALSE(reachedAfterDoEvents);
    EXPECT_EQ(app->Run(), 1);
    // The unwinding itself must not be reported as a second error.
    EXPECT_EQ(boxes.size(), 1u);
}

// ---------------------------------------------------------------- keyboard and pointer

TEST_F(FormsTest, KeysGoToTheTextBoxWithTabIndexZeroEvenOffScreen) {
    hs::TextBox *first = nullptr, *second = nullptr;
    Load([&](TestForm& f) {
        // Added first but with tab index 1, the last argument, so it must lose the focus to Text1,
        // whose index is 0.
        second = &f.AddTextBox("Text2", 0, 0, 1500, 300, 1);
        first = &f.AddTextBox("Text1", 0, 0, 75, 195, 0);
        for (hs::TextBox* t : {first, second}) {
            // The pointer is captured by value because the loop variable is gone by the time a key
            // arrives.
            t->OnKeyDown = [&, t](std::int16_t& code, std::int16_t& shift) {
                log.push_back(t->Name() + " KeyDown " + std::to_string(code) + " " + std::to_string(shift));
            };
            t->OnKeyPress = [&, t](std::int16_t& ascii) {
                log.push_back(t->Name() + " KeyPress " + std::to_string(ascii));
                if (ascii == 'x') ascii = 0;  // swallowed: not typed
            };
        }
        f.onLoad = [&] { first->SetTop(hs::Screen().Height() + 1000); };
    });
    log.clear();
    screen->KeyDown(hs::vbKeyShift, hs::vbShiftMask);  // a modifier alone is a key too
    screen->KeyDown(hs::vbKeyControl, hs::vbCtrlMask);
    screen->KeyPress('7');
    screen->KeyPress('x');
    app->Advance(0);
    EXPECT_EQ(log, (Log{"Text1 KeyDown 16 1", "Text1 KeyDown 17 2", "Text1 KeyPress 55", "Text1 KeyPress 120"}));
    // The key downs type nothing, and 'x' was logged as 120 before its handler set it to 0, so
    // only the '7' remains.
    EXPECT_EQ(first->Text(), "7");
    EXPECT_EQ(second->Text(), "");
}

TEST_F(FormsTest, PointerVisibilityFollowsTheCursorCounter) {
    hs::TextBox* text = nullptr;
    Load([&](TestForm& f) { text = &f.AddTextBox("Text1", 0, 0, 75, 195, 0); });
    text->OnKeyPress = [](std::int16_t& ascii) { plat::ShowCursor(ascii == '+' ? plat::TRUE : plat::FALSE); };
    // The pointer shows while the counter is 0 or more. From 0 the steps take it to -1, -2, -1 and
    // 0, so two hides need two shows.
    const std::pair<char, bool> steps[] = {{'-', false}, {'-', false}, {'+', false}, {'+', true}};
    for (auto [key, visible] : steps) {
        screen->KeyPress(key);
        app->Advance(0);
        EXPECT_EQ(screen->PointerVisible(), visible) << "after " << key;
    }
}

TEST_F(FormsTest, ControlsAreFoundByNameInStoredOrder) {
    TestForm* form = Load([&](TestForm& f) {
        f.AddTimer("Timer2", 1000);
        f.AddTimer("Timer1", 100);
        f.AddTextBox("Text1", 0, 0, 75, 195, 0);
    });
    ASSERT_EQ(form->Controls().size(), 3u);
    EXPECT_EQ(form->Controls()[0]->Name(), "Timer2");
    // Names are matched without regard to case, so "timer1" finds Timer1.
    EXPECT_EQ(&form->Get<hs::Timer>("timer1"), form->Controls()[1].get());
    // Asking for an existing control as the wrong type throws, while FindControl answers an
    // unknown name with null.
    EXPECT_THROW(form->Get<hs::Timer>("Text1"), hs::RuntimeError);
    EXPECT_EQ(form->FindControl("Label9"), nullptr);
}

// ---------------------------------------------------------------- screenshot

TEST_F(FormsTest, HeadlessScreenshotIsAPngOfTheBackBuffer) {
    Load([&](TestForm& f) {
        hs::Shape& s = f.AddShape("Shape1", 15 * 10, 15 * 10, 15 * 20, 15 * 20);
        s.SetBackStyle(1);
        s.SetBackColor(0x00336699);  // OLE: red 0x99, green 0x66, blue 0x33
    });
    app->Advance(0);
    const std::string path = (std::filesystem::temp_directory_path() / "hs_forms_shot.png").string();
    ASSERT_TRUE(screen->WritePng(path));

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
    // The format must be chosen before the size is asked for, since PNG_IMAGE_SIZE depends on it:
    // three bytes a pixel make 320 * 240 * 3 = 230400.
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    std::remove(path.c_str());
    ASSERT_EQ(image.width, 320u);
    ASSERT_EQ(image.height, 240u);
    // One point inside the filled square, which covers pixels 10 to 29, and two opposite corners
    // of the screen.
    for (auto [x, y] : {std::pair{15, 15}, std::pair{0, 0}, std::pair{319, 239}}) {
        // Rows follow each other without padding, so (15, 15) is at (15 * 320 + 15) * 3 = 14445.
        std::size_t at = (static_cast<std::size_t>(y) * 320 + static_cast<std::size_t>(x)) * 3;
        std::uint32_t got = (std::uint32_t{rgb[at]} << 16) | (std::uint32_t{rgb[at + 1]} << 8) | rgb[at + 2];
        EXPECT_EQ(got, screen->PixelAt(x, y)) << x << "," << y;
    }
    // The loop only shows that file and buffer agree; this pins the colour itself, so red and blue
    // swapped in both would be noticed.
    EXPECT_EQ(screen->PixelAt(15, 15), 0x996633u);
}

// ---------------------------------------------------------------- a display that paces paints

// Two screens side by side, the right one (x 160 and on) held back while the test says so, as
// a Wayland output that has not yet shown its last picture, or is off.
class TwoScreenDisplay : public hs::HeadlessDisplay {
public:
    TwoScreenDisplay() : HeadlessDisplay(320, 240) {}
    bool rightHeld = false;

    // While the right screen is held, an area is cut at x 160: one from 100 to 200 is painted now
    // from 100 to 160 and left for later from 160 to 200. An empty left part is not listed, so an
    // area wholly on the right has nothing to paint now.
    PaintSplit SplitPaint(const plat::RECT& area) override {
        if (!rightHeld) return {{area}, {}};
        PaintSplit split;
        if (const plat::RECT left = hs::Intersect(area, {0, 0, 160, 240}); !hs::IsEmpty(left)) split.now.push_back(left);
        split.later = hs::Intersect(area, {160, 0, 320, 240});
        return split;
    }
    // An area that starts left of 160 reaches the free screen, so part of it will be seen even if
    // the rest is held.
    bool WillBeSeen(const plat::RECT& area) override { return !rightHeld || area.left < 160; }
};

class PacedFormsTest : public FormsTest {
protected:
    // Stands in for the base SetUp instead of calling it, as that would build its own display; the
    // base TearDown still fits and is inherited.
    void SetUp() override {
        plat::ResetCursorDisplayCount();
        hs::SetMsgBoxHook([this](const std::string& prompt, int, const std::string&) { boxes.push_back(prompt); });
        auto display = std::make_unique<TwoScreenDisplay>();
        // Both pointers lead to the same display: this one gives access to rightHeld, the base one
        // serves the inherited helpers.
        paced = display.get();
        screen = display.get();
        app = std::make_unique<hs::Application>(std::move(display), hs::ClockMode::Virtual);
    }
    TwoScreenDisplay* paced = nullptr;
};

// A control over the held screen still runs its Paint when refreshed, clipped to nothing,
// for whatever its Paint keeps (an animation composes each frame there); what it shows is
// painted once its screen asks, and the other screen is not painted again meanwhile.
TEST_F(PacedFormsTest, AHeldScreenIsPaintedOnceItAsksAndTheOtherNotAgain) {
    hs::HostedControl *leftHosted = nullptr, *rightHosted = nullptr;
    SolidControl *left = nullptr, *right = nullptr;
    TestForm* form = Load([&](TestForm& f) {
        leftHosted = &f.AddSolid(0, 0, 160 * 15, 240 * 15);
        // Saved now, because the next AddSolid points f.solid at the right-hand control.
        left = f.solid;
        rightHosted = &f.AddSolid(160 * 15, 0, 160 * 15, 240 * 15);
        right = f.solid;
    });
    ASSERT_NE(form, nullptr);
    app->Advance(0);
    const plat::RECT rightArea = rightHosted->PixelRect();
    ASSERT_EQ(CountPixels(rightArea, kBlue), 160 * 240);
    EXPECT_TRUE(rightHosted->WillBeSeen());

    paced->rightHeld = true;
    EXPECT_FALSE(rightHosted->WillBeSeen());
    EXPECT_TRUE(leftHosted->WillBeSeen());
    // Noted before the refresh, so that later checks count only what the held screen causes.
    const int leftPaints = left->paintCalls, rightPaints = right->paintCalls, presents = screen->presentCount;
    right->color = 0x000000FF;  // red, as COLORREF
    rightHosted->Object().Refresh();
    EXPECT_EQ(right->paintCalls, rightPaints + 1) << "its Paint runs";
    EXPECT_EQ(CountPixels(rightArea, 0xFF0000), 0) << "clipped to nothing";
    app->Advance(50);
    EXPECT_EQ(CountPixels(rightArea, 0xFF0000), 0) << "held while its screen has not asked";
    // With nothing visible changed, not even an empty picture is presented.
    EXPECT_EQ(screen->presentCount, presents);

    paced->rightHeld = false;
    // Nobody refreshes the control again: the part put off earlier was remembered, and it is
    // painted once the display stops holding it back.
    app->Advance(50);
    EXPECT_EQ(CountPixels(rightArea, 0xFF0000), 160 * 240);
    // The screen catches up in a single presentation.
    EXPECT_EQ(screen->presentCount, presents + 1);
    EXPECT_EQ(left->paintCalls, leftPaints) << "the other screen was never painted again";
}

}  // namespace
