// The anigif program the tool tests run: the one CTest names in ANIGIF_BIN, or the default
// build's when a test is started by hand from the source folder.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <string>

namespace testtools {

inline std::string AnigifPath() {
    const char* bin = std::getenv("ANIGIF_BIN");
    return std::string(bin ? bin : "build/bin") + "/anigif";
}

// Runs `anigif` with `argsAndRedirections` through the shell; its exit code, or -1 when it
// did not exit normally.
inline int RunAnigif(const std::string& argsAndRedirections) {
    const int status = std::system((AnigifPath() + " " + argsAndRedirections).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testtools
