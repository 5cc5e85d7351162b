// A folder's files taking their turns: each once per pass in shuffle and name order, files
// added and removed while the turns go on, subfolders, and no two monitors on one file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "host/folder_turns.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using saver::FolderOptions;
using saver::FolderOrder;
using saver::FolderTurns;

FolderTurns::RandomIndex Seeded(unsigned seed) {
    auto generator = std::make_shared<std::mt19937>(seed);
    return [generator](std::size_t count) { return std::uniform_int_distribution<std::size_t>(0, count - 1)(*generator); };
}

// The names of the next `count` picks for one monitor, each pick unwanted by the next.
std::vector<std::string> Picks(FolderTurns& turns, int count) {
    std::vector<std::string> names;
    std::string shown;
    for (int i = 0; i < count; ++i) {
        const auto file = turns.Next(std::vector<std::string>{shown});
        if (!file) break;
        shown = file->string();
        names.push_back(file->filename().string());
    }
    return names;
}

std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

TEST(NaturalOrder, NumbersCompareAsNumbersAndLettersWithoutCase) {
    const std::vector<std::string> expected{"1.gif", "2.gif", "02b.gif", "10.gif", "100.gif", "a.gif", "B.gif",
                                            "b.gif", "cat 2.gif", "cat 10.gif", "z9.gif", "z10.gif"};
    std::vector<std::string> names = expected;
    std::shuffle(names.begin(), names.end(), std::mt19937(7));
    std::sort(names.begin(), names.end(), saver::NaturalLess);
    EXPECT_EQ(names, expected);
    EXPECT_EQ(saver::ParseFolderOrder("shuffle"), FolderOrder::Shuffle);
    EXPECT_EQ(saver::ParseFolderOrder("name"), FolderOrder::Name);
    EXPECT_EQ(saver::ParseFolderOrder("random"), std::nullopt);
}

TEST(FolderTurns, ShuffleShowsEveryFileOncePerPassAndPassesDiffer) {
    const testfs::ScratchFolder scratch("folder-turns");
    std::vector<std::string> all;
    for (char c = 'a'; c < 'a' + 7; ++c) {
        all.push_back(std::string(1, c) + ".gif");
        scratch.Write(all.back(), {1});
    }
    FolderTurns turns(scratch.Path(), {}, Seeded(1));
    const std::vector<std::string> picks = Picks(turns, 21);
    ASSERT_EQ(picks.size(), 21u);
    std::vector<std::vector<std::string>> passes;
    for (int pass = 0; pass < 3; ++pass) {
        passes.emplace_back(picks.begin() + pass * 7, picks.begin() + pass * 7 + 7);
        EXPECT_EQ(Sorted(passes.back()), all) << "pass " << pass;
    }
    EXPECT_NE(passes[0], passes[1]);
    for (std::size_t i = 1; i < picks.size(); ++i) EXPECT_NE(picks[i], picks[i - 1]) << "no file twice in a row";
}

TEST(FolderTurns, NameOrderIsNaturalAndSubfoldersJoinWhenAsked) {
    const testfs::ScratchFolder scratch("folder-turns");
    for (const char* name : {"10.gif", "2.gif", "1.gif", "sub/deeper/3.gif", "sub/20.gif"}) scratch.Write(name, {1});
    struct Case {
        bool recursive;
        std::vector<std::string> picks;
    };
    const Case cases[] = {
        {false, {"1.gif", "2.gif", "10.gif", "1.gif"}},
        // Paths below the folder compare: "sub/20.gif" before "sub/deeper/3.gif".
        {true, {"1.gif", "2.gif", "10.gif", "20.gif", "3.gif", "1.gif"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recursive);
        FolderTurns turns(scratch.Path(), FolderOptions{FolderOrder::Name, c.recursive}, Seeded(1));
        EXPECT_EQ(Picks(turns, static_cast<int>(c.picks.size())), c.picks);
    }
}

// A file added during a pass joins the next; one removed before its turn is passed over, and
// the pick goes straight to the next file.
TEST(FolderTurns, FilesAddedAndRemovedAreSeenAtTheNextPick) {
    const testfs::ScratchFolder scratch("folder-turns");
    for (const char* name : {"a.gif", "b.gif", "c.gif", "d.gif"}) scratch.Write(name, {1});
    FolderTurns turns(scratch.Path(), FolderOptions{FolderOrder::Name, false}, Seeded(1));
    EXPECT_EQ(Picks(turns, 1), std::vector<std::string>{"a.gif"});
    scratch.Write("b2.gif", {1});
    fs::remove(scratch.Path() / "b.gif");
    EXPECT_EQ(Picks(turns, 3), (std::vector<std::string>{"c.gif", "d.gif", "a.gif"}));
    EXPECT_EQ(Picks(turns, 1), std::vector<std::string>{"b2.gif"}) << "the new file, in the pass after its arrival";

    fs::remove_all(scratch.Path());
    EXPECT_THROW(turns.Next({}), std::runtime_error) << "the folder itself gone";
}

// Several monitors pick from one pass: none takes what another shows while the folder has
// another file, and each file still comes once per pass.
TEST(FolderTurns, MonitorsShareThePassWithoutShowingTheSameFile) {
    const testfs::ScratchFolder scratch("folder-turns");
    for (char c = 'a'; c < 'a' + 5; ++c) scratch.Write(std::string(1, c) + ".gif", {1});
    FolderTurns turns(scratch.Path(), {}, Seeded(3));
    std::vector<std::string> onScreen(3);
    std::map<std::string, int> shownTimes;
    for (int pick = 0; pick < 30; ++pick) {
        std::string& mine = onScreen[static_cast<std::size_t>(pick) % onScreen.size()];
        std::vector<std::string> unwanted = onScreen;
        const auto file = turns.Next(unwanted);
        ASSERT_TRUE(file);
        ASSERT_EQ(std::count(onScreen.begin(), onScreen.end(), file->string()), 0) << "already on a monitor";
        mine = file->string();
        ++shownTimes[file->filename().string()];
    }
    for (const auto& [name, times] : shownTimes) EXPECT_EQ(times, 6) << name;
}

}  // namespace
