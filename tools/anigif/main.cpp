#include <cerrno>
#include <charconv>
#include <cstring>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "control/ucAniGIF.h"
#include "host_services/values/file_names.h"
#include "tools/anigif/command.h"
#if defined(_WIN32)
#include "host_services/display/win32/win32_display.h"
#endif

namespace anigif {

std::vector<Command>& Commands() {
    static std::vector<Command> commands;
    return commands;
}

int UsageError(const Command& c, const std::string& message) {
    std::fprintf(stderr, "anigif %s: %s\nusage: anigif %s\n", c.name, message.c_str(), c.usage);
    return 2;
}

bool ParseDecimal(const std::string& text, long& value) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

bool ParseFrameMemory(const std::string& text, std::int64_t& bytes) {
    long megabytes = 0;
    if (!ParseDecimal(text, megabytes) || megabytes < 0 || megabytes > 65536) return false;
    bytes = std::int64_t{megabytes} << 20;
    return true;
}

bool ParseSpeed(const std::string& text, std::int32_t& percent) {
    long value = 0;
    if (!ParseDecimal(text, value) || value < ucAniGIF::kSlowestSpeed || value > ucAniGIF::kFastestSpeed) return false;
    percent = static_cast<std::int32_t>(value);
    return true;
}

std::string BadSpeed(const std::string& text) {
    return "bad --speed " + text + " (" + std::to_string(ucAniGIF::kSlowestSpeed) + " to " +
           std::to_string(ucAniGIF::kFastestSpeed) + " percent)";
}

std::string CannotReadReason(const std::string& path) {
    errno = 0;
    const hs::FilePtr file = hs::OpenFile(path, "rb");
    if (!file) return std::strerror(errno);
    // Opening a folder may succeed; reading from it does not.
    std::fgetc(file.get());
    return std::ferror(file.get()) ? std::strerror(errno) : "";
}

}  // namespace anigif

namespace {

#ifndef ANIGIF_VERSION
#define ANIGIF_VERSION "unknown"
#endif

void WriteUsage(std::FILE* out) {
    std::fprintf(out, "usage:\n");
    for (const auto& c : anigif::Commands()) std::fprintf(out, "  anigif %s\n", c.usage);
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
    for (const auto& c : anigif::Commands()) {
        if (name != c.name) continue;
        const std::vector<std::string> args(arguments.begin() + 1, arguments.end());
        if (AsksForHelp(args)) {
            std::printf("usage: anigif %s\n", c.usage);
            return 0;
        }
        try {
            return c.run(args);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "anigif %s: %s\n", c.name, e.what());
            return 1;
        }
    }
    std::fprintf(stderr, "anigif: unknown command '%s'\n", name.c_str());
    return PrintUsage();
}
