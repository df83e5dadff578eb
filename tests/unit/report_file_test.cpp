// The report file: written whole beside its path and renamed over it, or not at all, the new file
// then removed and the failing step's error returned, as commission's --report and the window's
// export both write it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "commission/report_file.h"

namespace {

namespace fs = std::filesystem;

std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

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

}  // namespace
