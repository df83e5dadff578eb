// The record's reader over any bytes. Checked: it ends what it keeps at a whole line, and the
// lines it drops are the faulty ones (each told once, in rising order) or the torn last one;
// a text that is no record keeps nothing; the rows kept write back as a record that reads back
// as those rows, with no fault, every line a row; and each row's line reads back as the row.
#include <string>
#include <string_view>

#include "commission/record_file.h"
#include "fuzz_check.h"
#include "fuzz_target.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const RecordRead read = ReadRecordText(text);
    FUZZ_CHECK(read.whole <= text.size());
    FUZZ_CHECK(read.whole == 0 || text[read.whole - 1] == '\n');
    FUZZ_CHECK(text.find('\n', read.whole) == std::string_view::npos || read.NotRecord());
    if (read.NotRecord()) {
        FUZZ_CHECK(read.faults.size() == 1 && read.faults[0].line == 1);
        FUZZ_CHECK(read.rows.Size() == 0 && read.whole == 0);
        return 0;
    }
    int line = 1;
    for (const RecordLineFault& fault : read.faults) {
        FUZZ_CHECK(fault.line > line && fault.fault != RecordFault::kNone && fault.fault != RecordFault::kNotRecord);
        line = fault.line;
    }
    FUZZ_CHECK(read.rows.Size() + read.faults.size() <= read.fileRows);

    for (const RecordRow& row : read.rows.Rows()) {
        const std::string rowLine = RecordLine(row);
        FUZZ_CHECK(!rowLine.empty() && rowLine.back() == '\n');
        RecordRow again;
        FUZZ_CHECK(ReadRecordLine(std::string_view(rowLine).substr(0, rowLine.size() - 1), again) == RecordFault::kNone);
        FUZZ_CHECK(again == row);
        FUZZ_CHECK(read.rows.Find(row.key) == &row);
    }
    const std::string compacted = read.rows.Text();
    const RecordRead back = ReadRecordText(compacted);
    FUZZ_CHECK(back.faults.empty());
    FUZZ_CHECK(back.whole == compacted.size());
    FUZZ_CHECK(back.fileRows == read.rows.Size());
    FUZZ_CHECK(back.rows.Rows() == read.rows.Rows());
    FUZZ_CHECK(back.rows.Text() == compacted);
    return 0;
}
