// The check the own-GIF saver's settings make before they keep a path: the same verdicts
// and reasons as `anigif saver` gives before it opens a window.
#include <gtest/gtest.h>

#include <string>

#include "host/saver_settings.h"
#include "tests/support/gif_builder.h"
#include "tests/support/scratch_folder.h"

namespace {

testgif::Bytes SolidGif() {
    testgif::GifBuilder g;
    g.Header(2, 2, {0xFF0000, 0x00FF00}).SolidImage(0, 0, 2, 2, 1).Trailer();
    return g.bytes();
}

TEST(WhyPathWillNotPlay, GivesTheReasonOrNothing) {
    const testfs::ScratchFolder scratch("saver-settings");
    const std::string gif = scratch.Write("good/solid.gif", SolidGif());
    scratch.Write("good/notes.txt", {'h', 'i'});
    const std::string text = scratch.Write("bad/notes.gif", {'h', 'i'});
    const std::string header = scratch.Write("bad/header-only.gif", {'G', 'I', 'F', '8', '9', 'a'});
    struct Case {
        std::string path;
        std::string reasonStart;  // empty: it plays
    };
    const Case cases[] = {
        {gif, ""},
        {(scratch.Path() / "good").string(), ""},
        {"", "no GIF file or folder is named"},
        {(scratch.Path() / "missing.gif").string(), "cannot read "},
        {text, text + " is not an animated picture anigif knows"},
        {header, header + " does not load as a GIF"},
        {(scratch.Path() / "bad").string(), "no picture that plays in the folder "},
    };
    for (const Case& c : cases) {
        const std::string why = saver::WhyPathWillNotPlay(c.path, {});
        if (c.reasonStart.empty())
            EXPECT_EQ(why, "") << c.path;
        else
            EXPECT_EQ(why.substr(0, c.reasonStart.size()), c.reasonStart) << c.path;
    }
}

// Nothing stored: a picture on every monitor, as `anigif saver` shows by default.
TEST(SaverSettings, DefaultToAPictureOnEachMonitor) { EXPECT_EQ(saver::SaverSettings{}.monitors, saver::MonitorMode::Each); }

}  // namespace
