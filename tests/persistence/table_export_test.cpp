/*
 * Tests the table export: how CsvText quotes fields and prints numbers, that WriteCsvFile stores
 * exactly that text, and what WriteXlsxFile puts into a workbook or refuses to make. The fixture
 * gives each test a scratch folder. It reads single zip members by piping the unzip tool's output,
 * so the workbook checks look at the stored XML parts themselves. Checks search those parts for
 * substrings rather than comparing whole documents, so attribute order elsewhere in a part does
 * not matter.
 */
#include "table_export.h"

#include "file_bytes.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <array>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

namespace {

namespace fs = std::filesystem;

class TableExportTest : public ::testing::Test {
protected:
    // One member of the zip at path, as `unzip -p` prints it.
    std::string Member(const fs::path& path, const char* member) {
        // popen runs the command through the shell, so the path is single-quoted to stay one
        // argument.
        const std::string command = "unzip -p '" + path.string() + "' " + member;
        FILE* pipe = ::popen(command.c_str(), "r");
        // If the pipe cannot be started an empty string comes back, and every find made on it
        // afterwards fails.
        if (!pipe) return {};
        std::string out;
        char buf[4096];
        // Appends only the n bytes each fread delivered and stops at 0, so binary bytes and a
        // short final block are kept.
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
        // pclose gives unzip's exit status; a missing member or broken zip fails the test here,
        // while whatever output arrived is still returned.
        EXPECT_EQ(::pclose(pipe), 0) << command;
        return out;
    }

    // dir is initialised from scratch, so scratch must stay declared first: members are built in
    // declaration order.
    TemporaryFolder scratch{"tarvok-export"};
    const fs::path dir = scratch.path();
};

TEST(CsvTextTest, FieldsAreQuotedOnlyWhenTheyMustBe) {
    struct Case {
        ExportCell cell;
        const char* field;
    };
    // A field is quoted only for a comma, a double quote, CR or LF, and each inner quote is
    // doubled, so a lone quote becomes four quotes. Semicolons and edge blanks stay bare. Numbers
    // take the shortest form that reads back: 5.0 gives 5, 2/3 gives sixteen digits, -0 keeps its
    // sign, 1e21 switches to an exponent.
    const Case cases[] = {
        {std::string("operador1"), "operador1"},
        {std::string(""), ""},
        {std::string(" blanks kept "), " blanks kept "},
        {std::string("crise aérea, ação"), "\"crise aérea, ação\""},
        {std::string("diz \"não\""), "\"diz \"\"não\"\"\""},
        {std::string("\""), "\"\"\"\""},
        {std::string("linha\r\noutra"), "\"linha\r\noutra\""},
        {std::string("só LF\n"), "\"só LF\n\""},
        {std::string("só CR\r"), "\"só CR\r\""},
        {std::string("ponto;e vírgula"), "ponto;e vírgula"},
        {0.1, "0.1"},
        {-12.5, "-12.5"},
        {5.0, "5"},
        {-0.0, "-0"},
        {1234567.25, "1234567.25"},
        {1e21, "1e+21"},
        {2.0 / 3.0, "0.6666666666666666"},
        {std::numeric_limits<double>::infinity(), "inf"},
    };
    for (const Case& c : cases) {
        // Each case is a one-cell row, so the whole text is the field followed by the CRLF that
        // ends every record.
        const std::string text = CsvText({{c.cell}});
        EXPECT_EQ(text, std::string(c.field) + "\r\n");
    }
}

TEST(CsvTextTest, RecordsEndInCrLfAndNumbersKeepThePointUnderACommaLocale) {
    // The locale name is copied into a string because the pointer setlocale returns may be
    // overwritten by the next call.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    // This fails rather than skips when the locale is missing, so the point-under-comma-locale
    // rule is always exercised.
    ASSERT_NE(std::setlocale(LC_ALL, "pt_BR.UTF-8"), nullptr)
        << "the pt_BR.UTF-8 locale is missing: run scripts/install-deps.sh";
    // Under this locale the decimal separator is a comma, yet 1234.5 must keep its point. An empty
    // row becomes a bare CRLF, and an empty text cell leaves nothing after its comma.
    const std::string text = CsvText({{std::string("rodada"), std::string("demanda, total")},
                                      {1.0, 1234.5},
                                      {},
                                      {2.0, std::string("")}});
    // Restored before the expectations so that a failing check cannot leave the whole test process
    // in the other locale.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(text, "rodada,\"demanda, total\"\r\n1,1234.5\r\n\r\n2,\r\n");
    // No rows at all give empty text, not a lone line end.
    EXPECT_EQ(CsvText({}), "");
}

TEST_F(TableExportTest, ACsvFileHoldsExactlyTheText) {
    const std::vector<ExportRow> rows = {{std::string("a,b"), 1.5}, {std::string("ç"), -2.0}};
    // The Fault is empty on success, hence ASSERT_FALSE.
    ASSERT_FALSE(WriteCsvFile(dir / "partida.csv", rows));
    EXPECT_EQ(ReadBytes(dir / "partida.csv"), CsvText(rows));
}

TEST_F(TableExportTest, AWorkbookKeepsNumbersAsNumbersUnderABoldFrozenHeader) {
    const fs::path path = dir / "partida.xlsx";
    const std::vector<ExportSheet> sheets = {
        {"rodadas",
         {{std::string("rodada"), std::string("operador"), std::string("$total")},
          {1.0, 1.0, 1234.5},
          {1.0, 2.0, -0.25},
          {2.0, std::string("ação, \"crise\""), std::numeric_limits<double>::quiet_NaN()}}},
        {"parâmetros", {{std::string("taxa")}, {1.5}}},
    };
    ASSERT_FALSE(WriteXlsxFile(path, sheets));
    // Every zip begins with the local file header signature PK 03 04; the length 4 is passed
    // because the literal holds control bytes.
    EXPECT_EQ(ReadBytes(path).substr(0, 4), std::string("PK\x03\x04", 4));

    const std::string first = Member(path, "xl/worksheets/sheet1.xml");
    // The first sheet's pane is frozen below row 1, which keeps the header in view.
    EXPECT_NE(first.find("state=\"frozen\""), std::string::npos) << first;
    EXPECT_NE(first.find("ySplit=\"1\""), std::string::npos) << first;
    // Numbers are stored as plain values with no type attribute, so a spreadsheet treats them as
    // numbers.
    EXPECT_NE(first.find("<c r=\"C2\"><v>1234.5</v></c>"), std::string::npos) << first;
    EXPECT_NE(first.find("<c r=\"C3\"><v>-0.25</v></c>"), std::string::npos) << first;
    // The header cells carry the bold style; texts are shared strings.
    EXPECT_NE(first.find("<c r=\"A1\" s=\"1\" t=\"s\">"), std::string::npos) << first;
    EXPECT_NE(first.find("<c r=\"B4\" t=\"s\">"), std::string::npos) << first;
    // NaN is not written as a number; it becomes a shared string whose text is nan.
    EXPECT_NE(first.find("<c r=\"C4\" t=\"s\">"), std::string::npos) << "NaN as a text: " << first;
    EXPECT_NE(Member(path, "xl/styles.xml").find("<b/>"), std::string::npos);
    const std::string strings = Member(path, "xl/sharedStrings.xml");
    // The quotes inside the text stay unescaped, since XML element text allows them.
    EXPECT_NE(strings.find("<t>ação, \"crise\"</t>"), std::string::npos) << strings;
    EXPECT_NE(strings.find(">nan<"), std::string::npos) << strings;
    const std::string book = Member(path, "xl/workbook.xml");
    EXPECT_NE(book.find("name=\"rodadas\""), std::string::npos) << book;
    // A sheet name with non-ASCII letters is kept as given.
    EXPECT_NE(book.find("name=\"parâmetros\""), std::string::npos) << book;
}

TEST_F(TableExportTest, AWorkbookThatCannotBeMadeLeavesTheFileAsItWas) {
    const fs::path path = dir / "partida.xlsx";
    // The earlier content must survive every refused workbook byte for byte.
    std::ofstream(path, std::ios::binary) << "anterior";
    // Texts this long and the 32-character sheet name below are just long enough to be refused.
    const std::string too_long(32768, 'x');
    struct Case {
        const char* what;
        std::vector<ExportSheet> sheets;
        const char* reason;
    };
    const Case cases[] = {
        {"a name with a slash", {{"a/b", {{1.0}}}}, "a/b"},
        {"a name used twice", {{"log", {}}, {"log", {}}}, "\"log\""},
        {"a name too long", {{std::string(32, 'n'), {}}}, "nome"},
        {"a text too long", {{"log", {{std::string("linha")}, {too_long}}}}, "linha 2, coluna 1"},
    };
    for (const Case& c : cases) {
        const Fault fault = WriteXlsxFile(path, c.sheets);
        ASSERT_TRUE(fault) << c.what;
        // rfind from position 0 returning 0 means the fault begins with the path followed by the
        // fixed prefix.
        EXPECT_EQ(fault->rfind(path.string() + ": não foi possível gravar a planilha", 0), 0u)
            << *fault;
        EXPECT_NE(fault->find(c.reason), std::string::npos) << *fault;
        EXPECT_EQ(ReadBytes(path), "anterior") << c.what;
    }
}

}  // namespace
