// Subcommands of the anigif tool register themselves, one source file each.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace anigif {

// Returns the process exit code: 0 ok, 1 error (message on stderr), 2 usage error.
using CommandFn = std::function<int(const std::vector<std::string>& args)>;

struct Command {
    const char* name;
    const char* usage;  // e.g. "info FILE"
    CommandFn run;
};

std::vector<Command>& Commands();

struct Register {
    explicit Register(Command c) { Commands().push_back(std::move(c)); }
};

// Usage error: prints the message and the command's usage to stderr, returns 2.
int UsageError(const Command& c, const std::string& message);

// A whole decimal number and nothing else (no spaces, no sign but '-'); false leaves
// `value` unspecified.
bool ParseDecimal(const std::string& text, long& value);

// --frame-memory MB, the frame store's budget: a whole number of megabytes, 0 to 65536
// (0: every animation of more than two frames plays from the store, which checks it).
// False leaves `bytes` as it was.
bool ParseFrameMemory(const std::string& text, std::int64_t& bytes);

// --speed PERCENT: how fast a GIF plays against its own pace, 25 to 400. False leaves
// `percent` as it was.
bool ParseSpeed(const std::string& text, std::int32_t& percent);
// The error for a --speed that ParseSpeed refuses.
std::string BadSpeed(const std::string& text);

// Why a file cannot be read (a folder cannot either); empty when it can.
std::string CannotReadReason(const std::string& path);

}  // namespace anigif
