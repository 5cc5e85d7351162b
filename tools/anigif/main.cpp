#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "tools/anigif/command.h"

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

std::string CannotReadReason(const std::string& path) {
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    errno = 0;
    const std::unique_ptr<std::FILE, Closer> file(std::fopen(path.c_str(), "rb"));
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

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return PrintUsage();
    const std::string name = argv[1];
    if (IsHelp(name)) return PrintHelp();
    if (name == "--version") {
        std::printf("anigif %s\n", ANIGIF_VERSION);
        return 0;
    }
    for (const auto& c : anigif::Commands()) {
        if (name != c.name) continue;
        const std::vector<std::string> args(argv + 2, argv + argc);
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
