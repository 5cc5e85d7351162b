// Subcommands of the anigif tool register themselves, one source file each.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "control/prepared_picture.h"

#include "tools/anigif/options.h"

namespace anigif {

// Runs a command with the values its arguments gave; returns the process exit code: 0 ok,
// 1 error (message on stderr). Usage errors (2) are found before it runs.
using CommandRun = std::function<int()>;

struct Command {
    const char* name;
    // Declares the command's arguments on the reader, bound to values of its own, and returns
    // what runs the command once the reader has filled them. The usage comes from the same
    // declarations.
    CommandRun (*declare)(OptionReader&);
};

// The `declare` of a command whose arguments fill an `Options`: `Declare(reader, options)`
// declares them and `Run(options)` runs the command with them.
template <typename Options, auto Declare, auto Run>
CommandRun DeclareCommand(OptionReader& reader) {
    const auto options = std::make_shared<Options>();
    Declare(reader, *options);
    return [options] { return Run(*options); };
}

template <typename Options, auto Declare, auto Run>
constexpr Command MakeCommand(const char* name) {
    return {name, &DeclareCommand<Options, Declare, Run>};
}

// One per cmd_*.cpp. Each is constant data, so a start of the program builds nothing for the
// commands it does not run (a registry filled by static constructors ran code in every
// command's file at each start, spread over pages of its own).
extern const Command kDesignCommand, kFramesCommand, kInfoCommand, kPlayCommand, kSaverCommand, kSnapshotCommand;

// Every command of this program, in the order the usage lists them (commands.cpp, built
// into each program: not every program has `saver`).
std::span<const Command* const> Commands();

// Why a file cannot be read (a folder cannot either); empty when it can.
std::string CannotReadReason(const std::string& path);

// The picture in `file`, read once for `command` as a control whose frames may take
// `frameMemoryBytes` will play it; nothing, with the reason on stderr ("anigif info: clip.gif
// is an MP4 video, ..."), when it cannot be read or will not play.
std::optional<PreparedPicture> OpenPlayablePicture(const char* command, const std::string& file,
                                                   std::int64_t frameMemoryBytes);
// What a command of the GIF control's own (snapshot, design) says of a file of another format:
// "anigif snapshot: cat.gif is a WebP; snapshot takes GIFs only", on stderr; exit code 1.
int RefuseAsNotGif(const char* command, const std::string& file, PictureFormat format);

}  // namespace anigif
