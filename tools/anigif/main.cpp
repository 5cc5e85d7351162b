#include <charconv>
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

}  // namespace anigif

namespace {

int PrintUsage() {
    std::fprintf(stderr, "usage:\n");
    for (const auto& c : anigif::Commands()) std::fprintf(stderr, "  anigif %s\n", c.usage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return PrintUsage();
    const std::string name = argv[1];
    for (const auto& c : anigif::Commands()) {
        if (name != c.name) continue;
        try {
            return c.run(std::vector<std::string>(argv + 2, argv + argc));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "anigif %s: %s\n", c.name, e.what());
            return 1;
        }
    }
    std::fprintf(stderr, "anigif: unknown command '%s'\n", name.c_str());
    return PrintUsage();
}
