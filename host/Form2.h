// Form2: the saver's one window. It hosts the animated GIF control over the whole screen,
// the clock and date labels near the bottom edge, the notice picture on notice days, and
// a text box below the screen that keeps the keyboard focus.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <vector>

#include "control/prepared_picture.h"
#include "control/ucAniGIF.h"
#include "host/animation_mirror.h"
#include "host/monitor_plan.h"
#include "host/picture_slot.h"
#include "host_services/display/text.h"
#include "host_services/forms/forms.h"

class Form2 : public hs::Form {
public:
    // Creates the form and its controls with their stored settings, in stored order; the
    // animated GIF control restores its stored state (and so loads its GIF) on creation.
    Form2();

    // What the animation control plays in place of the built-in animation, and how it
    // sits on the screen. The saver program never uses it: it is for hosts that show the
    // user's own pictures in the same form.
    struct Animation {
        // Read once by the host's own check (a GIF beyond the frame memory budget is read
        // back from its file frame by frame). None: the control shows its back colour.
        std::optional<PreparedPicture> picture;
        saver::PictureLook look;
    };
    // The form with the stored design but the given animation. When the picture does not
    // play, the control shows its back colour alone.
    explicit Form2(Animation animation);
    // Replaces the animation at `place` (the form's own, or a pane's) with `picture`, in
    // the control its format needs, with the form's look; it loops without end, as the
    // built-in one does. False when the picture does not play (the place is then empty).
    bool PlayPictureOn(hs::HostedControl& place, PreparedPicture picture);
    // A text renderer with the faces of the form's labels already on the way, from `fonts`:
    // made first thing, so that where the font cache is cold, fontconfig's first look at the
    // installed fonts (longer than the saver takes to show its first frame) is done or nearly
    // so by the first clock tick that writes the labels, and the animation never waits for it.
    static std::unique_ptr<hs::TextRenderer> PrepareLabelFaces(std::shared_ptr<hs::FontSource> fonts = hs::SystemFonts());

    // The part of the form's display, in pixels, that the labels and the notice are laid out
    // against, where that is not the whole display (a form spanning several monitors keeps
    // them on the primary one). Takes effect at the next layout.
    void SetLabelArea(const hs::MonitorRect& pixels) { labelAreaPx_ = pixels; }
    // The same for the animation control: a form with panes keeps it to the primary's.
    void SetAnimationArea(const hs::MonitorRect& pixels) { animationAreaPx_ = pixels; }
    // Whether the clock and the date show, on every monitor; they do unless told otherwise.
    void SetClockShown(bool shown);

    // Another monitor's part of a form spanning several, showing a picture of its own: an
    // animation control or a second view of the form's own, the clock and date and the
    // frame, each as the form's own are on theirs. The notice stays on the primary monitor:
    // one is enough to be seen.
    struct Pane {
        hs::MonitorRect areaPx;
        hs::HostedControl* picture = nullptr;
        hs::Label* clock = nullptr;
        hs::Label* date = nullptr;
        hs::Shape* frame = nullptr;
    };
    // Adds a pane over `pixels` of the form's display with an animation control of its own,
    // playing `picture` with the form's look. Clicks and movement on any pane follow the
    // form's exit rules.
    Pane& AddPane(const hs::MonitorRect& pixels, std::optional<PreparedPicture> picture);
    // Adds a pane over `pixels` that shows the form's own animation again, at its own size:
    // the same GIF on another monitor without a second decode.
    Pane& AddMirrorPane(const hs::MonitorRect& pixels);
    const std::list<Pane>& Panes() const { return panes_; }

    // Lays the form out on the monitors as they are now, the display already over them: the
    // labels to their new area, the form's own animation to the primary monitor's pane, a
    // pane kept where its monitor stays, one added for each new monitor (AddPaneFor) and
    // one removed with each monitor gone. Nothing restarts on the monitors that stay.
    void FollowMonitors(const saver::MonitorPlan& plan, const saver::PlanChange& change);
    // From now on the form follows every change of monitors `monitors` plans.
    void FollowMonitorChanges(saver::SaverMonitors& monitors);
    // Monitors powered off show nothing: the animations that play wait (their frame timers
    // stop) while the clock keeps time, and play on from where they were when the monitors
    // are on again.
    virtual void FollowDisplayPower(bool on);

    void Form_Load() override;
    void Form_Unload(std::int16_t& Cancel) override;
    // A window handed to the saver can be resized (a settings preview): lay out again.
    void Form_Resize() override;

    // ---- input and exit rules ----
    void Text1_KeyDown(std::int16_t& KeyCode, std::int16_t& Shift);
    void Text1_KeyPress(std::int16_t& KeyAscii);
    void ucAniGIF1_Click();
    void ucAniGIF1_MouseMove(std::int16_t& Button, std::int16_t& Shift, float& X, float& Y);
    void Image1_MouseMove(std::int16_t Button, std::int16_t Shift, float X, float Y);
    void Timer1_Timer();
    // ---- clock and date labels ----
    void Timer2_Timer();

    // ---- the form's controls, by name ----
    hs::Timer& Timer2() const { return *timer2_; }
    hs::Timer& Timer1() const { return *timer1_; }
    hs::TextBox& Text1() const { return *text1_; }
    hs::Image& Image1() const { return *image1_; }
    hs::Label& Label1() const { return *label1_; }
    hs::Label& Label2() const { return *label2_; }
    hs::Shape& Shape1() const { return *shape1_; }
    // The control as the form sees it (extender: position and size in twips) ...
    hs::HostedControl& ucAniGIF1() const { return *ucAniGIF1_; }
    // ... and the control object itself, while it plays a GIF.
    ucAniGIF& ucAniGIF1Object() const { return ucAniGIF1_->ObjectAs<ucAniGIF>(); }

protected:
    // A pane for a monitor that came: the form's own animation again.
    virtual void AddPaneFor(const hs::MonitorRect& pixels) { AddMirrorPane(pixels); }
    // A pane is about to go with its monitor.
    virtual void ForgetPane(const Pane& /*pane*/) {}
    // An animation that starts playing while the monitors are off waits with the others.
    void HoldWhileDisplaysOff(hs::UserControl& picture);

private:
    explicit Form2(hs::PropertyBag controlDesign);
    void RemovePane(std::list<Pane>::iterator pane);
    void MovePane(Pane& pane, const hs::MonitorRect& pixels);
    void WireHandlers();
    void MovementRule();
    void CentreNotice();
    void LayOutAgainstScreen();
    struct TwipsArea {
        float left, top, width, height;
    };
    static TwipsArea ToTwips(const hs::MonitorRect& pixels);
    static void LayOutClock(hs::Label& clock, hs::Label& date, const TwipsArea& area);
    static void SetClockCaptions(hs::Label& clock, hs::Label& date);
    void WireAnimationHandlers(hs::HostedControl& control);
    Pane& AddPaneAround(const hs::MonitorRect& pixels, std::unique_ptr<hs::UserControl> picture,
                        hs::PropertyBag* design);
    void MirrorShownFrame();
    TwipsArea LabelArea() const;
    hs::MonitorRect AnimationAreaPx() const;
    // Puts the picture at `place` over `areaPx`: the whole area, or as the look's fit asks.
    void PlaceAnimation(hs::HostedControl& place, const hs::MonitorRect& areaPx);
    void PlaceAgain(hs::HostedControl& place);

    hs::Timer* timer2_ = nullptr;
    hs::Timer* timer1_ = nullptr;
    hs::TextBox* text1_ = nullptr;
    hs::Image* image1_ = nullptr;
    hs::Label* label1_ = nullptr;
    hs::Label* label2_ = nullptr;
    hs::Shape* shape1_ = nullptr;
    hs::HostedControl* ucAniGIF1_ = nullptr;
    std::optional<hs::MonitorRect> labelAreaPx_;
    std::optional<hs::MonitorRect> animationAreaPx_;
    std::list<Pane> panes_;  // references to a pane stay good while others come and go
    std::vector<AnimationMirror*> mirrors_;  // the panes' controls own them
    std::vector<hs::UserControl*> pausedWhileOff_;  // by FollowDisplayPower, the form's or its panes' controls
    saver::PictureLook look_;  // of the user's pictures, when the form shows them
    bool displaysOff_ = false;
    bool clockShown_ = true;
};
