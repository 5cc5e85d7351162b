// The anigif program the tool tests run: the one CTest names in ANIGIF_BIN, or the default
// build's when a test is started by hand from the source folder.
#pragma once

#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>
#else
#include <process.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "host_services/values/file_names.h"

namespace testtools {

#if defined(_WIN32)
inline const std::string kNullDevice = "NUL";
#else
inline const std::string kNullDevice = "/dev/null";
#endif

inline int ProcessId() {
#if defined(_WIN32)
    return _getpid();
#else
    return static_cast<int>(getpid());
#endif
}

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

// Runs `anigif` with `argsAndRedirections` through the shell, after environment
// assignments (`NAME=value ...`, POSIX shells only) when given; its exit code, or -1 when it
// did not exit normally.
// The command is UTF-8; on Windows it goes through the wide API, as narrow text there is in
// the ANSI code page.
inline int RunAnigifWithEnv(const std::string& env, const std::string& argsAndRedirections) {
    const std::string prefix = env.empty() ? "" : env + " ";
    const std::string command = prefix + AnigifPath() + " " + argsAndRedirections;
#if defined(_WIN32)
    const std::wstring wide = hs::PathFromUtf8(command).wstring();
    return ExitCodeOf(_wsystem(wide.c_str()));
#else
    return ExitCodeOf(std::system(command.c_str()));
#endif
}

inline int RunAnigif(const std::string& argsAndRedirections) { return RunAnigifWithEnv("", argsAndRedirections); }

struct Captured {
    int exitCode = -1;
    std::string out, err;
};

// Runs `anigif` with `args` (after the environment assignments in `env`), capturing stdout
// and stderr apart.
inline Captured RunAnigifCaptured(const std::string& args, const std::string& env = "") {
    const std::filesystem::path dir = std::filesystem::temp_directory_path();
    const std::string stem = "anigif-run-" + std::to_string(ProcessId());
    const std::filesystem::path out = dir / (stem + ".out"), err = dir / (stem + ".err");
    Captured run;
    run.exitCode = RunAnigifWithEnv(env, args + " >" + out.string() + " 2>" + err.string());
    // Read as text: Windows programs write their line ends as CRLF.
    auto slurp = [](const std::filesystem::path& p) {
        std::ifstream in(p);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    run.out = slurp(out);
    run.err = slurp(err);
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return run;
}

}  // namespace testtools
