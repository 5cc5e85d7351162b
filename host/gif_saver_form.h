// The saver form playing the user's pictures (GIF, WebP or APNG): Form2 as the saver shows it
// (labels, notice, hidden pointer, exit rules), with the animation from a PictureSource and,
// for a folder, another of its pictures every so often. Over several monitors it can show one
// picture per monitor, each with its own files from a folder and its own turns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/Form2.h"
#include "host/picture_fade.h"
#include "host/picture_read_ahead.h"
#include "host/picture_source.h"

namespace saver {

// How a folder's next picture comes on screen: the last frame of the one leaving fades out over
// the new one as it plays, or the new one replaces it in one frame.
enum class Transition { Fade, None };

struct GifSaverSettings {
    FitMode fit = FitMode::Fit;             // how each picture sits on its monitor (or all of them)
    std::int32_t backColor = 0;             // 0xBBGGRR
    long changeAfterSeconds = 0;            // 0: the first GIF stays
    std::int64_t frameMemoryBytes = ucAniGIF::kDefaultFrameMemoryBytes;  // the control's frame store budget
    // How fast the GIFs play, in percent of their own pace as browsers show it (web timing).
    std::int32_t speedPercent = 100;
    Transition transition = Transition::Fade;
    std::int32_t transitionMs = 1000;  // how long a fade takes
    bool clock = true;                 // the time and the date shown over the pictures
    // Pixels of the display that the labels keep to (see Form2::SetLabelArea); none: all of it.
    std::optional<hs::MonitorRect> labelArea;
    // Each monitor's part of the display in pixels, the primary first, when each shows a
    // picture of its own (MonitorPlan::panes); fewer than two: one picture over the display.
    std::vector<hs::MonitorRect> panes;
    bool operator==(const GifSaverSettings&) const = default;
};

class GifSaverForm : public Form2 {
public:
    // `read` reads a folder's next picture off the UI thread (none: PictureSource::ReaderFor the
    // settings' frame memory); tests hand in one they can hold up.
    GifSaverForm(PictureSource source, const GifSaverSettings& settings, PictureReader read = {});

    void Form_Unload(std::int16_t& Cancel) override;
    // The folder's turns wait with the animations: a picture read and decoded while the
    // monitors are off would be seen by nobody.
    void FollowDisplayPower(bool on) override;

    const PictureSource& Source() const { return source_; }
    // The file each picture with files of its own shows: 0 the form's own animation (the
    // source's current one), then each pane's from a folder, in the order the panes came.
    const std::string& PicturePath(std::size_t picture) const;
    // Present only when a folder's pictures take turns; it counts down every picture's turn.
    hs::Timer* ChangeTimer() const { return changeTimer_; }
    // Present once a picture has faded in; enabled only while a fade is under way.
    hs::Timer* FadeTimer() const { return fadeTimer_; }
    // A folder's next file is being read and checked for some picture, or its result waits
    // for the UI thread.
    bool ReadingNextGif() const;
    // Blocks until those reads are done and their results wait in the UI thread's queue; the
    // message loop then delivers them. For tests, which must not race the workers.
    void WaitForNextGifRead();

protected:
    // A monitor that came gets what the first panes got; one that goes takes its picture's
    // turns with it.
    void AddPaneFor(const hs::MonitorRect& pixels) override;
    void ForgetPane(const Pane& pane) override;

private:
    // One picture's files taking turns, at one place of the form.
    struct Picture {
        hs::HostedControl* place = nullptr;
        std::string current;
        long secondsToChange = 0;
        std::string reading;                       // the pick being read, while it is
        std::vector<std::string> skipped;          // picks of this turn that did not load
        std::unique_ptr<PictureFade> fade;         // while the picture before fades out over this one
        std::unique_ptr<PictureReadAhead> readAhead;   // last: its worker is joined before the rest goes
    };

    GifSaverForm(PictureSource&& source, PictureSource::First first, const GifSaverSettings& settings, PictureReader read);
    void AddPanes(const std::vector<hs::MonitorRect>& panes);
    void StartTurns(long changeAfterSeconds);
    void ChangeTimer_Timer();
    void StartNextGifRead(Picture& picture);
    std::vector<std::string> ShownBesides(const Picture& picture) const;
    void NextGifRead(Picture& picture, std::filesystem::path path, std::optional<PreparedPicture> next);
    void StartFade(Picture& picture);
    void FadeTimer_Timer();
    void FinishFades();

    PictureSource source_;
    PictureReader read_;
    long changeAfterSeconds_ = 0;
    hs::Timer* changeTimer_ = nullptr;
    hs::Timer* fadeTimer_ = nullptr;  // made at the first fade; runs only while one is under way
    GifSaverSettings settings_;
    // The form's own first, then the panes' in the order they came. A list, as each worker's
    // result holds its picture while others come and go. Last: the workers are joined before
    // the rest goes.
    std::list<Picture> pictures_;
};

}  // namespace saver
