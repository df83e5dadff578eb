// The crash table: a run writing its record is killed (SIGKILL) at each step of a sync and at
// random instants, and the record it leaves reopens with every row it told; and copies of the
// file taken while it writes read back to a prefix of what was told by then, as a power cut would
// leave a file system. And a trace of the driver's system calls shows that no "told" line is
// written while a row written before it is not yet synced.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "commission/io/record_store.h"
#include "record_rows.h"
#include "record_test_folder.h"

namespace {

// The driver, started on a pipe that carries its lines; killed and reaped by its owner.
class CrashDriver {
public:
    CrashDriver(const std::string& record, long rows, long units, long group, const char* crashAt) {
        int lines[2];
        if (::pipe(lines) != 0) {
            return;
        }
        const std::string counts[] = {std::to_string(rows), std::to_string(units), std::to_string(group)};
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(lines[1], STDOUT_FILENO);
            ::close(lines[0]);
            ::close(lines[1]);
            if (crashAt != nullptr) {
                ::setenv("RECORD_CRASH_AT", crashAt, 1);
            }
            ::execl(WRENSET_RECORD_CRASH_DRIVER, WRENSET_RECORD_CRASH_DRIVER, record.c_str(), counts[0].c_str(),
                    counts[1].c_str(), counts[2].c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(lines[1]);
        m_lines = lines[0];
    }
    ~CrashDriver() {
        Kill();
        if (m_lines >= 0) {
            ::close(m_lines);
        }
    }
    CrashDriver(const CrashDriver&) = delete;
    CrashDriver& operator=(const CrashDriver&) = delete;

    bool Started() const { return m_pid > 0 && m_lines >= 0; }

    // The next line, without its "\n"; empty at the end of its output.
    std::string NextLine() {
        for (;;) {
            const std::size_t end = m_buffer.find('\n');
            if (end != std::string::npos) {
                std::string line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                ToldFrom(line);
                return line;
            }
            char chunk[256];
            const ssize_t got = ::read(m_lines, chunk, sizeof chunk);
            if (got <= 0) {
                return {};
            }
            m_buffer.append(chunk, static_cast<std::size_t>(got));
        }
    }

    // SIGKILL, then every line it had written; the exit status.
    int Kill() {
        if (m_pid <= 0) {
            return m_status;
        }
        ::kill(m_pid, SIGKILL);
        while (!NextLine().empty()) {
        }
        ::waitpid(m_pid, &m_status, 0);
        m_pid = -1;
        return m_status;
    }

    // The last row it told, -1 for none.
    long Told() const { return m_told; }

private:
    void ToldFrom(const std::string& line) {
        if (line.rfind("told ", 0) == 0) {
            m_told = std::stol(line.substr(5));
        }
    }

    pid_t m_pid = -1;
    int m_lines = -1;
    int m_status = 0;
    std::string m_buffer;
    long m_told = -1;
};

constexpr long kUnits = 16;

void ExpectToldRowsBack(const std::string& path, long told) {
    RecordOpen opened = RecordStore::Open(path);
    ASSERT_EQ(opened.error, 0);
    EXPECT_TRUE(opened.faults.empty());
    EXPECT_EQ(MissingTold(opened.store->Rows(), told, kUnits), "");
}

TEST(RecordCrash, EveryToldRowSurvivesAKillAtEachStepOfASync) {
    for (const char* step : {"appended", "append-written", "append-synced", "compaction-written",
                             "compaction-synced", "compaction-renamed"}) {
        RecordTestFolder folder;
        const std::string path = folder.File("record.csv");
        CrashDriver driver(path, 1000, kUnits, 3, step);
        ASSERT_TRUE(driver.Started());
        std::string line;
        do {
            line = driver.NextLine();
        } while (!line.empty() && line.rfind("at ", 0) != 0);
        ASSERT_EQ(line, std::string("at ") + step);
        driver.Kill();
        ASSERT_GE(driver.Told(), 0) << step;
        ExpectToldRowsBack(path, driver.Told());
    }
}

TEST(RecordCrash, EveryToldRowSurvivesAKillAtARandomInstant) {
    std::mt19937 random(std::random_device{}());
    for (int run = 0; run < 20; ++run) {
        RecordTestFolder folder;
        const std::string path = folder.File("record.csv");
        {
            CrashDriver driver(path, 100000, kUnits, 1 + static_cast<long>(random() % 5), nullptr);
            ASSERT_TRUE(driver.Started());
            ASSERT_FALSE(driver.NextLine().empty());
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
            driver.Kill();
            ExpectToldRowsBack(path, driver.Told());
        }
        // The record killed once takes the next run's rows after its own, as a restarted service's.
        CrashDriver again(path, 50, kUnits, 4, nullptr);
        while (!again.NextLine().empty()) {
        }
        ExpectToldRowsBack(path, 49);
    }
}

TEST(RecordCrash, ACopyTakenMidWriteReadsBackEveryRowToldBeforeIt) {
    RecordTestFolder folder;
    const std::string path = folder.File("record.csv");
    CrashDriver driver(path, 20000, kUnits, 2, nullptr);
    ASSERT_TRUE(driver.Started());
    std::mt19937 random(std::random_device{}());
    for (int copy = 0; copy < 60; ++copy) {
        std::string line = driver.NextLine();
        for (long skip = static_cast<long>(random() % 10); skip > 0 && !line.empty(); --skip) {
            line = driver.NextLine();
        }
        if (line.empty()) {
            break;
        }
        const long toldBefore = driver.Told();
        const RecordRead read = ReadRecordText(FileText(path));
        ASSERT_FALSE(read.NotRecord());
        ASSERT_TRUE(read.faults.empty());
        ASSERT_EQ(MissingTold(read.rows, toldBefore, kUnits), "") << "copy " << copy;
    }
    driver.Kill();
}

// Reads strace's lines in order: a write to the record (any descriptor but 1 and 2) or a rename
// leaves something unsynced until an fdatasync or fsync returns; a "told" line written then is
// a row told before it was durable. The told lines seen, or -1 at the first told too early.
long ToldWhenSynced(const std::string& trace) {
    std::istringstream lines(trace);
    std::string line;
    bool unsynced = false;
    long told = 0;
    while (std::getline(lines, line)) {
        const std::size_t call = line.find_first_not_of("0123456789 ");
        line.erase(0, call);
        const std::size_t result = line.rfind("= ");
        const bool succeeded = result != std::string::npos && line.compare(result, 3, "= -") != 0;
        if (line.rfind("write(1, \"told ", 0) == 0) {
            if (unsynced) {
                return -1;
            }
            ++told;
        } else if (line.rfind("write(", 0) == 0 && line.rfind("write(2,", 0) != 0) {
            unsynced = true;
        } else if (line.rfind("rename(", 0) == 0 && succeeded) {
            unsynced = true;
        } else if ((line.rfind("fdatasync(", 0) == 0 || line.rfind("fsync(", 0) == 0) && succeeded) {
            unsynced = false;
        }
    }
    return told;
}

TEST(RecordCrash, EachToldLineIsWrittenOnlyAfterItsRowsSyncReturned) {
    if (std::system("command -v strace > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "no strace";
    }
    RecordTestFolder folder;
    const std::string path = folder.File("record.csv");
    const std::string trace = folder.File("trace");
    // The leak checker cannot run under ptrace: in a sanitized build it would fail the traced driver.
    const std::string command = "ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" strace -f -qq -s 16 -e trace=write,fdatasync,fsync,rename -o '" + trace + "' '" +
                                WRENSET_RECORD_CRASH_DRIVER + "' '" + path + "' 300 " + std::to_string(kUnits) +
                                " 3 > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // Every group of three told, after its sync: compactions and appends alike.
    EXPECT_EQ(ToldWhenSynced(FileText(trace)), 100) << FileText(trace).substr(0, 2000);
}

}  // namespace
