// The anigif program the tool tests run: the one CTest names in ANIGIF_BIN, or the default
// build's when a test is started by hand from the source folder.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace testtools {

inline std::string AnigifPath() {
    const char* bin = std::getenv("ANIGIF_BIN");
    return std::string(bin ? bin : "build/bin") + "/anigif";
}

// Runs `anigif` with `argsAndRedirections` through the shell, after environment
// assignments (`NAME=value ...`) when given; its exit code, or -1 when it did not exit
// normally.
inline int RunAnigifWithEnv(const std::string& env, const std::string& argsAndRedirections) {
    const int status = std::system((env + " " + AnigifPath() + " " + argsAndRedirections).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
    const std::string stem = "anigif-run-" + std::to_string(getpid());
    const std::filesystem::path out = dir / (stem + ".out"), err = dir / (stem + ".err");
    Captured run;
    run.exitCode = RunAnigifWithEnv(env, args + " >" + out.string() + " 2>" + err.string());
    auto slurp = [](const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    run.out = slurp(out);
    run.err = slurp(err);
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return run;
}

}  // namespace testtools
