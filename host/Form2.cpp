#include "host/Form2.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <utility>

#include "host_services/forms/application.h"
#include "host_services/values/property_bag.h"
#include "host_services/values/values.h"
#include "platform/cursor.h"
#include "platform/picture.h"
#include "resources/assets.h"

namespace {

// RGB(192, 192, 0) as the stored OLE colour.
constexpr hs::OLE_COLOR kLabelColour = 0x0000C0C0;

hs::FontSpec LabelFont() {
    hs::FontSpec font;
    font.name = "Arial";
    font.size = 20.25f;
    font.bold = true;
    font.italic = false;
    font.underline = false;
    font.charset = 178;
    return font;
}

// Both labels share their stored look: olive text on a transparent background, no caption.
void ApplyLabelDesign(hs::Label& label, int tabIndex) {
    label.SetTabIndex(tabIndex);
    label.SetFont(LabelFont());
    label.SetForeColor(kLabelColour);
    label.SetBackStyle(0);
}

// The stored design of the animation control without its GIF, so that a host's own
// animation is not preceded by decoding the built-in one.
hs::PropertyBag ControlDesignWithoutGif() {
    const hs::PropertyBag stored = hs::PropertyBag::FromDesignData(SaverControlDesign());
    hs::PropertyBag design;
    for (const std::string& key : stored.Keys())
        if (key != "gif") design.WriteProperty(key, stored.ReadProperty(key));
    return design;
}

// The day-of-month rule for the notice picture.
bool IsNoticeDay(const hs::DateTime& date) { return hs::Day(date) % 5 == 0; }

}  // namespace

Form2::Form2() : Form2(hs::PropertyBag::FromDesignData(SaverControlDesign())) {}

Form2::Form2(Animation animation) : Form2(ControlDesignWithoutGif()) {
    look_ = animation.look;
    // Around a picture that does not cover its area, whatever shows is the back colour.
    if (look_.fit) SetBackColor(static_cast<hs::OLE_COLOR>(look_.backColor));
    saver::ApplyLook(ucAniGIF1().Object(), look_);
    if (animation.picture) PlayPictureOn(ucAniGIF1(), std::move(*animation.picture));
}

// A control put in the place of another leaves the pauses and the mirrors of the one before.
bool Form2::PlayPictureOn(hs::HostedControl& place, PreparedPicture picture) {
    std::erase(pausedWhileOff_, &place.Object());
    hs::PropertyBag design = ControlDesignWithoutGif();
    const bool plays = saver::PlayPictureAt(place, std::move(picture), look_, &design);
    if (&place == ucAniGIF1_ && !mirrors_.empty())
        saver::OnPictureShown(place.Object(), [this] { MirrorShownFrame(); });
    PlaceAgain(place);
    return plays;
}

std::unique_ptr<hs::TextRenderer> Form2::PrepareLabelFaces(std::shared_ptr<hs::FontSource> fonts) {
    auto text = std::make_unique<hs::TextRenderer>(std::move(fonts));
    const hs::FontSpec labelFonts[] = {LabelFont()};
    text->Prepare(labelFonts);
    return text;
}

Form2::Form2(hs::PropertyBag controlDesign) : hs::Form("Form2") {
    SetCaption("Form2");
    SetDesignClientArea({0, 0, 9870, 9735});

    timer2_ = &AddTimer("Timer2", 1000);
    timer2_->SetLeft(3240);
    timer2_->SetTop(6720);

    timer1_ = &AddTimer("Timer1", 100);
    timer1_->SetLeft(2880);
    timer1_->SetTop(4680);

    text1_ = &AddTextBox("Text1", 4680, 9000, 75, 195, 0);

    // The image takes the picture's own size: 685 x 361 pixels, 10275 x 5415 twips.
    image1_ = &AddImage("Image1", -120, 6240, plat::LoadPicture(NoticeBitmap()));
    DropResidentPages(NoticeBitmap());

    label1_ = &AddLabel("Label1", 1560, 5520, 2300, 500);
    ApplyLabelDesign(*label1_, 1);
    label2_ = &AddLabel("Label2", 3960, 5520, 2300, 500);
    ApplyLabelDesign(*label2_, 2);

    shape1_ = &AddShape("Shape1", 0, 0, 1335, 735);
    shape1_->SetBorderColor(kLabelColour);
    shape1_->SetBorderWidth(15);
    shape1_->SetBackStyle(0);

    ucAniGIF1_ = &AddUserControl("ucAniGIF1", std::make_unique<ucAniGIF>(), 0, 0, 7200, 4050, &controlDesign);
    DropResidentPages(SaverControlDesign());
    WireHandlers();
}

void Form2::WireHandlers() {
    Timer1().OnTimer = [this] { Timer1_Timer(); };
    Timer2().OnTimer = [this] { Timer2_Timer(); };
    Text1().OnKeyDown = [this](std::int16_t& KeyCode, std::int16_t& Shift) { Text1_KeyDown(KeyCode, Shift); };
    Text1().OnKeyPress = [this](std::int16_t& KeyAscii) { Text1_KeyPress(KeyAscii); };
    Image1().OnMouseMove = [this](std::int16_t Button, std::int16_t Shift, float X, float Y) {
        Image1_MouseMove(Button, Shift, X, Y);
    };
    WireAnimationHandlers(ucAniGIF1());
}

// A pane's animation ends the saver as the form's own does.
void Form2::WireAnimationHandlers(hs::HostedControl& control) {
    control.On(evClick, [this](std::span<hs::Variant>) { ucAniGIF1_Click(); });
    control.On(evMouseMove, [this](std::span<hs::Variant> args) {
        std::int16_t button = args[0].ToInteger(), shift = args[1].ToInteger();
        float x = args[2].ToSingle(), y = args[3].ToSingle();
        ucAniGIF1_MouseMove(button, shift, x, y);
    });
}

Form2::Pane& Form2::AddPane(const hs::MonitorRect& pixels, std::optional<PreparedPicture> picture) {
    hs::PropertyBag design = ControlDesignWithoutGif();
    Pane& pane = AddPaneAround(pixels, std::make_unique<ucAniGIF>(), &design);
    saver::ApplyLook(pane.picture->Object(), look_);
    if (picture) PlayPictureOn(*pane.picture, std::move(*picture));
    HoldWhileDisplaysOff(pane.picture->Object());
    return pane;
}

Form2::Pane& Form2::AddMirrorPane(const hs::MonitorRect& pixels) {
    auto mirror = std::make_unique<AnimationMirror>();
    mirror->SetBackColor(ucAniGIF1().Object().BackColor());
    mirrors_.push_back(mirror.get());
    saver::OnPictureShown(ucAniGIF1().Object(), [this] { MirrorShownFrame(); });
    return AddPaneAround(pixels, std::move(mirror), nullptr);
}

void Form2::SetClockShown(bool shown) {
    clockShown_ = shown;
    for (hs::Label* label : {&Label1(), &Label2()}) label->SetVisible(shown);
    for (const Pane& pane : panes_)
        for (hs::Label* label : {pane.clock, pane.date}) label->SetVisible(shown);
    // Nobody reads a clock that is not shown.
    Timer2().SetEnabled(shown);
}

void Form2::FollowMonitors(const saver::MonitorPlan& plan, const saver::PlanChange& change) {
    std::vector<std::list<Pane>::iterator> before;
    for (auto it = panes_.begin(); it != panes_.end(); ++it) before.push_back(it);
    for (std::size_t i : change.panes.removed)
        if (i < before.size()) RemovePane(before[i]);
    // In the plan's order, so that the next change matches against it.
    std::list<Pane> after;
    for (std::size_t i = 0; i < change.panes.from.size() && i + 1 < plan.panes.size(); ++i) {
        const hs::MonitorRect& pixels = plan.panes[i + 1];
        const std::size_t from = change.panes.from[i];
        if (from != hs::AreaMatch::kNew && from < before.size()) {
            after.splice(after.end(), panes_, before[from]);
            MovePane(after.back(), pixels);
        } else {
            AddPaneFor(pixels);
            after.splice(after.end(), panes_, std::prev(panes_.end()));
        }
    }
    panes_ = std::move(after);
    if (plan.labelArea.width > 0) labelAreaPx_ = plan.labelArea;
    animationAreaPx_ = plan.panes.size() > 1 ? std::optional(plan.panes.front()) : std::nullopt;
    // The panes laid themselves out; the form's own controls move with the display or the
    // primary monitor's part of it.
    if (change.formMoved || change.labelsMoved) Form_Resize();
    // A new pane's clock shows the time at once, once the form's own does.
    if (!Label1().Caption().empty()) Timer2_Timer();
    InvalidateAll();
}

void Form2::FollowMonitorChanges(saver::SaverMonitors& monitors) {
    App().SetMonitorsChangedHandler([this, &monitors] {
        const saver::PlanChange change = monitors.TakeChange();
        FollowMonitors(monitors.Latest(), change);
    });
}

void Form2::FollowDisplayPower(bool on) {
    displaysOff_ = !on;
    if (on) {
        for (hs::UserControl* picture : pausedWhileOff_) saver::ResumePicture(*picture);
        pausedWhileOff_.clear();
        return;
    }
    HoldWhileDisplaysOff(ucAniGIF1().Object());
    for (const Pane& pane : panes_) HoldWhileDisplaysOff(pane.picture->Object());
}

void Form2::HoldWhileDisplaysOff(hs::UserControl& picture) {
    if (!displaysOff_ || !saver::PicturePlaying(picture)) return;
    saver::PausePicture(picture);
    if (std::find(pausedWhileOff_.begin(), pausedWhileOff_.end(), &picture) == pausedWhileOff_.end())
        pausedWhileOff_.push_back(&picture);
}

void Form2::RemovePane(std::list<Pane>::iterator pane) {
    ForgetPane(*pane);
    std::erase(pausedWhileOff_, &pane->picture->Object());
    std::erase(mirrors_, dynamic_cast<AnimationMirror*>(&pane->picture->Object()));
    for (hs::Control* control : std::initializer_list<hs::Control*>{pane->picture, pane->frame, pane->date, pane->clock})
        RemoveControl(*control);
    panes_.erase(pane);
}

void Form2::MovePane(Pane& pane, const hs::MonitorRect& pixels) {
    pane.areaPx = pixels;
    const TwipsArea area = ToTwips(pixels);
    PlaceAnimation(*pane.picture, pixels);
    pane.frame->Move(area.left, area.top, area.width - 15, area.height - 15);
    LayOutClock(*pane.clock, *pane.date, area);
}

void Form2::MirrorShownFrame() {
    for (AnimationMirror* mirror : mirrors_) mirror->TakeShownFrame(ucAniGIF1().Object());
}

Form2::Pane& Form2::AddPaneAround(const hs::MonitorRect& pixels, std::unique_ptr<hs::UserControl> picture,
                                  hs::PropertyBag* design) {
    const std::string name = "Pane" + std::to_string(panes_.size() + 2);
    const TwipsArea area = ToTwips(pixels);
    Pane& pane = panes_.emplace_back(Pane{pixels});
    pane.clock = &AddLabel(name + "Label1", 0, 0, Label1().Width(), Label1().Height());
    ApplyLabelDesign(*pane.clock, Label1().TabIndex());
    pane.date = &AddLabel(name + "Label2", 0, 0, Label2().Width(), Label2().Height());
    ApplyLabelDesign(*pane.date, Label2().TabIndex());
    pane.frame = &AddShape(name + "Shape1", area.left, area.top, area.width - 15, area.height - 15);
    pane.frame->SetBorderColor(Shape1().BorderColor());
    pane.frame->SetBorderWidth(Shape1().BorderWidth());
    pane.frame->SetBackStyle(Shape1().BackStyle());
    pane.picture = &AddUserControl(name + "Picture", std::move(picture), area.left, area.top, area.width, area.height,
                                   design);
    PlaceAnimation(*pane.picture, pixels);
    for (hs::Label* label : {pane.clock, pane.date}) label->SetVisible(clockShown_);
    WireAnimationHandlers(*pane.picture);
    LayOutClock(*pane.clock, *pane.date, area);
    return pane;
}

// Lays the form out against the screen. All arithmetic is single precision, as the
// positions are stored.
void Form2::Form_Load() {
    Image1().SetVisible(false);
    if (IsNoticeDay(hs::Now())) {
        CentreNotice();
        Image1().SetVisible(true);
    }
    // Messages already queued (a timer tick that is due) run before the layout below.
    hs::DoEvents();
    plat::ShowCursor(plat::FALSE);
    LayOutAgainstScreen();
    Timer1().SetEnabled(false);
    App().SetDisplayPowerHandler([this](bool on) { FollowDisplayPower(on); });
}

void Form2::Form_Resize() {
    if (Image1().Visible()) CentreNotice();
    LayOutAgainstScreen();
}

Form2::TwipsArea Form2::ToTwips(const hs::MonitorRect& pixels) {
    const float x = hs::Screen().TwipsPerPixelX(), y = hs::Screen().TwipsPerPixelY();
    return {static_cast<float>(pixels.x) * x, static_cast<float>(pixels.y) * y, static_cast<float>(pixels.width) * x,
            static_cast<float>(pixels.height) * y};
}

Form2::TwipsArea Form2::LabelArea() const {
    if (!labelAreaPx_) return {0, 0, hs::Screen().Width(), hs::Screen().Height()};
    return ToTwips(*labelAreaPx_);
}

hs::MonitorRect Form2::AnimationAreaPx() const {
    if (animationAreaPx_) return *animationAreaPx_;
    const hs::Display& display = App().GetDisplay();
    return {0, 0, display.WidthPx(), display.HeightPx()};
}

// Without a fit of its own the control covers the area and its Stretch mode places the
// picture, as the built-in animation always has. With one, the control's rectangle is the
// picture's, in the Fill mode the look gives it (ApplyLook), so the placement alone scales
// it; a second view of the form's picture on another monitor takes the same rule from the
// size of what it shows.
void Form2::PlaceAnimation(hs::HostedControl& place, const hs::MonitorRect& areaPx) {
    if (!look_.fit) {
        const TwipsArea area = ToTwips(areaPx);
        place.Move(area.left, area.top, area.width, area.height);
        return;
    }
    hs::UserControl& shown = dynamic_cast<AnimationMirror*>(&place.Object()) ? ucAniGIF1().Object() : place.Object();
    const auto [widthPx, heightPx] = saver::PictureSizePx(shown);
    const saver::Placement placement = saver::PlacePicture(*look_.fit, widthPx, heightPx, areaPx);
    saver::PutOnArea(place, placement, areaPx);
}

// A new picture at `place` may have another size: it is placed again in its area, and so
// are the views of it on the other monitors.
void Form2::PlaceAgain(hs::HostedControl& place) {
    if (!look_.fit) return;
    if (&place != ucAniGIF1_) {
        for (const Pane& pane : panes_)
            if (pane.picture == &place) PlaceAnimation(place, pane.areaPx);
        return;
    }
    PlaceAnimation(place, AnimationAreaPx());
    for (const Pane& pane : panes_)
        if (dynamic_cast<AnimationMirror*>(&pane.picture->Object())) PlaceAnimation(*pane.picture, pane.areaPx);
}

void Form2::CentreNotice() {
    const TwipsArea area = LabelArea();
    Image1().SetLeft(area.left + area.width / 2 - Image1().Width() / 2);
    Image1().SetTop(area.top + area.height / 2 - Image1().Height() / 2);
}

void Form2::LayOutAgainstScreen() {
    LayOutClock(Label1(), Label2(), LabelArea());
    // Below the screen, out of sight, but still holding the keyboard focus.
    Text1().SetTop(hs::Screen().Height() + 1000);
    const TwipsArea animation = ToTwips(AnimationAreaPx());
    PlaceAnimation(ucAniGIF1(), AnimationAreaPx());
    // The frame goes round the picture's area, whatever part of it the picture covers.
    const float frameWidth = look_.fit ? animation.width : ucAniGIF1().Width();
    const float frameHeight = look_.fit ? animation.height : ucAniGIF1().Height();
    Shape1().Move(animation.left, animation.top, frameWidth - 15, frameHeight - 15);
}

void Form2::LayOutClock(hs::Label& clock, hs::Label& date, const TwipsArea& area) {
    clock.SetLeft(area.left + area.width / 2 - (date.Width() + clock.Width()) / 2 - 500);
    date.SetLeft(clock.Width() + clock.Left() + 1000);
    clock.SetTop(area.top + area.height - clock.Height() - 100);
    date.SetTop(area.top + area.height - date.Height() - 100);
}

void Form2::Form_Unload(std::int16_t& /*Cancel*/) { plat::ShowCursor(plat::TRUE); }

// Any key ends the saver, modifier keys included.
void Form2::Text1_KeyDown(std::int16_t& /*KeyCode*/, std::int16_t& /*Shift*/) { Unload(); }

void Form2::Text1_KeyPress(std::int16_t& /*KeyAscii*/) { Unload(); }

void Form2::ucAniGIF1_Click() { Unload(); }

void Form2::ucAniGIF1_MouseMove(std::int16_t& /*Button*/, std::int16_t& /*Shift*/, float& /*X*/,
                                float& /*Y*/) {
    MovementRule();
}

void Form2::Image1_MouseMove(std::int16_t /*Button*/, std::int16_t /*Shift*/, float /*X*/, float /*Y*/) {
    MovementRule();
}

// The window appears under a still pointer with one movement event, so the first movement
// only starts the grace counter; a movement once it has passed 10 (1.1 s or more later)
// ends the saver. The counter is never reset: after that any movement ends it at once.
void Form2::MovementRule() {
    Timer1().SetEnabled(true);
    if (hs::Val(Text1().Text()) > 10) Unload();
}

void Form2::Timer1_Timer() { Text1().SetText(hs::Str(hs::Val(Text1().Text()) + 1)); }

// Every monitor's clock is written on the same tick, so they never show different seconds
// for long.
void Form2::Timer2_Timer() {
    SetClockCaptions(Label1(), Label2());
    for (const Pane& pane : panes_) SetClockCaptions(*pane.clock, *pane.date);
}

// Each part comes from its own reading of the clock; a caption written across a change
// of second can mix two readings, and the next tick puts it right.
void Form2::SetClockCaptions(hs::Label& clock, hs::Label& date) {
    const std::string hour = hs::Format00(hs::Hour(hs::Now()));
    const std::string minute = hs::Format00(hs::Minute(hs::Now()));
    const std::string second = hs::Format00(hs::Second(hs::Now()));
    clock.SetCaption(hour + ":" + minute + ":" + second);
    const std::string day = hs::Format00(hs::Day(hs::Now()));
    const std::string month = hs::Format00(hs::Month(hs::Now()));
    const std::string year = hs::Format00(hs::Year(hs::Now()));
    date.SetCaption(day + "/" + month + "/" + year);
}
