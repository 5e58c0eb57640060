#pragma once
// A launcher for tests: a small script in a temporary folder that appends the arguments of each
// call to a log, NUL-separated, so that every byte of every argument can be checked.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vespera::testing {

class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vespera-app-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_script(const std::filesystem::path& path, const std::string& body) {
    std::ofstream(path, std::ios::binary) << "#!/bin/sh\n" << body;
    ::chmod(path.c_str(), 0755);
}

// One call of the launcher: its arguments after the program name.
using LauncherCall = std::vector<std::string>;

class RecordingLauncher {
public:
    // `exitStatus` is what each call ends with after recording itself.
    explicit RecordingLauncher(int exitStatus = 0) {
        write_script(script_, "{ printf '%d\\0' \"$#\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } >> '" +
                                  log_.string() + "'\nexit " + std::to_string(exitStatus) + "\n");
    }

    // The launcher setting as the build gives it: the program and its leading argument.
    std::vector<std::string> launcher() const { return {script_.string(), "open"}; }
    const std::filesystem::path& dir() const { return dir_.path(); }

    std::vector<LauncherCall> calls() const {
        std::vector<LauncherCall> result;
        const std::string log = read_file(log_);
        std::size_t pos = 0;
        auto next = [&](std::string& item) {
            const std::size_t end = log.find('\0', pos);
            if (end == std::string::npos) return false;
            item = log.substr(pos, end - pos);
            pos = end + 1;
            return true;
        };
        std::string count;
        while (pos < log.size()) {
            if (!next(count)) {
                ADD_FAILURE() << "unterminated record in the launcher log";
                break;
            }
            LauncherCall call(std::stoul(count));
            for (std::string& arg : call) {
                if (!next(arg)) ADD_FAILURE() << "truncated record in the launcher log";
            }
            result.push_back(std::move(call));
        }
        return result;
    }

    void clear() const { std::filesystem::remove(log_); }

private:
    TempDir dir_;
    std::filesystem::path script_ = dir_.path() / "launcher";
    std::filesystem::path log_ = dir_.path() / "launcher.log";
};

}  // namespace vespera::testing
