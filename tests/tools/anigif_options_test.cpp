// Every command reads its options through one reader: numbers in base 10 ("010" is ten),
// colours in hexadecimal, and the same mistake gives the same usage error (exit code 2, the
// option and what it takes named) in every command that takes the option.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host_services/values/property_bag.h"
#include "tests/support/gif_builder.h"
#include "tests/support/scratch_folder.h"
#include "tests/tools/anigif_program.h"
#include "tools/anigif/options.h"

namespace {

namespace fs = std::filesystem;

// The tests climb through three layers: the functions that parse one value, the OptionReader
// filling a Line for a made-up command "try", and the real commands run as child processes. The
// last layer is driven by the table from OptionRows, which pairs each option with the commands
// that take it and with values to accept and refuse. Those runs name a missing GIF, so exit code 2
// means the options were refused and 1 means they were accepted and the file was then not found.
// The final test instead lets `design` succeed and reads the numbers back from the bag it wrote.
TEST(AnigifOptionValues, WholeNumbersAreBaseTenWithinTheirRange) {
    struct Case {
        std::string text;
        std::optional<std::int64_t> value;
    };
    // An empty pair of braces means the text must be refused. The limits are tried from both
    // sides: 0032767 is the top of the range, 32768 one above it. The twenty nines do not fit 64
    // bits and must be refused, not wrapped into some smaller number.
    const Case cases[] = {{"0", 0},      {"010", 10}, {"08", 8},    {"0032767", 32767},
                          {"32768", {}}, {"-1", {}},  {"0x10", {}}, {"1e2", {}},
                          {"1.5", {}},   {"+5", {}},  {" 5", {}},   {"5 ", {}},
                          {"", {}},      {"-", {}},   {"ten", {}},  {"99999999999999999999", {}}};
    for (const Case& c : cases) EXPECT_EQ(anigif::ParseWholeNumber(c.text, 0, 32767), c.value) << '"' << c.text << '"';
    // A minus sign is accepted once the range reaches below zero, and the zero after it still does
    // not mean octal, which would give -8.
    EXPECT_EQ(anigif::ParseWholeNumber("-010", -20, 20), -10);
}

// Every text is parsed twice, once for each ColourForms value, so a system colour has to fail in
// the first column and pass in the second.
TEST(AnigifOptionValues, ColoursAreHexadecimalAndSystemColoursOnlyWhereTheControlTakesThem) {
    using anigif::ColourForms;
    struct Case {
        std::string text;
        std::optional<std::int32_t> plain, orSystem;
    };
    // The value has its top bit set, so as a signed 32-bit number it is negative: 0x8000000F is
    // -2147483633. The casts in the table keep the same bits.
    const std::int32_t buttonFace = static_cast<std::int32_t>(0x8000000Fu);
    const Case cases[] = {
        {"0x0", 0, 0},
        {"0xFFFFFF", 0xFFFFFF, 0xFFFFFF},
        {"0X00336699", 0x336699, 0x336699},
        {"0xabcdef", 0xABCDEF, 0xABCDEF},
        {"0x80000000", {}, std::numeric_limits<std::int32_t>::min()},
        {"0x8000000F", {}, buttonFace},
        {"0x8000001E", {}, static_cast<std::int32_t>(0x8000001Eu)},
        // Neither a colour nor a system colour.
        {"0x1000000", {}, {}},
        {"0x7FFFFFFF", {}, {}},
        {"0x8000001F", {}, {}},
        {"0xFFFFFFFF", {}, {}},
        // Not hexadecimal with its prefix.
        {"16777215", {}, {}},
        {"0", {}, {}},
        {"-1", {}, {}},
        {"0x-1", {}, {}},
        {"-0x1", {}, {}},
        {"0x", {}, {}},
        {"0x12G", {}, {}},
        {"red", {}, {}},
        {"", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE('"' + c.text + '"');
        EXPECT_EQ(anigif::ParseColour(c.text, ColourForms::Plain), c.plain);
        EXPECT_EQ(anigif::ParseColour(c.text, ColourForms::PlainOrSystemColour), c.orSystem);
    }
}

// A command line of each kind of argument the reader takes.
struct Line {
    std::string file, out;
    bool fullscreen = false;
    // Optional, so that a test can tell an option that was not given from one given as 0; mirror
    // below simply keeps its default.
    std::optional<std::int32_t> loops;
    std::int32_t mirror = 0;
    // Starts at a value the option cannot produce, as its range begins at 0.
    std::int64_t frameMemoryBytes = -1;
    std::optional<std::pair<std::int32_t, std::int32_t>> size;
    std::optional<std::int32_t> backColor;
};

// The character is the separator between the two numbers, and the limits apply to each of them.
constexpr anigif::PairOption kSize{"--size", "WxH", 'x', 1, 16384};

// The reader writes into these fields later, during Read, so the Line must live at least until
// then. The order of the calls matters too: positional arguments are filled in the order declared,
// and Usage lists everything in that order.
void Declare(anigif::OptionReader& reader, Line& line) {
    reader.Positional("FILE", line.file);
    reader.Positional("OUT", line.out);
    reader.Flag("--fullscreen", line.fullscreen);
    reader.Number(anigif::kLoopsOption, line.loops);
    reader.Number(anigif::kMirrorOption, line.mirror);
    reader.FrameMemory(line.frameMemoryBytes);
    reader.Pair(kSize, line.size);
    reader.Colour(anigif::kBackColorOption, anigif::ColourForms::PlainOrSystemColour, line.backColor);
}

// Returns an empty string when the line was read without a mistake, otherwise the message.
std::string Read(const std::vector<std::string>& args, Line& line) {
    anigif::OptionReader reader("try");
    Declare(reader, line);
    return reader.Read(args);
}

TEST(AnigifOptionReader, ReadsEveryFormOfTheLine) {
    struct Case {
        std::vector<std::string> args;
        std::optional<std::int32_t> loops;
        std::int32_t mirror;
    };
    const Case cases[] = {
        {{"a.gif", "b", "--loops", "010"}, 10, 0},
        {{"--loops=010", "a.gif", "--mirror", "03", "b"}, 10, 3},
        // The last occurrence counts.
        {{"a.gif", "b", "--loops", "3", "--loops", "4", "--mirror", "1", "--mirror", "0"}, 4, 0},
        {{"a.gif", "b"}, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        // A new Line for each case, so that values from the case before cannot pass for defaults.
        Line line;
        ASSERT_EQ(Read(c.args, line), "");
        EXPECT_EQ(line.file, "a.gif");
        EXPECT_EQ(line.out, "b");
        EXPECT_EQ(line.loops, c.loops);
        EXPECT_EQ(line.mirror, c.mirror);
    }

    Line line;
    // After "--" nothing is an option any more, which is how a file named "-a.gif" can be given.
    ASSERT_EQ(Read({"--fullscreen", "--frame-memory", "02", "--size", "020x0016", "--backcolor", "0x8000000F", "--",
                    "-a.gif", "--b"},
                   line),
              "");
    EXPECT_EQ(line.file, "-a.gif");
    EXPECT_EQ(line.out, "--b");
    EXPECT_TRUE(line.fullscreen);
    // The option counts in megabytes and the field in bytes: 2 << 20 is 2097152.
    EXPECT_EQ(line.frameMemoryBytes, std::int64_t{2} << 20);
    // Each side of the pair is read in base ten; in octal 020 would be 16.
    EXPECT_EQ(line.size, std::make_pair(20, 16));
    EXPECT_EQ(line.backColor, static_cast<std::int32_t>(0x8000000Fu));

    // A path from the root is a file on every system, not an option in the Windows style.
    Line rooted;
    ASSERT_EQ(Read({"/tmp/a.gif", "/b", "--loops", "1"}, rooted), "");
    EXPECT_EQ(rooted.file, "/tmp/a.gif");
    EXPECT_EQ(rooted.out, "/b");
}

TEST(AnigifOptionReader, NamesTheMistake) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const std::string colours = "0xBBGGRR, hexadecimal up to 0xFFFFFF, or a system colour 0x80000000 to 0x8000001E";
    // A negative number after an option is taken as its value and then refused by the range,
    // giving "bad --loops -1". Another option or "--" is not taken, so there the value counts as
    // missing. For --size, 0x10 is no hexadecimal number but the pair 0 and 10, whose first half
    // is below 1.
    const Case cases[] = {
        {{"a", "b", "--loops", "-1"}, "bad --loops -1 (0 to 32767)"},
        {{"a", "b", "--loops", "32768"}, "bad --loops 32768 (0 to 32767)"},
        {{"a", "b", "--loops", "0x10"}, "bad --loops 0x10 (0 to 32767)"},
        {{"a", "b", "--loops"}, "--loops needs a value (0 to 32767)"},
        {{"a", "b", "--loops", "--fullscreen"}, "--loops needs a value (0 to 32767)"},
        {{"a", "b", "--loops="}, "--loops needs a value (0 to 32767)"},
        {{"a", "--loops", "--", "b"}, "--loops needs a value (0 to 32767)"},
        // Every occurrence is read, not only the one that counts.
        {{"a", "b", "--loops", "x", "--loops", "5"}, "bad --loops x (0 to 32767)"},
        {{"a", "b", "--frame-memory", "65537"}, "bad --frame-memory 65537 (0 to 65536 MB)"},
        {{"a", "b", "--size", "10"}, "bad --size 10 (WxH, each 1 to 16384)"},
        {{"a", "b", "--size", "0x10"}, "bad --size 0x10 (WxH, each 1 to 16384)"},
        {{"a", "b", "--backcolor", "0x1000000"}, "bad --backcolor 0x1000000 (" + colours + ")"},
        {{"a", "b", "--backcolor", "255"}, "bad --backcolor 255 (" + colours + ")"},
        {{"a", "b", "--zoom", "2"}, "unknown option --zoom"},
        {{"a", "b", "--zoom=2"}, "unknown option --zoom=2"},
        {{"a", "b", "-z"}, "unknown option -z"},
        {{"a", "b", "--Loops", "2"}, "unknown option --Loops"},
        {{"a"}, "expected FILE and OUT"},
        {{"a", "b", "c"}, "expected FILE and OUT"},
        // A negative number is no option.
        {{"a", "b", "-1"}, "expected FILE and OUT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        Line line;
        EXPECT_EQ(Read(c.args, line), c.error);
    }
    // A flag takes no value, whatever else is wrong on the line.
    Line line;
    // The unknown --zoom comes first on the line, yet the message is about the flag.
    EXPECT_EQ(Read({"a", "--zoom", "--fullscreen=1"}, line), "--fullscreen takes no value");
}

TEST(AnigifOptionReader, UsageNamesEveryArgumentInTheOrderDeclared) {
    anigif::OptionReader reader("try");
    Line line;
    Declare(reader, line);
    // Positional arguments are required and stand bare, while each option is shown in brackets
    // with the form of its value. A flag shows no value.
    EXPECT_EQ(reader.Usage(),
              "try FILE OUT [--fullscreen] [--loops N] [--mirror N] [--frame-memory MB] [--size WxH] "
              "[--backcolor 0xBBGGRR|0x800000NN]");
}

// ---- the commands themselves ----

// One option as the commands that share its declaration take it.
struct OptionRow {
    // A row holds only for commands that agree on the range. Where a command accepts something
    // else, the same option gets a second row.
    std::string option;
    std::vector<std::string> commands;
    std::string takes;  // in the messages, between the parentheses
    // Each value is pasted unquoted into a command line, so it must not contain a space.
    std::vector<std::string> good, bad;
};

const std::string kPlainColours = "0xBBGGRR, hexadecimal up to 0xFFFFFF";

std::vector<OptionRow> OptionRows() {
    // Good values sit mostly on the limits, often with leading zeros; bad ones include the nearest
    // values outside the limits and other spellings of a number, such as 0x10 or 1e3.
    std::vector<OptionRow> rows = {
        {"--stretch", {"play", "design", "frames"}, "0 to 4", {"0", "04"}, {"-1", "5", "0x1", "1.5"}},
        // Nothing but the six names, on every command that places a picture on a screen.
        {"--fit",
         {"play"},
         "fit, fill, stretch, center, tile or shrink",
         {"fit", "fill", "stretch", "center", "tile", "shrink"},
         {"Fill", "centre", "cover", "1", "fit,fill"}},
        {"--mirror", {"play", "design", "frames", "snapshot"}, "0 to 3", {"0", "03"}, {"-1", "4", "0x1", "x"}},
        {"--loops", {"play", "design"}, "0 to 32767", {"010", "032767"}, {"-1", "32768", "0x10", "1e3"}},
        {"--min-delay", {"play", "design"}, "0 to 32767", {"08", "32767"}, {"-1", "32768", "0x10", "20ms"}},
        {"--stepped-delay", {"play", "design"}, "0 to 3600000", {"09", "3600000"}, {"-1", "3600001", "1.0"}},
        {"--frame-memory",
         {"info", "frames", "play"},
         "0 to 65536 MB",
         {"0", "065536"},
         {"-1", "65537", "0x10", "lots"}},
        {"--speed", {"play"}, "25 to 400 percent", {"025", "400"}, {"24", "401", "1e2", "0x64"}},
        {"--delay-animation", {"design"}, "0 to 3", {"0", "03"}, {"-1", "4", "0x1"}},
        {"--frame", {"snapshot"}, "1 to 2147483647", {"01", "2147483647"}, {"0", "-1", "2147483648", "x"}},
        {"--backstyle", {"frames"}, "0 to 1", {"0", "01"}, {"-1", "2", "0x1"}},
        {"--size", {"frames"}, "WxH, each 1 to 16384", {"1x1", "016384x08"}, {"0x1", "16385x1", "10", "1x-1", "1,1"}},
        {"--offset",
         {"frames"},
         "X,Y, each -1048576 to 1048576",
         {"-1048576,1048576", "-010,010"},
         {"1048577,0", "0,-1048577", "1x1", "0x1,0"}},
        // The control's own BackColor: its system colours too.
        {"--backcolor",
         {"frames"},
         kPlainColours + ", or a system colour 0x80000000 to 0x8000001E",
         {"0x0", "0xFFFFFF", "0x8000000F", "0x8000001E"},
         {"0x1000000", "255", "-1", "0x", "red", "0x8000001F", "0xFFFFFFFF"}},
    };
#if !defined(_WIN32)  // the Windows tool leaves the saver to the .scr
    // Only options whose limits in `saver` equal those already in the table are extended here; the
    // others follow as rows of their own.
    for (OptionRow& row : rows)
        if (row.option == "--frame-memory" || row.option == "--speed" || row.option == "--fit")
            row.commands.push_back("saver");
    // `saver` stops at 3, whereas the row above goes to 4 for the other commands, so the two
    // cannot be merged.
    rows.push_back({"--stretch", {"saver"}, "0 to 3", {"0", "03"}, {"-1", "4", "0x1", "1.5"}});
    rows.push_back({"--change-after", {"saver"}, "0 to 86400 seconds", {"0", "86400"}, {"-1", "86401", "1.5", "0x10"}});
    rows.push_back({"--transition", {"saver"}, "fade or none", {"fade", "none"}, {"Fade", "off", "1"}});
    // Decimals are allowed here, but in plain form only: .5 lacks its leading digit and 1e1 is
    // refused although it would be 10, which is within range.
    rows.push_back({"--transition-time",
                    {"saver"},
                    "0.1 to 10 seconds",
                    {"0.1", "10", "2.5"},
                    {"0", "0.09", "10.5", ".5", "1e1", "-1"}});
    rows.push_back({"--clock", {"saver"}, "on or off", {"on", "off"}, {"yes", "1", "On"}});
    // 0x8000000F moves from the good values to the bad ones: `saver` takes plain colours, not the
    // system colours that `frames` accepts.
    rows.push_back({"--backcolor",
                    {"saver"},
                    kPlainColours,
                    {"0x0", "0xFFFFFF", "0X00336699"},
                    {"0x1000000", "255", "-1", "0x", "red", "0x8000000F", "0xFFFFFFFF"}});
#endif
    return rows;
}

class AnigifOptions : public testing::Test {
protected:
    // The command with the arguments it needs besides its options, naming a GIF that is not
    // there: once its options are read, each command stops at the missing file with exit
    // code 1, before any window.
    std::string CommandLine(const std::string& command) const {
        const std::string missing = (scratch_.Path() / "missing.gif").string();
        const std::string out = (scratch_.Path() / "out").string();
        // These three commands need a second path besides the input. None of the runs made through
        // here is expected to get as far as writing it.
        if (command == "frames") return "frames " + missing + " " + out;
        if (command == "snapshot") return "snapshot " + missing + " " + out + ".gif";
        if (command == "design") return "design " + missing + " " + out + ".bag";
        // The remaining commands in the table, `info`, `play` and `saver`, take just the file.
        return command + " " + missing;
    }
    testtools::Captured Run(const std::string& command, const std::string& options) const {
        return testtools::RunAnigifCaptured(CommandLine(command) + " " + options, kNoScreen);
    }

#if defined(_WIN32)
    const std::string kNoScreen;
#else
    // With both display variables empty the child finds no X or Wayland server, so a run that
    // wrongly got past the missing file would not put a window on the screen of whoever runs the
    // tests.
    const std::string kNoScreen = "DISPLAY= WAYLAND_DISPLAY= SDL_VIDEODRIVER=none";
#endif
    testfs::ScratchFolder scratch_{"anigif-options"};
};

// The first line of stderr: "anigif COMMAND: " and the message.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// Messages are built from the same row for every command, so a command that worded a mistake
// differently would fail. For example `snapshot` with --mirror 4 must begin with "anigif snapshot:
// bad --mirror 4 (0 to 3)".
TEST_F(AnigifOptions, ABadValueIsTheSameUsageErrorInEveryCommandThatTakesTheOption) {
    for (const OptionRow& row : OptionRows()) {
        for (const std::string& command : row.commands) {
            std::vector<std::pair<std::string, std::string>> tries;  // options, message
            for (const std::string& value : row.bad)
                tries.emplace_back(row.option + " " + value,
                                   "bad " + row.option + " " + value + " (" + row.takes + ")");
            // The option ends the command line here, so nothing is left to serve as its value.
            tries.emplace_back(row.option, row.option + " needs a value (" + row.takes + ")");
            for (const auto& [options, message] : tries) {
                SCOPED_TRACE(command + " " + options);
                const testtools::Captured run = Run(command, options);
                EXPECT_EQ(run.exitCode, 2);
                EXPECT_EQ(FirstLine(run.err), "anigif " + command + ": " + message);
                // The leading line break requires the usage to start on a line of its own after
                // the message, and the closing space requires the full command name.
                EXPECT_NE(run.err.find("\nusage: anigif " + command + " "), std::string::npos) << run.err;
            }
        }
    }
}

TEST_F(AnigifOptions, AGoodValueGetsPastTheOptionsInEveryCommandThatTakesIt) {
    for (const OptionRow& row : OptionRows()) {
        for (const std::string& command : row.commands) {
            for (const std::string& value : row.good) {
                SCOPED_TRACE(command + " " + row.option + " " + value);
                const testtools::Captured run = Run(command, row.option + " " + value);
                // Code 1 is the success of this test: the value was accepted and the command
                // stopped at the missing file. Code 2 would mean a refused option, 0 that the
                // missing file went unnoticed.
                EXPECT_EQ(run.exitCode, 1) << run.err;
                EXPECT_EQ(run.err.find("usage"), std::string::npos) << run.err;
            }
        }
    }
}

// What `design` stores shows what its options were read as.
TEST_F(AnigifOptions, LeadingZerosLeaveTheNumberInBaseTen) {
    // This run has to finish, so unlike the table tests it needs a GIF that really loads: one
    // frame of 2 x 2.
    testgif::GifBuilder gif;
    gif.Header(2, 2, {0x000000, 0xFFFFFF}).SolidImage(0, 0, 2, 2, 1).Trailer();
    const std::string in = scratch_.Write("in.gif", gif.bytes());
    const fs::path bag = scratch_.Path() / "out.bag";
    const testtools::Captured run =
        testtools::RunAnigifCaptured("design " + in + " " + bag.string() +
                                     " --loops 010 --min-delay 0020 --stepped-delay 030 --stretch 02 --mirror 03 "
                                     "--delay-animation 00");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Binary mode keeps the bytes as they are; text mode would alter line ends on Windows.
    std::ifstream file(bag, std::ios::binary);
    const std::vector<std::uint8_t> data(std::istreambuf_iterator<char>(file), {});
    const hs::PropertyBag stored = hs::PropertyBag::FromDesignData(data);
    // Read as octal, 010, 0020 and 030 would be 8, 16 and 24, so these three tell the two bases
    // apart. The stored names differ from the options: --min-delay is kept as Delay,
    // --stepped-delay as StepDelay and --delay-animation as DelayLoad.
    EXPECT_EQ(stored.ReadProperty("Loops").ToLong(), 10);
    EXPECT_EQ(stored.ReadProperty("Delay").ToLong(), 20);
    EXPECT_EQ(stored.ReadProperty("StepDelay").ToLong(), 30);
    EXPECT_EQ(stored.ReadProperty("Stretch").ToLong(), 2);
    // The mask compares just the bits of ucMirror::Both, so other bits in the stored number do not
    // affect the result.
    EXPECT_EQ(stored.ReadProperty("Mirror").ToLong() & ucMirror::Both, 3);
    EXPECT_EQ(stored.ReadProperty("DelayLoad").ToLong(), 0);
}

}  // namespace
