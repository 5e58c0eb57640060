/*
 * Covers the way from a suggested download name to a file on disk: the name is reduced to one
 * plain component, a folder is chosen from the environment, and numbered candidates are tried
 * until a claim succeeds. The naming rules run on plain strings and fake claim functions; a
 * fixture with a temporary directory then uses the real file system. The folder has to exist
 * before a claim in it can succeed.
 */
#include "shell/download_naming.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace vespera::shell {
namespace {

// Number 0 leaves the name as it is. Otherwise the number goes before the first dot, so
// "archive.tar.gz" keeps ".tar.gz" together, and ".profile", with nothing before its dot, becomes
// " (1).profile".
TEST(DownloadNaming, NumberedNamesSplitAtTheFirstDot) {
    struct Case {
        const char* name;
        unsigned n;
        const char* expected;
    };
    const Case cases[] = {
        {"report.pdf", 0, "report.pdf"},
        {"report.pdf", 1, "report (1).pdf"},
        {"report.pdf", 2, "report (2).pdf"},
        {"report.pdf", 12, "report (12).pdf"},
        {"archive.tar.gz", 1, "archive (1).tar.gz"},
        {"archive.tar.gz", 3, "archive (3).tar.gz"},
        {"README", 1, "README (1)"},
        {"notes.", 1, "notes (1)."},
        {".profile", 1, " (1).profile"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(numbered_download_name(c.name, c.n), c.expected) << c.name << " #" << c.n;
    }
}

// Control characters are dropped, the part after the last slash is kept, and an empty result, "."
// or ".." becomes "download". The dot check has to see the cleaned text: ".\n." first turns into
// ".." and then into "download". The bytes C2 85 are the control U+0085 in UTF-8, while C3 A9 is a
// letter and stays.
TEST(DownloadNaming, SuggestedNamesBecomeOnePlainFileName) {
    struct Case {
        std::string suggested;
        const char* expected;
    };
    const Case cases[] = {
        {"report.pdf", "report.pdf"},
        {"../../x", "x"},
        {"a/b", "b"},
        {"/etc/passwd", "passwd"},
        {"..", "download"},
        {".", "download"},
        {"dir/..", "download"},
        {"dir/", "download"},
        {"", "download"},
        {"\x01\x1f\x7f", "download"},
        {"re\nport\t.pdf", "report.pdf"},
        {std::string("a\0b.txt", 7), "ab.txt"},
        {".\n.", "download"},
        {"x/.\r./y", "y"},
        {"caf\xc3\xa9 \xc2\x85menu.txt", "caf\xc3\xa9 menu.txt"},
        {"a..b", "a..b"},
        {"...", "..."},
        {"name with spaces (1).txt", "name with spaces (1).txt"},
    };
    for (const Case& c : cases) {
        const std::string name = sanitize_download_name(c.suggested);
        EXPECT_EQ(name, c.expected) << "suggested: " << c.suggested;
        EXPECT_EQ(name.find('/'), std::string::npos);
    }
}

// An empty HOME counts as unset, and a trailing slash is not doubled. The current folder is the
// last resort and is used itself, without a Downloads part, so isDownloads is false there.
TEST(DownloadNaming, FolderComesFromHomeThenAccountThenCurrentFolder) {
    struct Case {
        DownloadEnvironment env;
        const char* path;
        bool isDownloads;
    };
    const Case cases[] = {
        {{"/home/ann", "/home/acct", "/work"}, "/home/ann/Downloads", true},
        {{"/home/ann/", "/home/acct", "/work"}, "/home/ann/Downloads", true},
        {{"", "/home/acct", "/work"}, "/home/acct/Downloads", true},
        {{std::nullopt, "/home/acct", "/work"}, "/home/acct/Downloads", true},
        {{std::nullopt, "", "/work"}, "/work", false},
        {{std::nullopt, std::nullopt, "/work"}, "/work", false},
        {{std::nullopt, std::nullopt, std::nullopt}, "", false},
    };
    for (const Case& c : cases) {
        const DownloadFolder folder = resolve_download_folder(c.env);
        EXPECT_EQ(folder.path, c.path);
        EXPECT_EQ(folder.isDownloads, c.isDownloads) << c.path;
    }
    // An empty folder gives a bare relative name; a leading slash would move it to the file system
    // root.
    EXPECT_EQ(join_download_path("", "report.pdf"), "report.pdf");
    EXPECT_EQ(join_download_path("/work", "report.pdf"), "/work/report.pdf");
}

TEST(DownloadNaming, ClaimTriesNumbersUntilOneIsFree) {
    std::set<std::string> taken = {"/d/report.pdf", "/d/report (1).pdf"};
    std::vector<std::string> tried;
    // insert reports false for a path already in the set, so the fake tests and claims a path in
    // one step.
    const auto result = claim_download_destination("/d", "report.pdf", [&](const std::string& path) {
        tried.push_back(path);
        return taken.insert(path).second ? ClaimOutcome::Claimed : ClaimOutcome::Taken;
    });
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(*result, "/d/report (2).pdf");
    EXPECT_EQ(tried, (std::vector<std::string>{"/d/report.pdf", "/d/report (1).pdf", "/d/report (2).pdf"}));

    const auto bare = claim_download_destination("", "README", [](const std::string& path) {
        return path == "README" ? ClaimOutcome::Taken : ClaimOutcome::Claimed;
    });
    ASSERT_TRUE(bare.ok());
    EXPECT_EQ(*bare, "README (1)");

    // Failed ends the search after one call, unlike Taken, which moves on to the next number.
    int calls = 0;
    const auto failed = claim_download_destination("/d", "x", [&](const std::string&) {
        ++calls;
        return ClaimOutcome::Failed;
    });
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ(calls, 1);
}

class DownloadFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so the pattern has to be a
        // writable array.
        char pattern[] = "/tmp/vespera-downloads-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
    }
    void TearDown() override {
        const std::string command = "rm -rf '" + root_ + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    static bool exists(const std::string& path) {
        struct stat info{};
        // lstat looks at the entry itself, so a dangling link counts as existing.
        return ::lstat(path.c_str(), &info) == 0;
    }
    std::string root_;
};

TEST_F(DownloadFolderTest, ExclusiveClaimNeverReusesAnExistingEntry) {
    const std::string folder = root_ + "/Downloads";
    ASSERT_TRUE(make_download_folder({folder, true}).ok());
    ASSERT_TRUE(make_download_folder({folder, true}).ok());  // already there
    // A directory and a dangling link occupy numbers 1 and 2. The first claim creates report.pdf,
    // so the second has to pass over that file and both of these, and ends at 3.
    ASSERT_EQ(::mkdir((folder + "/report (1).pdf").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("/nonexistent/target", (folder + "/report (2).pdf").c_str()), 0);

    std::vector<std::string> claimed;
    for (int i = 0; i < 3; ++i) {
        const auto path = claim_download_destination(folder, "report.pdf", claim_file_exclusively);
        ASSERT_TRUE(path.ok()) << path.error().text;
        claimed.push_back(*path);
    }
    EXPECT_EQ(claimed, (std::vector<std::string>{folder + "/report.pdf", folder + "/report (3).pdf",
                                                 folder + "/report (4).pdf"}));
    EXPECT_FALSE(exists("/nonexistent/target"));

    // A missing parent folder is a failure, not a taken name, and make_download_folder doesn't
    // create it.
    EXPECT_EQ(claim_file_exclusively(root_ + "/missing/x"), ClaimOutcome::Failed);
    EXPECT_FALSE(make_download_folder({root_ + "/missing/Downloads", true}).ok());
    EXPECT_TRUE(make_download_folder({root_ + "/not-created", false}).ok());
    EXPECT_FALSE(exists(root_ + "/not-created"));
}

TEST(DownloadNaming, ProcessEnvironmentIsRead) {
    const DownloadEnvironment env = current_download_environment();
    const char* home = std::getenv("HOME");
    EXPECT_EQ(env.homeVariable.has_value(), home != nullptr);
    ASSERT_TRUE(env.currentFolder.has_value());
    EXPECT_EQ(env.currentFolder->front(), '/');
    const passwd* account = ::getpwuid(::getuid());
    ASSERT_EQ(env.accountHome.has_value(), account != nullptr && account->pw_dir != nullptr);
    if (env.accountHome) {
        EXPECT_EQ(*env.accountHome, account->pw_dir);
    }
}

}  // namespace
}  // namespace vespera::shell
