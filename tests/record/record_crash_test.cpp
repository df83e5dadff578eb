// The crash table: a run writing its record is killed (SIGKILL) at each step of a sync and at
// random instants, and the record it leaves reopens with every row it told; and copies of the
// file taken while it writes read back to a prefix of what was told by then, as a power cut would
// leave a file system.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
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

}  // namespace
