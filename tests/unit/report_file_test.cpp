// The report file: written whole beside its path and renamed over it, or not at all, the new file
// then removed and the failing step's error returned, as commission's --report and the window's
// export both write it; a file planted where the new one might go is never written through, and
// the file replaced keeps its owner and mode.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "commission/io/report_file.h"

namespace {

namespace fs = std::filesystem;

std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A folder of its own for a test, removed again when it ends.
class TestFolder {
public:
    explicit TestFolder(const std::string& name)
        : m_path(fs::temp_directory_path() / ("wrenset-" + name + "-" + std::to_string(::getpid()))) {
        fs::remove_all(m_path);
        fs::create_directories(m_path);
    }
    ~TestFolder() { fs::remove_all(m_path); }
    const fs::path& Path() const { return m_path; }

    // The names in it, sorted.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(m_path)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    fs::path m_path;
};

#ifndef _WIN32
// Root's tests give files to another user: without root they cannot run, and CI must run them.
bool NeedsRoot() {
    if (::geteuid() == 0) {
        return true;
    }
    if (std::getenv("CI") != nullptr) {
        ADD_FAILURE() << "needs root to give files to another user";
    }
    return false;
}

constexpr uid_t kOtherUser = 65534;  // nobody
constexpr gid_t kOtherGroup = 65534;
#endif

TEST(ReportFile, WrittenWholeOverThePathOrNotAtAll) {
    const fs::path folder = fs::temp_directory_path() / ("wrenset-report-test-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    struct Case {
        const char* name;
        const char* path;  // in the folder
        bool existingFile;
        bool existingFolder;
        int error;
    };
    const Case cases[] = {
        {"a new file", "new.csv", false, false, 0},
        {"an old report replaced", "old.csv", true, false, 0},
        {"a folder that is not there", "missing/report.csv", false, false, ENOENT},
        {"a folder in its place", "taken", false, true, EISDIR},
    };
    // Large enough to take more than one write on a pipe-sized buffer, with every byte value.
    std::string text = "hw,ip,mask,gateway,name,protocol,configured,already_configured,verified,reason,detail\r\n";
    while (text.size() < 300 * 1024) {
        text += static_cast<char>(text.size() % 256);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = folder / c.path;
        if (c.existingFile) {
            std::ofstream(path) << "an old report that is longer than nothing";
        }
        if (c.existingFolder) {
            fs::create_directory(path);
        }
        EXPECT_EQ(WriteReportFile(path.string(), text), c.error);
        if (c.error == 0) {
            EXPECT_EQ(Contents(path), text);
        }
        EXPECT_EQ(fs::is_directory(path), c.existingFolder);
    }
    // Nothing is left beside the reports: no new file half written or given up.
    std::size_t entries = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        EXPECT_TRUE(entry.path().filename() == "new.csv" || entry.path().filename() == "old.csv" ||
                    entry.path().filename() == "taken")
            << entry.path();
        ++entries;
    }
    EXPECT_EQ(entries, 3u);
    fs::remove_all(folder);
}

// Whatever waits at the names a writer might guess (the name of this process's old partial file,
// a link to a file of someone else's) stays as it was, and the report is written all the same.
TEST(ReportFile, NeverWritesThroughAFilePlantedBesideIt) {
    TestFolder folder("report-planted");
    const fs::path report = folder.Path() / "report.csv";
    const fs::path victim = folder.Path() / "victim";
    std::ofstream(victim) << "not to be written";
    struct Case {
        const char* name;
        std::string planted;  // beside the report
        bool link;            // a symbolic link to the victim, else a file of its own
    };
    const Case cases[] = {
        {"the old partial name, a file", "report.csv.new-" + std::to_string(::getpid()), false},
#ifndef _WIN32
        // Windows lets only an administrator make a symbolic link.
        {"the old partial name, a link", "report.csv.new-" + std::to_string(::getpid()), true},
        {"a hidden name, a link", ".report.csv.tmp", true},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path planted = folder.Path() / c.planted;
        fs::remove(planted);
        if (c.link) {
            fs::create_symlink(victim, planted);
        } else {
            std::ofstream(planted) << "planted";
        }
        EXPECT_EQ(WriteReportFile(report.string(), "hw,ip\r\n"), 0);
        EXPECT_EQ(Contents(report), "hw,ip\r\n");
        EXPECT_EQ(Contents(victim), "not to be written");
        EXPECT_EQ(fs::is_symlink(planted), c.link);
        if (!c.link) {
            EXPECT_EQ(Contents(planted), "planted");
        }
        fs::remove(planted);
        // Nothing of the write is left beside the report.
        EXPECT_EQ(folder.Names(), (std::vector<std::string>{"report.csv", "victim"}));
    }
}

#ifndef _WIN32
// The report replaced keeps its owner, group and mode: a private report stays private, another
// user's stays theirs; a new one is made as the umask says.
TEST(ReportFile, KeepsTheOwnerAndModeOfTheFileItReplaces) {
    TestFolder folder("report-owner");
    struct Case {
        const char* name;
        bool exists;
        mode_t mode;
        bool otherUser;
        mode_t expectedMode;
    };
    const Case cases[] = {
        {"a new report", false, 0, false, 0644 & ~0022},
        {"a private report of ours", true, 0600, false, 0600},
        {"a report readable by the group", true, 0640, false, 0640},
        {"another user's private report", true, 0600, true, 0600},
        {"another user's report readable by all", true, 0644, true, 0644},
    };
    const mode_t umaskBefore = ::umask(0022);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.otherUser && !NeedsRoot()) {
            continue;
        }
        const fs::path report = folder.Path() / "report.csv";
        fs::remove(report);
        if (c.exists) {
            std::ofstream(report) << "old";
            ASSERT_EQ(::chmod(report.c_str(), c.mode), 0);
            if (c.otherUser) {
                ASSERT_EQ(::chown(report.c_str(), kOtherUser, kOtherGroup), 0);
            }
        }
        ASSERT_EQ(WriteReportFile(report.string(), "new"), 0);
        EXPECT_EQ(Contents(report), "new");
        struct stat status{};
        ASSERT_EQ(::stat(report.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, c.expectedMode);
        EXPECT_EQ(status.st_uid, c.otherUser ? kOtherUser : ::geteuid());
        EXPECT_EQ(status.st_gid, c.otherUser ? kOtherGroup : ::getegid());
    }
    ::umask(umaskBefore);
}

// A user who may replace another user's file (a folder open to all, without the sticky bit)
// but cannot give a new one to its owner leaves it as it was, and is told why.
TEST(ReportFile, LeavesAnotherUsersFileWhenItCannotKeepItTheirs) {
    if (!NeedsRoot()) {
        GTEST_SKIP() << "needs root to give files to another user";
    }
    TestFolder folder("report-not-ours");
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0777), 0);
    const fs::path report = folder.Path() / "report.csv";
    std::ofstream(report) << "root's";
    ASSERT_EQ(::chmod(report.c_str(), 0600), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // As nobody: the write must refuse rather than leave a report of nobody's in root's place.
        const bool refused = ::setgid(kOtherGroup) == 0 && ::setuid(kOtherUser) == 0 &&
                             WriteReportFile(report.string(), "nobody's") == kReportOwnerNotKept;
        ::_exit(refused ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(Contents(report), "root's");
    struct stat after{};
    ASSERT_EQ(::stat(report.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, 0u);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"report.csv"});
    EXPECT_NE(ReportFileErrorText(kReportOwnerNotKept).find("another user"), std::string::npos);
}
#endif

// --report naming the units file, by any name that reaches the same file, would overwrite the
// list it reports on.
TEST(ReportFile, KnowsTheUnitsFileByAnyNameOfIt) {
    TestFolder folder("report-same");
    const fs::path units = folder.Path() / "units.csv";
    std::ofstream(units) << "02:00:00:00:00:01,192.0.2.20\n";
#ifndef _WIN32
    fs::create_symlink(units, folder.Path() / "symlink.csv");
#endif
    fs::create_hard_link(units, folder.Path() / "hardlink.csv");
    std::ofstream(folder.Path() / "copy.csv") << "02:00:00:00:00:01,192.0.2.20\n";
    struct Case {
        std::string report;
        bool same;
    };
    const Case cases[] = {
        {units.string(), true},
        {(folder.Path() / "." / "units.csv").string(), true},
#ifndef _WIN32
        {(folder.Path() / "symlink.csv").string(), true},
#endif
        {(folder.Path() / "hardlink.csv").string(), true},
        {(folder.Path() / "copy.csv").string(), false},
        {(folder.Path() / "new.csv").string(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        EXPECT_EQ(ReportIsUnitsFile(c.report, units.string()), c.same);
    }
}

}  // namespace
