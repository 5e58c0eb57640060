/*
 * Decides where a download is stored and reserves its file. current_download_environment gathers
 * the candidate folders, resolve_download_folder picks one, and make_download_folder creates it
 * where needed. A suggested name is reduced to a single path component, then
 * claim_download_destination tries it plain and with rising numbers until the given claim function
 * accepts a path.
 */
#include "shell/download_naming.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vespera::shell {

namespace {

bool is_set(const std::optional<std::string>& value) { return value.has_value() && !value->empty(); }

}  // namespace

// The first non-empty candidate wins, so an empty HOME counts as unset. Only the two home-based
// results are flagged as a Downloads folder, which make_download_folder may create; the current
// folder is used as it is.
DownloadFolder resolve_download_folder(const DownloadEnvironment& env) {
    if (is_set(env.homeVariable)) {
        return {join_download_path(*env.homeVariable, "Downloads"), true};
    }
    if (is_set(env.accountHome)) {
        return {join_download_path(*env.accountHome, "Downloads"), true};
    }
    if (is_set(env.currentFolder)) {
        return {*env.currentFolder, false};
    }
    return {"", false};
}

std::string sanitize_download_name(std::string_view suggested) {
    // Control characters go first, so that none of them can hide a "/" or a "..".
    std::string plain;
    plain.reserve(suggested.size());
    for (std::size_t i = 0; i < suggested.size(); ++i) {
        const auto byte = static_cast<unsigned char>(suggested[i]);
        if (byte < 0x20 || byte == 0x7F) continue;
        // U+0080 to U+009F, the C1 controls, are 0xC2 0x80 to 0xC2 0x9F in UTF-8.
        if (byte == 0xC2 && i + 1 < suggested.size()) {
            // Both bytes are dropped together, as a lone 0x80 to 0x9F would be left as ill-formed
            // UTF-8.
            const auto next = static_cast<unsigned char>(suggested[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                ++i;
                continue;
            }
        }
        plain.push_back(static_cast<char>(byte));
    }
    // Only the text after the last slash counts: "../../a.txt" gives "a.txt", and "a/" gives an
    // empty name, hence the fallback.
    const auto slash = plain.rfind('/');
    std::string name = slash == std::string::npos ? plain : plain.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return std::string(FALLBACK_DOWNLOAD_NAME);
    return name;
}

NameParts split_download_name(std::string_view name) {
    // Splits at the first dot, so "a.tar.gz" is numbered as "a (1).tar.gz" and keeps its whole
    // double extension.
    const auto dot = name.find('.');
    if (dot == std::string_view::npos) return {name, {}};
    return {name.substr(0, dot), name.substr(dot)};
}

std::string numbered_download_name(std::string_view name, unsigned n) {
    if (n == 0) return std::string(name);
    const NameParts parts = split_download_name(name);
    std::string out;
    // The space, the brackets and up to ten digits of a 32-bit number take 13 bytes, so 16 avoids
    // a second allocation.
    out.reserve(name.size() + 16);
    out.append(parts.stem).append(" (").append(std::to_string(n)).append(")").append(parts.extension);
    return out;
}

std::string join_download_path(std::string_view folder, std::string_view name) {
    // An empty folder, the last resort of resolve_download_folder, leaves a relative path without
    // a leading "/".
    if (folder.empty()) return std::string(name);
    std::string out(folder);
    if (out.back() != '/') out.push_back('/');
    out.append(name);
    return out;
}

Result<std::string> claim_download_destination(std::string_view folder, std::string_view name,
                                               const ClaimFile& claim) {
    for (unsigned n = 0; n < UINT_MAX; ++n) {
        std::string candidate = join_download_path(folder, numbered_download_name(name, n));
        switch (claim(candidate)) {
            case ClaimOutcome::Claimed:
                return candidate;
            case ClaimOutcome::Taken:
                // This continues the for loop, with the next number. A Failed outcome instead ends
                // the search at once, since it does not mean that the name is taken.
                continue;
            case ClaimOutcome::Failed:
                return make_error("DownloadDestination", "cannot create " + candidate);
        }
    }
    return make_error("DownloadDestination", "every numbered name is taken for " + std::string(name));
}

// Checking and creating are one system call, so two downloads racing for a name cannot both claim
// it.
ClaimOutcome claim_file_exclusively(const std::string& path) {
    // O_EXCL also refuses a symbolic link at the path, dangling or not, so a planted link is
    // never followed.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd >= 0) {
        ::close(fd);
        // The empty file stays behind as the reservation, which makes later claims of this path
        // report Taken.
        return ClaimOutcome::Claimed;
    }
    return errno == EEXIST ? ClaimOutcome::Taken : ClaimOutcome::Failed;
}

Result<void> make_download_folder(const DownloadFolder& folder) {
    if (!folder.isDownloads) return success();
    // Only the last component is created, so a missing home folder is an error.
    if (::mkdir(folder.path.c_str(), 0755) == 0 || errno == EEXIST) return success();
    return make_error("DownloadFolder", "cannot create " + folder.path + ": " + std::strerror(errno));
}

DownloadEnvironment current_download_environment() {
    DownloadEnvironment env;
    if (const char* home = std::getenv("HOME")) env.homeVariable = home;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when there is no fixed limit; 16384 bytes are used then.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd record{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &record, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr) {
        // pw_dir points into the local buffer, so the text has to be copied before this function
        // returns.
        env.accountHome = found->pw_dir;
    }
    std::vector<char> cwd(PATH_MAX + 1);
    if (::getcwd(cwd.data(), cwd.size()) != nullptr) env.currentFolder = cwd.data();
    return env;
}

}  // namespace vespera::shell
