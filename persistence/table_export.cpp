/*
 * Writes tables of number or text cells as CSV or as an xlsx workbook. CSV text is built in memory
 * and handed whole to ReplaceFile. A workbook is built through libxlsxwriter in a temporary file.
 * That file is closed, read back whole and passed to ReplaceFile, so the target only ever holds a
 * finished workbook. Every failure comes back as a text that begins with the path.
 */
#include "table_export.h"

#include "text_file.h"

#include <unistd.h>
#include <xlsxwriter.h>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <limits>

namespace {

namespace fs = std::filesystem;

// Numbers are never quoted: ExportNumberText yields no comma, quote or line end. The text He said
// "hi", becomes "He said ""hi"",".
void AppendCsvField(std::string& out, const ExportCell& cell) {
    if (const double* number = std::get_if<double>(&cell)) {
        out += ExportNumberText(*number);
        return;
    }
    const std::string& text = std::get<std::string>(cell);
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        out += text;
        return;
    }
    out += '"';
    for (char ch : text) {
        if (ch == '"') out += '"';
        out += ch;
    }
    out += '"';
}

// A file in the temporary folder, removed when this ends.
class TemporaryFile {
public:
    // mkstemp fills in the XXXXXX and creates the file. It is closed at once because workbook_new
    // opens it by name. On failure path_ stays empty, which the caller checks.
    TemporaryFile() {
        std::string pattern = (fs::temp_directory_path() / "tarvok-planilha-XXXXXX").string();
        const int fd = ::mkstemp(pattern.data());
        if (fd >= 0) {
            ::close(fd);
            path_ = pattern;
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    // Runs after ReplaceFile has copied the content, and on every early return.
    ~TemporaryFile() {
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Fills one worksheet; returns why it could not.
std::string WriteSheet(lxw_worksheet* sheet, const ExportSheet& data, lxw_format* bold) {
    // Checked before any cell is written, so the casts to lxw_row_t and lxw_col_t below cannot
    // truncate.
    if (data.rows.size() > LXW_ROW_MAX) return "a folha tem linhas demais";
    for (std::size_t r = 0; r < data.rows.size(); ++r) {
        const ExportRow& row = data.rows[r];
        if (row.size() > LXW_COL_MAX) return "a folha tem colunas demais";
        // Only the header row, row 0, is bold.
        lxw_format* format = r == 0 ? bold : nullptr;
        for (std::size_t c = 0; c < row.size(); ++c) {
            const auto at_row = static_cast<lxw_row_t>(r);
            const auto at_column = static_cast<lxw_col_t>(c);
            const double* number = std::get_if<double>(&row[c]);
            // A worksheet number cannot hold inf or nan, so such values are written as their text,
            // "inf" or "nan".
            const lxw_error error =
                number && std::isfinite(*number)
                    ? worksheet_write_number(sheet, at_row, at_column, *number, format)
                    : worksheet_write_string(sheet, at_row, at_column,
                                             number ? ExportNumberText(*number).c_str()
                                                    : std::get<std::string>(row[c]).c_str(),
                                             format);
            // The row and column are counted from 1 in the message.
            if (error != LXW_NO_ERROR)
                return "linha " + std::to_string(r + 1) + ", coluna " + std::to_string(c + 1) +
                       ": " + lxw_strerror(error);
        }
    }
    // Freezing one row and no column keeps the header in view while scrolling.
    if (!data.rows.empty()) worksheet_freeze_panes(sheet, 1, 0);
    return {};
}

}  // namespace

// to_chars with no format or precision gives the shortest text that reads back the same,
// independent of the locale. 32 bytes hold any double.
std::string ExportNumberText(double value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// Every record, the last included, ends in CR LF. An empty row is just CR LF.
std::string CsvText(const std::vector<ExportRow>& rows) {
    std::string out;
    for (const ExportRow& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (c > 0) out += ',';
            AppendCsvField(out, row[c]);
        }
        out += "\r\n";
    }
    return out;
}

Fault WriteCsvFile(const fs::path& path, const std::vector<ExportRow>& rows) {
    try {
        // Catches exceptions, such as a failed allocation while CsvText builds the text, and turns
        // them into a Fault.
        return ReplaceFile(path, CsvText(rows));
    } catch (const std::exception& e) {
        return path.string() + ": não foi possível gravar: " + e.what();
    }
}

Fault WriteXlsxFile(const fs::path& path, const std::vector<ExportSheet>& sheets) {
    const std::string head = path.string() + ": não foi possível gravar a planilha: ";
    try {
        // The workbook is made whole beside, then put in the file's place in one step.
        TemporaryFile made;
        if (made.path().empty()) return head + "não há onde montá-la na pasta temporária";
        // A null workbook is reported as lack of memory.
        lxw_workbook* book = workbook_new(made.path().c_str());
        if (!book) return head + "falta memória";
        lxw_format* bold = workbook_add_format(book);
        format_set_bold(bold);
        std::string problem;
        for (const ExportSheet& data : sheets) {
            // The name is validated before the sheet is added, so the message can give
            // libxlsxwriter's reason.
            const lxw_error name_error = workbook_validate_sheet_name(book, data.name.c_str());
            if (name_error != LXW_NO_ERROR) {
                problem = "a folha \"" + data.name + "\" tem um nome que a planilha não aceita (" +
                          lxw_strerror(name_error) + ")";
                break;
            }
            lxw_worksheet* sheet = workbook_add_worksheet(book, data.name.c_str());
            if (!sheet) {
                problem = "a folha \"" + data.name + "\" não pôde ser criada";
                break;
            }
            if (std::string why = WriteSheet(sheet, data, bold); !why.empty()) {
                problem = "a folha \"" + data.name + "\", " + why;
                break;
            }
        }
        // The workbook is closed even after a problem, to free it. Its error is reported only when
        // nothing failed before it.
        const lxw_error closed = workbook_close(book);
        if (!problem.empty()) return head + problem;
        if (closed != LXW_NO_ERROR) return head + lxw_strerror(closed);

        std::ifstream in(made.path(), std::ios::binary);
        const std::string content{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
        // A failed open leaves failbit without eofbit, which this reports.
        if (!in.good() && !in.eof()) return head + "não foi possível lê-la de volta";
        return ReplaceFile(path, content);
    } catch (const std::exception& e) {
        return head + e.what();
    }
}
