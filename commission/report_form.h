// The forms a run's report is written in: CSV as the units file was written, so that the user's
// spreadsheet opens it as columns (its separator, and a byte-order mark where the file had one),
// or a form chosen by name (--report-format); or the summary's JSON object.
#pragma once

#include <optional>
#include <string_view>

#include "commission/text_form.h"

// A report's CSV: always UTF-8, with this separator and, if asked, UTF-8's byte-order mark first.
struct CsvForm {
    char separator = ',';
    bool byteOrderMark = false;
};

enum class ReportKind { kCsv, kJson };

struct ReportForm {
    ReportKind kind = ReportKind::kCsv;
    CsvForm csv;  // for kCsv
};

// The report for a units file read in `units`: its separator, and a byte-order mark where it had
// one. A UTF-16 file gets UTF-8 with a byte-order mark, which a spreadsheet reads as Unicode as it
// read the file, and which a program reads more readily than UTF-16.
ReportForm ReportFormOf(const TextForm& units);

// --report-format's words: "csv" (',' and no byte-order mark: what a program expects),
// "csv-semicolon" (';' with a byte-order mark: what a spreadsheet in a locale whose decimal mark
// is a comma opens as columns and as UTF-8) and "json"; nothing for another word.
std::optional<ReportForm> ReportFormNamed(std::string_view name);
