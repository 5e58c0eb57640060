#pragma once
// Where a download is saved: the Downloads folder, a plain file name, and a number for a taken name.
// The environment comes in as values, so the rules are the same in tests and in the back end.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace vespera::shell {

// The name used when nothing is left of the suggested one.
inline constexpr std::string_view FALLBACK_DOWNLOAD_NAME = "download";

// What the process knows of its surroundings when a download starts. An absent value is one
// the process could not find out.
struct DownloadEnvironment {
    std::optional<std::string> homeVariable;  // the value of "HOME"
    std::optional<std::string> accountHome;   // the home folder of the user's account record
    std::optional<std::string> currentFolder; // the process's current folder
};

// The folder downloads go to.
struct DownloadFolder {
    std::string path;        // empty: no folder, the bare file name is used
    bool isDownloads = false; // true for <home>/Downloads, false for the current folder or none
};

// "Downloads" inside the home folder ("HOME" if set and not empty, else the account's home);
// without a home the current folder; without that too, no folder.
DownloadFolder resolve_download_folder(const DownloadEnvironment& env);

// Reduces a name suggested by a page or a server to one plain file name: control characters
// removed, only the part after the last "/" kept, "." and ".." dropped; an empty result becomes
// FALLBACK_DOWNLOAD_NAME. The result never names a folder or leaves the folder it is put in.
std::string sanitize_download_name(std::string_view suggested);

// A file name split at its first ".": the extension keeps the "." and everything after it.
struct NameParts {
    std::string_view stem;
    std::string_view extension;
};
NameParts split_download_name(std::string_view name);

// Candidate number n of a name: n = 0 is the name itself, then stem + " (n)" + extension.
std::string numbered_download_name(std::string_view name, unsigned n);

// The folder and a file name joined; an empty folder gives the bare name.
std::string join_download_path(std::string_view folder, std::string_view name);

// The answer of one attempt to claim a candidate path.
enum class ClaimOutcome { Claimed, Taken, Failed };
using ClaimFile = std::function<ClaimOutcome(const std::string& path)>;

// Claims the first free candidate in the folder for the (already sanitised) name, trying
// candidates 0, 1, 2, ... until one is claimed. A candidate that cannot be created for another
// reason than being taken ends the search with an error, as does running out of numbers.
Result<std::string> claim_download_destination(std::string_view folder, std::string_view name,
                                               const ClaimFile& claim);

// Creates the file exclusively (O_CREAT | O_EXCL, links not followed): Taken when anything,
// file, folder or link, exists at the path.
ClaimOutcome claim_file_exclusively(const std::string& path);

// Creates <home>/Downloads when it is missing (a fresh account may have none); the current
// folder and the bare name are used as they are.
Result<void> make_download_folder(const DownloadFolder& folder);

// The environment of this process.
DownloadEnvironment current_download_environment();

}  // namespace vespera::shell
