#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "host_services/values/file_names.h"
#include "tools/anigif/command.h"
#if defined(_WIN32)
#include "host_services/display/win32/win32_display.h"
#endif

namespace anigif {

std::string CannotReadReason(const std::string& path) {
    errno = 0;
    const hs::FilePtr file = hs::OpenFile(path, "rb");
    if (!file) return std::strerror(errno);
    // Opening a folder may succeed; reading from it does not.
    std::fgetc(file.get());
    return std::ferror(file.get()) ? std::strerror(errno) : "";
}

int RefuseAsNotGif(const char* command, const std::string& file, PictureFormat format) {
    std::fprintf(stderr, "anigif %s: %s is %s; %s takes GIFs only\n", command, file.c_str(), DescribeFormat(format).c_str(),
                 command);
    return 1;
}

std::optional<PreparedPicture> OpenPlayablePicture(const char* command, const std::string& file,
                                                   std::int64_t frameMemoryBytes) {
    if (const std::string reason = CannotReadReason(file); !reason.empty()) {
        std::fprintf(stderr, "anigif %s: cannot read %s: %s\n", command, file.c_str(), reason.c_str());
        return std::nullopt;
    }
    try {
        const auto holdUpTo = static_cast<std::uintmax_t>(std::max<std::int64_t>(frameMemoryBytes, 0));
        PreparedPicture picture = PreparedPicture::FromFile(hs::PathFromUtf8(file), holdUpTo);
        if (const std::string why = PlayRefusal(picture); !why.empty()) {
            std::fprintf(stderr, "anigif %s: %s %s\n", command, file.c_str(), why.c_str());
            return std::nullopt;
        }
        ReadHeldBytes(picture, frameMemoryBytes);
        return picture;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "anigif %s: %s\n", command, e.what());
        return std::nullopt;
    }
}

}  // namespace anigif

namespace {

#ifndef ANIGIF_VERSION
#define ANIGIF_VERSION "unknown"
#endif

// The command's usage, from the arguments it declares.
std::string UsageOf(const anigif::Command& c) {
    anigif::OptionReader reader(c.name);
    c.declare(reader);
    return reader.Usage();
}

void WriteUsage(std::FILE* out) {
    std::fprintf(out, "usage:\n");
    for (const anigif::Command* c : anigif::Commands()) std::fprintf(out, "  anigif %s\n", UsageOf(*c).c_str());
}

// Usage after a mistake is an error, on stderr; help that was asked for goes to stdout and
// succeeds.
int PrintUsage() {
    WriteUsage(stderr);
    return 2;
}

int PrintHelp() {
    WriteUsage(stdout);
    std::printf("  anigif --help | --version\n  anigif COMMAND --help\n");
    return 0;
}

bool IsHelp(const std::string& arg) { return arg == "--help" || arg == "-h"; }

bool AsksForHelp(const std::vector<std::string>& args) {
    for (const std::string& a : args)
        if (IsHelp(a)) return true;
    return false;
}

// The arguments after the program's name, as UTF-8: Windows hands main() its arguments in
// the ANSI code page, which cannot hold every file name.
std::vector<std::string> Arguments(int argc, char** argv) {
#if defined(_WIN32)
    (void)argc;
    (void)argv;
    return hs::Win32Arguments();
#else
    return std::vector<std::string>(argv + 1, argv + argc);
#endif
}

// Reads the command's arguments and runs it: help asked for anywhere on the line answers
// instead, and arguments the command does not take are a usage error.
int RunCommand(const anigif::Command& c, const std::vector<std::string>& args) {
    anigif::OptionReader reader(c.name);
    const anigif::CommandRun run = c.declare(reader);
    if (AsksForHelp(args)) {
        std::printf("usage: anigif %s\n", reader.Usage().c_str());
        return 0;
    }
    if (const std::string error = reader.Read(args); !error.empty()) {
        std::fprintf(stderr, "anigif %s: %s\nusage: anigif %s\n", c.name, error.c_str(), reader.Usage().c_str());
        return 2;
    }
    try {
        return run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "anigif %s: %s\n", c.name, e.what());
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments = Arguments(argc, argv);
    if (arguments.empty()) return PrintUsage();
    const std::string& name = arguments[0];
    if (IsHelp(name)) return PrintHelp();
    if (name == "--version") {
        std::printf("anigif %s\n", ANIGIF_VERSION);
        return 0;
    }
    for (const anigif::Command* c : anigif::Commands())
        if (name == c->name) return RunCommand(*c, std::vector<std::string>(arguments.begin() + 1, arguments.end()));
    std::fprintf(stderr, "anigif: unknown command '%s'\n", name.c_str());
    return PrintUsage();
}
