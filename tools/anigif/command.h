// Subcommands of the anigif tool register themselves, one source file each.
#pragma once

#include <cstdint>
#include <functional>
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
    std::function<CommandRun(OptionReader&)> declare;
};

// A command whose arguments fill an `Options`: `declare(reader, options)` declares them and
// `run(options)` runs the command with them.
template <typename Options, typename Declare, typename Run>
Command MakeCommand(const char* name, Declare declare, Run run) {
    return {name, [declare, run](OptionReader& reader) -> CommandRun {
                const auto options = std::make_shared<Options>();
                declare(reader, *options);
                return [run, options] { return run(*options); };
            }};
}

std::vector<Command>& Commands();

struct Register {
    explicit Register(Command c) { Commands().push_back(std::move(c)); }
};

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
