// The store on a real file: what Sync makes durable and hands back, the torn line cut off at
// open, the bound on the file's rows, and a file that is not a record left alone.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "commission/io/record_store.h"
#include "record_rows.h"
#include "record_test_folder.h"

namespace {

std::string Header() { return std::string(kRecordHeader) + "\n"; }

// Opens, or makes, the record at path and moves the store out of the RecordOpen; a failed open or
// any faulty line fails the test.
RecordStore OpenStore(const std::string& path) {
    RecordOpen opened = RecordStore::Open(path);
    EXPECT_EQ(opened.error, 0);
    EXPECT_TRUE(opened.faults.empty());
    return std::move(*opened.store);
}

// A missing file is made at Open holding only the header, and the set starts empty.
TEST(RecordStore, AMissingRecordIsMadeWithItsHeader) {
    RecordTestFolder folder;
    const std::string path = folder.File("record.csv");
    RecordStore store = OpenStore(path);
    EXPECT_EQ(FileText(path), Header());
    EXPECT_EQ(store.Rows().Size(), 0u);
}

TEST(RecordStore, SyncHandsBackExactlyTheRowsItMadeDurableAndOnlyOnce) {
    RecordTestFolder folder;
    const std::string path = folder.File("record.csv");
    RecordStore store = OpenStore(path);
    store.Append(CrashRow(0, 8));
    store.Append(CrashRow(1, 8));
    // Appended but not synced: in the set, not in the file.
    EXPECT_EQ(store.Rows().Size(), 2u);
    EXPECT_EQ(FileText(path), Header());
    // Sync writes the appended rows and hands back those it made durable, in append order. A
    // second Sync with nothing appended hands back none.
    RecordStore::Synced synced = store.Sync();
    ASSERT_EQ(synced.error, 0);
    ASSERT_EQ(synced.durable.size(), 2u);
    EXPECT_TRUE(synced.durable[1] == CrashRow(1, 8));
    EXPECT_EQ(FileText(path), Header() + RecordLine(CrashRow(0, 8)) + RecordLine(CrashRow(1, 8)));
    EXPECT_TRUE(store.Sync().durable.empty());
}

TEST(RecordStore, ReopenedItHoldsTheLatestRowOfEachKey) {
    RecordTestFolder folder;
    const std::string path = folder.File("record.csv");
    {
        RecordStore store = OpenStore(path);
        // Ten rows over four units, each synced alone. The latest rows of units 0 to 3 are rows 8,
        // 9, 6 and 7, so the reopened set holds four rows and MissingTold with 9 finds them.
        for (long number = 0; number < 10; ++number) {
            store.Append(CrashRow(number, 4));
            ASSERT_EQ(store.Sync().error, 0);
        }
    }
    RecordStore again = OpenStore(path);
    EXPECT_EQ(MissingTold(again.Rows(), 9, 4), "");
    EXPECT_EQ(again.Rows().Size(), 4u);
}

TEST(RecordStore, TheFileNeverHoldsMoreThanTwiceTheRowsOfTheSet) {
    RecordTestFolder folder;
    const std::string path = folder.File("record.csv");
    RecordStore store = OpenStore(path);
    ::chmod(path.c_str(), 0640);
    bool compacted = false;
    // With five units the set never holds more than five rows, so the file is held to ten. A
    // compaction shows as FileRows falling across a Sync, and the count the store keeps must match
    // the file read anew.
    for (long number = 0; number < 100; ++number) {
        store.Append(CrashRow(number, 5));
        const std::size_t before = store.FileRows();
        ASSERT_EQ(store.Sync().error, 0);
        compacted = compacted || store.FileRows() < before;
        EXPECT_LE(store.FileRows(), 2 * store.Rows().Size());
        EXPECT_EQ(ReadRecordText(FileText(path)).fileRows, store.FileRows());
    }
    EXPECT_TRUE(compacted);
    EXPECT_EQ(MissingTold(ReadRecordText(FileText(path)).rows, 99, 5), "");
    // The compacted file took the old one's mode, and left nothing beside it.
    struct stat status{};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_FALSE(std::filesystem::exists(path + ".new"));
}

TEST(RecordStore, OpenCompactsAFileOverTheBoundAndCutsOffATornLine) {
    const std::string row = RecordLine(CrashRow(0, 4));
    const std::string other = RecordLine(CrashRow(1, 4));
    // Three copies of one key exceed twice the set's one row and are compacted to one, while two
    // copies are within the bound and stay. A torn last line is cut off, and a torn or empty file
    // gets the header.
    const struct {
        std::string text;
        std::string after;  // the file after Open
    } cases[] = {
        {Header() + row + other.substr(0, 9), Header() + row},
        {Header() + row + row + row, Header() + row},
        {Header() + row + row, Header() + row + row},
        {Header().substr(0, 7), Header()},
        {"", Header()},
    };
    for (const auto& c : cases) {
        RecordTestFolder folder;
        const std::string path = folder.File("record.csv");
        WriteText(path, c.text);
        {
            RecordStore store = OpenStore(path);
            EXPECT_EQ(FileText(path), c.after) << c.text;
            // The appended row must start its own line rather than join a cut tail, so the read
            // below has no fault and finds it.
            store.Append(CrashRow(1, 4));
            ASSERT_EQ(store.Sync().error, 0);
        }
        // The row after it stands on its own line.
        const RecordRead read = ReadRecordText(FileText(path));
        EXPECT_TRUE(read.faults.empty()) << c.text;
        EXPECT_NE(read.rows.Find(CrashRow(1, 4).key), nullptr) << c.text;
    }
}

TEST(RecordStore, TellsAFaultyLineAndKeepsTheRowsAroundIt) {
    RecordTestFolder folder;
    const std::string path = folder.File("record.csv");
    WriteText(path, Header() + RecordLine(CrashRow(0, 4)) + "hw:zz,,,,,,\n" + RecordLine(CrashRow(1, 4)));
    RecordOpen opened = RecordStore::Open(path);
    ASSERT_EQ(opened.error, 0);
    ASSERT_EQ(opened.faults.size(), 1u);
    EXPECT_EQ(opened.faults[0].line, 3);
    EXPECT_EQ(opened.faults[0].fault, RecordFault::kKey);
    EXPECT_EQ(opened.store->Rows().Size(), 2u);
}

TEST(RecordStore, LeavesAFileThatIsNoRecordAsItIs) {
    for (const std::string& text : {std::string("hardware address,address\n02:00:5E:10:00:01,192.0.2.20\n"),
                                   std::string("#!/bin/sh")}) {
        RecordTestFolder folder;
        const std::string path = folder.File("record.csv");
        WriteText(path, text);
        const RecordOpen opened = RecordStore::Open(path);
        // A file without the header is refused with kRecordNotRecord and no store, and its text is
        // left unchanged.
        EXPECT_EQ(opened.error, kRecordNotRecord);
        EXPECT_FALSE(opened.store.has_value());
        EXPECT_EQ(FileText(path), text);
    }
}

TEST(RecordStore, AFolderThatCannotBeWrittenIsAnError) {
    RecordTestFolder folder;
    // A path in a folder that does not exist fails Open with ENOENT and no store.
    const RecordOpen opened = RecordStore::Open(folder.File("no-such-folder/record.csv"));
    EXPECT_EQ(opened.error, ENOENT);
    EXPECT_FALSE(opened.store.has_value());
}

}  // namespace
