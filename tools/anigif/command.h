// Subcommands of the anigif tool register themselves, one source file each.
#pragma once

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

// Why a file cannot be read (a folder cannot either); empty when it can.
std::string CannotReadReason(const std::string& path);

}  // namespace anigif
