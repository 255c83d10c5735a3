#pragma once

#include "game_ports.h"

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

// One cell of an exported table: a number, or a UTF-8 text.
using ExportCell = std::variant<double, std::string>;
using ExportRow = std::vector<ExportCell>;

// A named table of rows, its first row the header.
struct ExportSheet {
    std::string name;  // 1 to 31 characters, none of []:*?/\, not starting or ending with '
    std::vector<ExportRow> rows;
};

// A number as exports write it: the shortest text that reads back as the same double, with '.'
// as the decimal point whatever the locale ("0.1", "-12.5", "5", "1e+21", "inf", "nan").
std::string ExportNumberText(double value);

// RFC 4180 text: fields separated by commas, every record ended by CR LF. A field holding a
// comma, a double quote, CR or LF is put between double quotes, its quotes doubled; any other
// is written as it is, blanks included. Numbers are written as ExportNumberText.
std::string CsvText(const std::vector<ExportRow>& rows);

// Writes CsvText(rows) as the file's whole content, UTF-8 without a byte-order mark, replacing
// the file atomically (ReplaceFile).
Fault WriteCsvFile(const std::filesystem::path& path, const std::vector<ExportRow>& rows);

// Writes an Excel workbook (.xlsx) with one worksheet per sheet, in order: numbers as numbers,
// texts as texts (a number that is not finite as its text), and each sheet's first row bold and
// frozen in place. Replaces the file atomically; on a failure (a sheet name the format does not
// take, a text over 32767 characters, more than 1048576 rows or 16384 columns, ...) the file is
// left as it was.
Fault WriteXlsxFile(const std::filesystem::path& path, const std::vector<ExportSheet>& sheets);
