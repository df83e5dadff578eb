// A units file read from its path a slice at a time, as commission's SIGHUP and the window read
// it: taken only when the file read whole and unchanged, since half of an old list and half of a
// new one would drop units that are still listed; a FIFO or a device is refused, not waited on.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "commission/io/units_file_input.h"

namespace {

namespace fs = std::filesystem;

// Three units, then comments enough for several slices.
std::string ListText() {
    std::string text = "hw,ip,mask,gateway\n02:00:00:00:00:01,192.0.2.21,255.255.255.0,192.0.2.1\n"
                       "02:00:00:00:00:02,192.0.2.22,255.255.255.0,192.0.2.1\n"
                       "02:00:00:00:00:03,192.0.2.23,255.255.255.0,192.0.2.1\n";
    while (text.size() < 4 * kUnitsSlice) {
        text += "# a comment that takes room, as a long list's notes do\n";
    }
    return text;
}

// The file's last change set a second on, as a writer's would be.
void MoveTimeOn(const fs::path& path) {
    struct stat status{};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    const timespec times[2] = {status.st_atim, {status.st_mtim.tv_sec + 1, status.st_mtim.tv_nsec}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(UnitsFileInput, TakesAFileOnlyWhenItReadWholeAndUnchanged) {
    const fs::path folder = fs::temp_directory_path() / ("wrenset-units-input-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path path = folder / "units.csv";
    const std::string text = ListText();
    struct Case {
        const char* name;
        std::function<void()> meanwhile;  // done after the first slice
        bool changed;
    };
    const Case cases[] = {
        {"left alone", [] {}, false},
        {"rewritten in place, the same size",
         [&] {
             std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
             file << "hw,ip,mask,gateway\n02:00:00:00:00:09";
             file.close();
             MoveTimeOn(path);
         },
         true},
        {"a unit added at its end",
         [&] { std::ofstream(path, std::ios::app) << "02:00:00:00:00:04,192.0.2.24,255.255.255.0,192.0.2.1\n"; },
         true},
        {"cut short", [&] { fs::resize_file(path, 100); }, true},
        {"a copy renamed over it",
         [&] {
             std::ofstream(folder / "new.csv", std::ios::binary) << text;
             fs::rename(folder / "new.csv", path);
         },
         true},
        {"only its time changed", [&] { MoveTimeOn(path); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        UnitsFileInput input(path.string(), {}, StandardInputName::kDash);
        ASSERT_TRUE(input.Open());
        ASSERT_TRUE(input.ReadSlice());
        c.meanwhile();
        while (input.ReadSlice()) {
        }
        const UnitsRead read = input.Finish();
        EXPECT_EQ(read.changed, c.changed);
        if (c.changed) {
            EXPECT_EQ(read.cannotRead, "it changed while it was read");
            EXPECT_TRUE(read.units.empty());
            EXPECT_TRUE(read.faults.empty());
        } else {
            EXPECT_EQ(read.cannotRead, "");
            EXPECT_EQ(read.units.size(), 3u);
            EXPECT_TRUE(read.faults.empty());
        }
    }
    fs::remove_all(folder);
}

// What is not a regular file is refused when it is opened, before anything waits on it; the
// window's "-" is a file of that name.
TEST(UnitsFileInput, RefusesWhatIsNoFile) {
    const fs::path folder = fs::temp_directory_path() / ("wrenset-units-refused-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    struct Case {
        std::string path;
        StandardInputName dash;
        const char* why;
    };
    const Case cases[] = {
        {(folder / "fifo").string(), StandardInputName::kDash, "a FIFO, not a regular file"},
        {"/dev/zero", StandardInputName::kDash, "a device, not a regular file"},
        {folder.string(), StandardInputName::kDash, "Is a directory"},
        {(folder / "gone").string(), StandardInputName::kDash, "No such file or directory"},
        {"-", StandardInputName::kNone, "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const UnitsRead read = ReadUnitsPath(c.path, {}, c.dash);
        EXPECT_EQ(read.cannotRead, c.why);
        EXPECT_FALSE(read.changed);
        EXPECT_TRUE(read.units.empty());
    }
    fs::remove_all(folder);
}

}  // namespace
