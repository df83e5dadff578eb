/*
 * Derives the report's form from how the units file was read, or from a --report-format word; an
 * unknown word yields no form.
 */
#include "commission/report_form.h"

ReportForm ReportFormOf(const TextForm& units) {
    ReportForm form;
    form.csv.separator = units.separator;
    form.csv.byteOrderMark = units.byteOrderMark || units.encoding != TextEncoding::kUtf8;
    return form;
}

std::optional<ReportForm> ReportFormNamed(std::string_view name) {
    if (name == "csv") {
        // The defaults: CSV, ',' and no byte-order mark.
        return ReportForm{};
    }
    if (name == "csv-semicolon") {
        return ReportForm{ReportKind::kCsv, CsvForm{';', true}};
    }
    if (name == "json") {
        return ReportForm{ReportKind::kJson, CsvForm{}};
    }
    return std::nullopt;
}
