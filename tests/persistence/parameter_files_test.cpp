/*
 * Tests ParameterFiles, which saves a GameParameters record as a sixteen-line tarvok.dat plus a
 * one-line tarvok.opt and loads it back, using a fresh mkdtemp folder for each test. Saves are
 * checked byte for byte, for leftover files, and through links, kept permissions, read-only files
 * and read-only folders. Loads are checked against odd line ends, long lines, out-of-range numbers
 * and files that are not regular. A returned Fault is empty on success and otherwise a message
 * naming the file; the last test uses no fixture, to see how an empty folder follows the current
 * directory.
 */
#include "parameter_files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

std::string Repeat(const std::string& line, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += line;
    return all;
}

// What SetupDefaults saves: sixteen CRLF lines, each non-negative value after one space.
const char* const kDefaultsFile =
    " 1\r\n 5\r\n 3\r\n 2\r\n 1\r\n 5\r\n 60\r\n 80\r\n 1\r\n 5\r\n 1\r\n 2\r\n 3\r\n 5\r\n 4\r\n "
    "6\r\n";

class ParameterFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tarvok-files-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        // Owner access is given back first because a test may leave the folder read-only, and
        // remove_all could not empty it then.
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir);
    }

    std::string Read(const char* name) {
        std::ifstream in(dir / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void Write(const char* name, const std::string& content) {
        std::ofstream(dir / name, std::ios::binary) << content;
    }

    fs::path dir;
};

TEST_F(ParameterFilesTest, SavingTheSetupDefaultsWritesBothFilesByteForByte) {
    ParameterFiles files(dir);
    GameParameters p = GameParameters::SetupDefaults();
    ASSERT_FALSE(files.SaveParameters(p));
    EXPECT_EQ(Read("tarvok.dat"), kDefaultsFile);
    EXPECT_EQ(Read("tarvok.opt"), "1\r\n");
    // Saving also sets opcao to 1, the value written to tarvok.opt.
    EXPECT_EQ(p.opcao, 1);
    // No temporary file stays behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 2);
}

TEST_F(ParameterFilesTest, NegativeAndFractionalValuesKeepThePointUnderACommaLocale) {
    // Copied into a string because the pointer setlocale returns may be overwritten by the next
    // setlocale call.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "pt_BR.UTF-8"), nullptr)
        << "the pt_BR.UTF-8 locale is missing: run scripts/install-deps.sh";
    ParameterFiles files(dir);
    GameParameters p = GameParameters::SetupDefaults();
    p.tend = -3;
    p.taxa = 1.5;
    ASSERT_FALSE(files.SaveParameters(p));
    // taxa is the first line. 1.5 keeps its point where the locale would write a comma, and -3 is
    // written with no leading space.
    EXPECT_EQ(Read("tarvok.dat").substr(0, 5), " 1.5\r");
    EXPECT_NE(Read("tarvok.dat").find("\r\n-3\r\n"), std::string::npos);
    GameParameters back;
    ASSERT_FALSE(files.LoadParameters(back));
    EXPECT_EQ(back.taxa, 1.5);
    EXPECT_EQ(back.tend, -3);
    std::setlocale(LC_ALL, saved.c_str());
}

TEST_F(ParameterFilesTest, LoadingReadsSixteenLinesAsTheyStand) {
    // Line 7 empty, line 10 " 20", line 12 not a number, a trailing blank, a 17th line, and
    // line ends of three kinds.
    Write("tarvok.dat",
          " 1\r\n 5 \r\n 3\n 2\r 1\r\n 5\r\n\r\n 80\r\n 1\r\n 20\r\n 1\r\nabc\r\n 3\r\n 5\r\n"
          " 4\r\n 6\r\n 77\r\n");
    ParameterFiles files(dir);
    GameParameters p;
    ASSERT_FALSE(files.LoadParameters(p));
    EXPECT_EQ(p.Values(),
              (std::array<double, 16>{1, 5, 3, 2, 1, 5, 0, 80, 1, 20, 1, 0, 3, 5, 4, 6}));
}

TEST_F(ParameterFilesTest, LongLinesAreReadWholeOrReported) {
    // Leading blanks, however many, still read as the number after them.
    Write("tarvok.dat",
          Repeat(" 1\r\n", 7) + std::string(5000, ' ') + " 80\r\n" + Repeat(" 2\r\n", 8));
    ParameterFiles files(dir);
    GameParameters p;
    ASSERT_FALSE(files.LoadParameters(p));
    EXPECT_EQ(p.preco, 80);
    // A line of a hundred thousand digits is not taken for a number it does not hold.
    Write("tarvok.dat",
          Repeat(" 1\r\n", 7) + std::string(100000, '0') + "80\r\n" + Repeat(" 2\r\n", 8));
    // With a hundred thousand zeros before 80, the same line is refused as too long rather than
    // read in part.
    const Fault fault = files.LoadParameters(p);
    ASSERT_TRUE(fault);
    EXPECT_NE(fault->find("a linha 8 é longa demais"), std::string::npos) << *fault;
}

TEST_F(ParameterFilesTest, AMarkTabsAndLoneCrsReadAsPlainLines) {
    // Lone CRs end lines, tabs count as leading blanks, and -1000000000 on the last line is
    // accepted; one less is refused further down.
    Write("tarvok.dat", "\xEF\xBB\xBF 2\r\t5\r \t3\r" + Repeat("\t\t7\r", 12) + "-1000000000\r");
    ParameterFiles files(dir);
    GameParameters p;
    ASSERT_FALSE(files.LoadParameters(p));
    EXPECT_EQ(p.Values(),
              (std::array<double, 16>{2, 5, 3, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, -1e9}));
}

TEST_F(ParameterFilesTest, FaultyParametersFileLeavesTheRecordUntouched) {
    struct Case {
        const char* what;
        std::optional<std::string> content;  // nullopt: no file
        const char* message_part;
    };
    // Each case loads into the defaults and expects them unchanged after the fault, even when the
    // bad line comes late in the file. The bound is 1E+9 either way: -1000000001 fails here while
    // -1000000000 loads above.
    const Case cases[] = {
        {"missing", std::nullopt, "o arquivo não existe"},
        {"short", std::string(" 1\r\n 2\r\n"), "tem 2 linhas, mas são precisas 16"},
        {"empty", std::string(""), "tem 0 linhas"},
        {"too large", " 1\r\n 1e999\r\n" + Repeat(" 3\r\n", 14),
         "a linha 2 tem um número grande demais"},
        // A price of 1E+308 would make the stock in transit cost infinity times 0.
        {"absurd price", Repeat(" 1\r\n", 7) + " 1E+308\r\n" + Repeat(" 3\r\n", 8),
         "a linha 8 tem um número grande demais (o limite é 1E+9)"},
        {"just past the bound", Repeat(" 1\r\n", 8) + "-1000000001\r\n" + Repeat(" 3\r\n", 7),
         "a linha 9 tem um número grande demais"},
        {"a FIFO", std::nullopt, "é um FIFO, não um arquivo comum"},
        {"a device", std::nullopt, "é um dispositivo, não um arquivo comum"},
    };
    for (const Case& c : cases) {
        // The previous case's file, FIFO or link goes first, so each case starts with no
        // tarvok.dat.
        fs::remove(dir / "tarvok.dat");
        if (c.content) Write("tarvok.dat", *c.content);
        // Reading either must neither wait for a writer nor read forever.
        if (std::string_view(c.what) == "a FIFO") ::mkfifo((dir / "tarvok.dat").c_str(), 0600);
        if (std::string_view(c.what) == "a device")
            fs::create_symlink("/dev/zero", dir / "tarvok.dat");
        ParameterFiles files(dir);
        GameParameters p = GameParameters::SetupDefaults();
        const Fault fault = files.LoadParameters(p);
        ASSERT_TRUE(fault) << c.what;
        EXPECT_NE(fault->find("tarvok.dat"), std::string::npos) << *fault;
        EXPECT_NE(fault->find(c.message_part), std::string::npos) << *fault;
        EXPECT_EQ(p.Values(), GameParameters::SetupDefaults().Values()) << c.what;
    }
}

TEST_F(ParameterFilesTest, OptionFileValues) {
    ParameterFiles files(dir);
    // A missing option file is not a fault; it only yields no value.
    EXPECT_FALSE(files.ReadOption().value) << "no option file, no reload";
    EXPECT_FALSE(files.ReadOption().fault);
    struct Case {
        const char* content;
        double value;
    };
    // Blanks around the number and a decimal form are accepted, and a file holding only a line
    // end, or nothing at all, still yields the value 0.
    for (const Case& c : {Case{"1\r\n", 1}, Case{" 1\r\n", 1}, Case{"1 \r\n", 1}, Case{"1.0", 1},
                          Case{"0\r\n", 0}, Case{"2\r\n", 2}, Case{"\r\n", 0}, Case{"", 0}}) {
        Write("tarvok.opt", c.content);
        const ParameterSource::Option option = files.ReadOption();
        ASSERT_TRUE(option.value) << '"' << c.content << '"';
        EXPECT_EQ(*option.value, c.value) << '"' << c.content << '"';
    }
}

TEST_F(ParameterFilesTest, FailedSaveKeepsThePreviousFileWholeAndSaysSo) {
    // A folder in the file's place cannot be replaced by a file, whoever saves.
    fs::create_directory(dir / "tarvok.dat");
    // The file inside proves afterwards that the folder was neither emptied nor replaced.
    Write("tarvok.dat/kept", "kept\r\n");
    ParameterFiles files(dir);
    GameParameters p = GameParameters::SetupDefaults();
    const Fault fault = files.SaveParameters(p);
    ASSERT_TRUE(fault);
    EXPECT_NE(fault->find("tarvok.dat: não foi possível gravar"), std::string::npos) << *fault;
    EXPECT_EQ(Read("tarvok.dat/kept"), "kept\r\n");
    // tarvok.opt is absent, so the save stops at the tarvok.dat failure before the option file is
    // written; the single directory entry shows that no temporary was left.
    EXPECT_FALSE(fs::exists(dir / "tarvok.opt"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 1);
}

TEST_F(ParameterFilesTest, ReplacingWritesTheWholeNewFileAndLeavesNoTemporary) {
    // The old file is longer than the new one, so the saved file must match exactly, with none of
    // the old tail left.
    Write("tarvok.dat", std::string(5000, 'x'));
    ParameterFiles files(dir);
    GameParameters p = GameParameters::SetupDefaults();
    ASSERT_FALSE(files.SaveParameters(p));
    EXPECT_EQ(Read("tarvok.dat"), kDefaultsFile);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 2);
}

TEST_F(ParameterFilesTest, SavingThroughALinkReplacesItsTargetAndKeepsTheLink) {
    fs::create_directory(dir / "shared");
    Write("shared/tarvok.dat", "old\r\n");
    fs::create_symlink("shared/tarvok.dat", dir / "tarvok.dat");
    ParameterFiles files(dir);
    GameParameters p = GameParameters::SetupDefaults();
    ASSERT_FALSE(files.SaveParameters(p));
    EXPECT_TRUE(fs::is_symlink(dir / "tarvok.dat"));
    EXPECT_EQ(Read("shared/tarvok.dat"), kDefaultsFile);
}

TEST_F(ParameterFilesTest, SavingKeepsTheFilesPermissions) {
    Write("tarvok.dat", "old\r\n");
    const fs::perms shared = fs::perms::owner_read | fs::perms::owner_write |
                             fs::perms::group_read | fs::perms::group_write;
    fs::permissions(dir / "tarvok.dat", shared);
    ParameterFiles files(dir);
    GameParameters p = GameParameters::SetupDefaults();
    ASSERT_FALSE(files.SaveParameters(p));
    EXPECT_EQ(Read("tarvok.dat"), kDefaultsFile);
    // The group read and write bits survive the save rather than being reset.
    EXPECT_EQ(fs::status(dir / "tarvok.dat").permissions(), shared);
}

// Saves the setup values into `dir` as an ordinary user, who cannot write a read-only file: a
// run as root does it in a child process that has become nobody. 0: saved, 1: a fault.
int SaveAsAnOrdinaryUser(const fs::path& dir) {
    const auto save = [&dir] {
        ParameterFiles files(dir);
        GameParameters p = GameParameters::SetupDefaults();
        return files.SaveParameters(p) ? 1 : 0;
    };
    if (::geteuid() != 0) return save();
    const pid_t child = ::fork();
    if (child == 0) {
        constexpr uid_t kNobody = 65534;
        // setgid comes before setuid because a process that has given up root could no longer
        // change its group; exit code 2 marks a failed switch.
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(2);
        ::_exit(save());
    }
    // 3 stands for a failed fork, a failed wait or a child that did not exit normally, so a caller
    // expecting 0 or 1 sees it as a failure.
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 3;
    return WEXITSTATUS(status);
}

TEST_F(ParameterFilesTest, AReadOnlyFileIsLeftAsItIsAndTheSaveSaysSo) {
    Write("tarvok.dat", "locked\r\n");
    fs::permissions(dir / "tarvok.dat",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // The folder itself is open to all: only the file's own permissions stand in the way.
    fs::permissions(dir, fs::perms::all);
    // 1 means the save reported a fault; the file keeps its contents, and no option file is made.
    EXPECT_EQ(SaveAsAnOrdinaryUser(dir), 1);
    EXPECT_EQ(Read("tarvok.dat"), "locked\r\n");
    EXPECT_FALSE(fs::exists(dir / "tarvok.opt"));
}

// A folder the user may not write, with files in it that they may: the files are written over
// in place, there being nowhere to build new ones beside them.
TEST_F(ParameterFilesTest, WritableFilesInAReadOnlyFolderAreWrittenInPlace) {
    constexpr fs::perms kEveryoneWrites = fs::perms::owner_read | fs::perms::owner_write |
                                          fs::perms::group_read | fs::perms::group_write |
                                          fs::perms::others_read | fs::perms::others_write;
    // Both files are 5000 bytes, longer than what is saved, so writing in place must also cut the
    // old tail.
    for (const char* name : {"tarvok.dat", "tarvok.opt"}) {
        Write(name, std::string(5000, 'x'));
        fs::permissions(dir / name, kEveryoneWrites);
    }
    const fs::perms read_only = fs::perms::owner_read | fs::perms::owner_exec |
                                fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(dir, read_only);
    const int saved = SaveAsAnOrdinaryUser(dir);
    // Write access is given back before the checks, so the fixture can read and clean up whatever
    // the result.
    fs::permissions(dir, fs::perms::owner_all);
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(Read("tarvok.dat"), kDefaultsFile);
    EXPECT_EQ(Read("tarvok.opt"), "1\r\n");
    // The file keeps its own permissions, and the folder still holds just the two files, so no
    // temporary was created.
    EXPECT_EQ(fs::status(dir / "tarvok.dat").permissions(), kEveryoneWrites);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 2);
}

TEST(ParameterFilesCwdTest, EmptyDirectoryMeansTheCurrentDirectoryAtEveryOpen) {
    const fs::path previous = fs::current_path();
    std::string a = (fs::temp_directory_path() / "tarvok-cwd-a-XXXXXX").string();
    std::string b = (fs::temp_directory_path() / "tarvok-cwd-b-XXXXXX").string();
    ASSERT_NE(::mkdtemp(a.data()), nullptr);
    ASSERT_NE(::mkdtemp(b.data()), nullptr);
    // Built with no folder: the path is taken from the current directory at each call, not once
    // when the object is made.
    ParameterFiles files;
    GameParameters p = GameParameters::SetupDefaults();
    fs::current_path(a);
    ASSERT_FALSE(files.SaveParameters(p));
    fs::current_path(b);
    GameParameters q;
    // The load fails in b, so the earlier save in a did not tie the object to a.
    EXPECT_TRUE(files.LoadParameters(q)) << "b has no file yet";
    fs::current_path(previous);
    // The saved file lies in a, the directory that was current when it was saved.
    EXPECT_TRUE(fs::exists(fs::path(a) / "tarvok.dat"));
    fs::remove_all(a);
    fs::remove_all(b);
}

}  // namespace
