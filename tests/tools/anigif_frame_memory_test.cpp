// --frame-memory: `anigif frames` writes the same PNGs, byte for byte, whatever the budget,
// for real GIFs of every kind (the built-in animation, the fuzz seeds, made-to-order GIFs of
// every disposal with transparency and local tables), placed plainly and mirrored and
// stretched; and a budget that is no number of megabytes is a usage error on every command.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "resources/assets.h"
#include "tests/support/gif_builder.h"
#include "tests/support/scratch_folder.h"
#include "tests/tools/anigif_program.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

Bytes ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Every file a run wrote, by name, with its bytes.
std::vector<std::pair<std::string, Bytes>> Written(const fs::path& dir) {
    std::vector<std::pair<std::string, Bytes>> files;
    // Given ec, the iterator treats a folder that cannot be opened as empty and does not throw, so
    // two runs that wrote nothing compare equal.
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(dir, ec))
        files.emplace_back(e.path().filename().string(), ReadBytes(e.path()));
    // Directory order is unspecified; sorting the pairs, by name first, lines up the two runs.
    std::sort(files.begin(), files.end());
    return files;
}

// Eight 5 x 4 frames on a 10 x 8 canvas, with each property on its own cycle: disposal i % 4,
// transparency off at i = 0, 3 and 6, a local table on odd frames. Frame i = 5 has disposal 1,
// transparent index 5, a local table and position (5, 0), where it just reaches the right edge.
Bytes EveryDisposal() {
    const std::vector<std::uint32_t> palette = testgif::TestPalette(8);
    testgif::GifBuilder b;
    b.Header(10, 8, palette).Netscape(0);
    for (int i = 0; i < 8; ++i) {
        std::vector<std::uint8_t> pixels(5 * 4);
        // Steps of 3 modulo 8 pass through all eight indices in eight successive pixels, so a
        // frame with transparency on really has transparent pixels. Indices stay below 8, valid in
        // the global table as well as in the local one of 16.
        for (std::size_t p = 0; p < pixels.size(); ++p) pixels[p] = static_cast<std::uint8_t>((p * 3 + i) % 8);
        b.Gce(i % 4, 5, i % 3 != 0, static_cast<std::uint8_t>(i % 8));
        b.Image(i % 6, i % 5, 5, 4, pixels, i % 2 == 1 ? testgif::TestPalette(16) : std::vector<std::uint32_t>{});
    }
    return b.Trailer().bytes();
}

class AnigifFrameMemory : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("anigif-frame-memory-" + std::to_string(testtools::ProcessId()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The GIFs of the table, as files.
    std::vector<fs::path> Gifs() {
        std::vector<fs::path> gifs;
        const auto add = [&](const std::string& name, const Bytes& bytes) {
            gifs.push_back(dir_ / name);
            testfs::WriteFile(gifs.back(), bytes);
        };
        const std::span<const std::uint8_t> builtIn = BuiltInAnimationGif();
        add("built-in.gif", Bytes(builtIn.begin(), builtIn.end()));
        add("every-disposal.gif", EveryDisposal());
        // The seeds are used where they lie, not copied, so a run must only read them.
        for (const fs::directory_entry& e : fs::directory_iterator(fs::path(ANIGIF_GIF_SEEDS))) gifs.push_back(e.path());
        return gifs;
    }

    fs::path dir_;
};

TEST_F(AnigifFrameMemory, EveryBudgetWritesTheSamePngs) {
    const std::vector<fs::path> gifs = Gifs();
    // Six seeds at least besides the two files written by Gifs, so that a nearly empty seed folder
    // does not pass unnoticed.
    ASSERT_GE(gifs.size(), 8u);
    for (const std::string placement : {"", " --mirror 3 --stretch 2 --size 37x23"}) {
        for (const fs::path& gif : gifs) {
            SCOPED_TRACE(gif.filename().string() + placement);
            const fs::path expected = dir_ / "default";
            // Output of the GIF before must not mix with this one's.
            fs::remove_all(expected);
            // The run without the option sets the expectation, exit code included: a seed may fail
            // to load, but then it has to fail alike with both budgets.
            const int expectedExit =
                testtools::RunAnigif("frames " + gif.string() + " " + expected.string() + placement + " >" +
                                     testtools::kNullDevice + " 2>&1");
            for (const std::string budget : {"0", "1"}) {
                SCOPED_TRACE("--frame-memory " + budget);
                const fs::path actual = dir_ / ("budget-" + budget);
                fs::remove_all(actual);
                EXPECT_EQ(testtools::RunAnigif("frames " + gif.string() + " " + actual.string() + placement +
                                               " --frame-memory " + budget + " >" + testtools::kNullDevice + " 2>&1"),
                          expectedExit);
                const auto written = Written(actual);
                // EXPECT_TRUE on the comparison, not EXPECT_EQ, so a difference prints a file
                // count and not the bytes.
                EXPECT_TRUE(written == Written(expected)) << written.size() << " files";
            }
        }
    }
}

TEST_F(AnigifFrameMemory, ABudgetThatIsNoNumberOfMegabytesIsAUsageError) {
    const fs::path gif = dir_ / "a.gif";
    // A GIF made to load, so that the option is what the commands have to object to.
    testfs::WriteFile(gif, EveryDisposal());
    std::vector<std::string> commands{"info " + gif.string(), "frames " + gif.string() + " " + (dir_ / "out").string(),
                                      "play " + gif.string()};
#if !defined(_WIN32)
    commands.push_back("saver " + gif.string());  // the Windows tool leaves the saver to the .scr
#endif
    for (const std::string& command : commands) {
        for (const char* value : {"-1", "65537", "1.5", "lots"}) {
            SCOPED_TRACE(command + " --frame-memory " + value);
            const testtools::Captured run = testtools::RunAnigifCaptured(command + " --frame-memory " + value);
            EXPECT_EQ(run.exitCode, 2);
            EXPECT_NE(run.err.find("frame-memory"), std::string::npos) << run.err;
        }
    }
}

}  // namespace
