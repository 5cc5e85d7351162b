// The anigif program the tool tests run: the one CTest names in ANIGIF_BIN, or the default
// build's when a test is started by hand from the source folder.
#pragma once

#if !defined(_WIN32)
#include <sys/wait.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <string>

namespace testtools {

#if defined(_WIN32)
inline const std::string kNullDevice = "NUL";
#else
inline const std::string kNullDevice = "/dev/null";
#endif

// On Windows the command goes through cmd.exe, which reads a leading '/' as an option.
inline std::string AnigifPath() {
    const char* bin = std::getenv("ANIGIF_BIN");
    std::string path = std::string(bin ? bin : "build/bin") + "/anigif";
#if defined(_WIN32)
    std::replace(path.begin(), path.end(), '/', '\\');
    path += ".exe";
#endif
    return path;
}

// The exit code in a status from system() or pclose(); -1 when the program did not exit normally.
inline int ExitCodeOf(int status) {
#if defined(_WIN32)
    return status;
#else
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

// Runs `anigif` with `argsAndRedirections` through the shell; its exit code, or -1 when it
// did not exit normally.
inline int RunAnigif(const std::string& argsAndRedirections) {
    return ExitCodeOf(std::system((AnigifPath() + " " + argsAndRedirections).c_str()));
}

}  // namespace testtools
