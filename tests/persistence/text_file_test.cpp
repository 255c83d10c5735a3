/*
 * Tests the text file layer: how LineReader splits lines, enforces its limits and refuses files
 * that are not regular, how Printable escapes bytes, the messages DescribeError gives, and how
 * ReplaceFile saves. The save tests cover FIFOs, devices, dangling and looping links, stale
 * temporaries, killed saves, file-size limits and ownership. The fixture supplies a scratch
 * folder, byte-exact read and write helpers, and a count of the folder's entries. Several tests
 * fork children that drop to the nobody user when run as root, and steps that need root are
 * skipped otherwise.
 */
#include "text_file.h"

#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <fstream>
#include <random>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Collects lines until Next returns anything but kLine, so end, error and a too-long line all stop
// the collection alike.
std::vector<std::string> AllLines(LineReader& reader) {
    std::vector<std::string> lines;
    std::string line;
    while (reader.Next(line) == LineReader::Status::kLine) lines.push_back(line);
    return lines;
}

class TextFileTest : public ::testing::Test {
protected:
    std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void Write(const fs::path& path, const std::string& content) {
        std::ofstream(path, std::ios::binary) << content;
    }
    // Counts the folder's entries; the save tests use it to show that no temporary was left
    // behind.
    std::size_t Entries() {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(dir), fs::directory_iterator{}));
    }
    TemporaryFolder scratch{"tarvok-text"};
    const fs::path dir = scratch.path();
};

TEST(LineReaderTest, EveryLineEndAndAByteOrderMarkReadAlike) {
    const std::vector<std::string> want = {"# a", "1 2", "", "3"};
    // The same four lines written with CRLF, LF, CR, a leading byte order mark, and mixed endings.
    // A missing final line end still yields the last line, a trailing one adds no empty line, and
    // CR followed by CRLF counts as two line ends.
    for (const char* bytes : {"# a\r\n1 2\r\n\r\n3\r\n", "# a\n1 2\n\n3", "# a\r1 2\r\r3\r",
                              "\xEF\xBB\xBF# a\r1 2\n\r\n3", "# a\r\n1 2\r\r\n3\n"}) {
        // Built from a string_view, the reader works on text in memory and needs no Open.
        LineReader reader{std::string_view(bytes)};
        EXPECT_EQ(AllLines(reader), want) << Printable(bytes);
    }
    // A mark anywhere but at the start is part of the text.
    LineReader inner{
        std::string_view("a\n\xEF\xBB\xBF"
                         "b")};
    EXPECT_EQ(AllLines(inner), (std::vector<std::string>{"a",
                                                         "\xEF\xBB\xBF"
                                                         "b"}));
}

TEST_F(TextFileTest, AnOverLongLineStopsTheReadingAtOnce) {
    // A gigabyte on one line, held sparse on the disk: the reader gives up after the limit.
    const fs::path huge = dir / "huge.txt";
    Write(huge, "first\n");
    // Extends the file with zeros and no further line end, so the second line is about a gigabyte
    // long.
    fs::resize_file(huge, std::uintmax_t{1} << 30);
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    LineReader reader(huge);
    ASSERT_EQ(reader.Open(), 0);
    std::string line;
    EXPECT_EQ(reader.Next(line), LineReader::Status::kLine);
    EXPECT_EQ(reader.Next(line), LineReader::Status::kTooLong);
    // LineNumber reports the line that was too long, not the last good one.
    EXPECT_EQ(reader.LineNumber(), 2u);
    // After kTooLong the reader does not resume past the line; the next call reports the end.
    EXPECT_EQ(reader.Next(line), LineReader::Status::kEnd);
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    // On Linux ru_maxrss is in kilobytes, so the bound is 64 MiB: the reader must not hold the
    // whole line in memory.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "KiB of peak memory";

    LineReader bounded(huge, LineReader::kLongestLine, 4096);
    ASSERT_EQ(bounded.Open(), 0);
    // With a 4096-byte bound the gigabyte file is refused as kTooLarge at the first Next, before
    // any line is given.
    EXPECT_EQ(bounded.Next(line), LineReader::Status::kTooLarge);
}

TEST_F(TextFileTest, OnlyRegularFilesAreRead) {
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir / "zero");
    fs::create_directory(dir / "folder");
    struct Case {
        const char* name;
        int code;
    };
    // Open returns 0 or an error code. The link to /dev/zero is followed, so the device is what
    // gets judged; FIFOs and devices have their own codes, while a folder gives EISDIR and a
    // missing name ENOENT.
    for (const Case& c : {Case{"fifo", kNotRegularFifo}, Case{"zero", kNotRegularDevice},
                          Case{"folder", EISDIR}, Case{"missing", ENOENT}}) {
        LineReader reader(dir / c.name);
        EXPECT_EQ(reader.Open(), c.code) << c.name;
        std::string line;
        // After a failed Open, Next gives kError rather than an empty end.
        EXPECT_EQ(reader.Next(line), LineReader::Status::kError) << c.name;
    }
}

TEST(PrintableTest, ControlBytesAndBrokenUtf8AreEscaped) {
    struct Case {
        std::string_view in;
        const char* out;
    };
    // Valid UTF-8 passes, four-byte sequences included. Control bytes become \r, \n, \t or \xHH in
    // upper case, and each byte of a cut, overlong or surrogate sequence is escaped on its own.
    // The view of length 7 keeps the NUL byte in the input.
    const Case cases[] = {
        {"ação 12", "ação 12"},
        {"a\rb\nc\td", "a\\rb\\nc\\td"},
        {std::string_view("x\0y\x1B[2J", 7), "x\\x00y\\x1B[2J"},
        {"\x7F", "\\x7F"},
        {"\xC3", "\\xC3"},                    // cut sequence
        {"\xC0\xAF", "\\xC0\\xAF"},           // overlong
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},  // surrogate
        {"\xF0\x9F\x93\xA6", "\xF0\x9F\x93\xA6"},
    };
    for (const Case& c : cases) EXPECT_EQ(Printable(c.in), c.out);
}

TEST(DescribeErrorTest, SystemErrorsAUserMeetsReadInPortuguese) {
    EXPECT_EQ(DescribeError(ELOOP), "links simbólicos demais no caminho");
    EXPECT_EQ(DescribeError(EFBIG), "o arquivo passaria do tamanho permitido");
    EXPECT_EQ(DescribeError(ENOSPC), "o disco está cheio");
    EXPECT_EQ(DescribeError(kNotRegularFifo), "é um FIFO, não um arquivo comum");
}

TEST_F(TextFileTest, WhatIsNotARegularFileIsNeverReplaced) {
    ASSERT_EQ(::mkfifo((dir / "tarvok.dat").c_str(), 0600), 0);
    Fault fault = ReplaceFile(dir / "tarvok.dat", "1\r\n");
    ASSERT_TRUE(fault);
    // The fault names the file and the reason, and the FIFO itself is left in place.
    EXPECT_NE(fault->find("tarvok.dat: não foi possível gravar (é um FIFO"), std::string::npos)
        << *fault;
    EXPECT_TRUE(fs::is_fifo(dir / "tarvok.dat"));

    // A link to a device names the device; the device stays one. Making a device takes root.
    if (::geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
    ASSERT_EQ(::mknod((dir / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    fs::create_symlink(dir / "null", dir / "tarvok.opt");
    fault = ReplaceFile(dir / "tarvok.opt", "1\r\n");
    ASSERT_TRUE(fault);
    // The fault names the link's target, not the link, and both the device and the link stay as
    // they were.
    EXPECT_NE(fault->find("null é um dispositivo, não um arquivo comum"), std::string::npos)
        << *fault;
    EXPECT_TRUE(fs::is_character_file(dir / "null"));
    EXPECT_TRUE(fs::is_symlink(dir / "tarvok.opt"));
}

TEST_F(TextFileTest, ADanglingLinkGetsItsTargetCreatedAndStaysALink) {
    fs::create_directory(dir / "shared");
    fs::create_symlink("shared/tarvok.dat", dir / "tarvok.dat");
    // The relative link is resolved against its own folder, the target is created in shared, and
    // the link survives the save.
    ASSERT_FALSE(ReplaceFile(dir / "tarvok.dat", "new\r\n"));
    EXPECT_TRUE(fs::is_symlink(dir / "tarvok.dat"));
    EXPECT_EQ(Read(dir / "shared/tarvok.dat"), "new\r\n");

    // A target in a folder that does not exist is refused, and nothing is made.
    fs::create_symlink("nowhere/tarvok.opt", dir / "tarvok.opt");
    const Fault fault = ReplaceFile(dir / "tarvok.opt", "1\r\n");
    ASSERT_TRUE(fault);
    EXPECT_NE(fault->find("nowhere não existe"), std::string::npos) << *fault;
    EXPECT_TRUE(fs::is_symlink(dir / "tarvok.opt"));
    // Refusing the save must not create the link's missing folder either.
    EXPECT_FALSE(fs::exists(dir / "nowhere"));

    // A loop of links is named in words.
    fs::create_symlink("b", dir / "a");
    fs::create_symlink("a", dir / "b");
    const Fault loop = ReplaceFile(dir / "a", "x");
    ASSERT_TRUE(loop);
    // ELOOP is turned into words rather than a bare code.
    EXPECT_NE(loop->find("links simbólicos demais"), std::string::npos) << *loop;
}

TEST_F(TextFileTest, StaleTemporariesOfKilledSavesAreRemovedAndNothingElse) {
    // Only temporaries named after this file with a suffix of this exact shape, and held by no
    // live save, count as stale.
    Write(dir / ".tarvok.dat.a1B2c3", " 1\r\n");   // left by a killed save
    Write(dir / ".tarvok.dat.Zz9Zz9", " 2\r\n");   // being written by a live save
    Write(dir / "tarvok.dat.backup", "mine\r\n");  // the user's own
    Write(dir / ".tarvok.dat.too-long", "mine\r\n");
    Write(dir / ".tarvok.opt.a1B2c3", "1\r\n");  // another file's
    const int live = ::open((dir / ".tarvok.dat.Zz9Zz9").c_str(), O_RDONLY);
    ASSERT_GE(live, 0);
    // A lock taken through another open file, as another process's save holds it.
    ASSERT_EQ(::flock(live, LOCK_EX), 0);
    ASSERT_FALSE(ReplaceFile(dir / "tarvok.dat", "new\r\n"));
    ::close(live);
    EXPECT_FALSE(fs::exists(dir / ".tarvok.dat.a1B2c3"));
    for (const char* kept : {".tarvok.dat.Zz9Zz9", "tarvok.dat.backup", ".tarvok.dat.too-long",
                             ".tarvok.opt.a1B2c3", "tarvok.dat"}) {
        EXPECT_TRUE(fs::exists(dir / kept)) << kept;
    }
}

// Runs body in a child process, as nobody when running as root; returns its exit status.
template <typename Body>
int InChild(Body body, bool as_ordinary_user) {
    // The child drops to nobody, setgid before setuid since after setuid it could no longer change
    // the group, and exits with 3 if that fails. _exit skips atexit handlers and the stdio buffers
    // copied from the parent. The parent gets the body's exit code, 128 plus the signal if it was
    // killed, or -1 if fork or wait fails.
    const pid_t child = ::fork();
    if (child == 0) {
        constexpr uid_t kNobody = 65534;
        if (as_ordinary_user && ::geteuid() == 0 &&
            (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
            ::_exit(3);
        }
        ::_exit(body());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string SixteenLines(const char* number) {
    std::string all;
    for (int i = 0; i < 16; ++i) all += std::string(number) + "\r\n";
    return all;
}
const std::string kOld = SixteenLines(" 7");
const std::string kNew = SixteenLines(" 123456");

// The first sixteen lines, as every reader of the file takes them.
std::string FirstSixteen(const fs::path& path) {
    LineReader reader(path);
    // The string unreadable matches neither expected content, so a failed open fails the check.
    if (reader.Open() != 0) return "unreadable";
    std::string all;
    std::string line;
    // Stops at sixteen lines or at the first Next that is not a line.
    for (int i = 0; i < 16 && reader.Next(line) == LineReader::Status::kLine; ++i) {
        all += line + "\r\n";
    }
    return all;
}

class SaveTest : public TextFileTest, public ::testing::WithParamInterface<bool> {
protected:
    // In place: a folder its user may not write, holding a file that everyone may.
    void Prepare(bool in_place) {
        // The file gets every permission but execute, so a child running as nobody may still write
        // it.
        Write(dir / "tarvok.dat", kOld);
        fs::permissions(dir / "tarvok.dat", fs::perms::all & ~fs::perms::owner_exec &
                                                ~fs::perms::group_exec & ~fs::perms::others_exec);
        // Read-only: every class may list the folder but none may add to it, so no temporary can
        // be made beside the file and a save allowed in place must write over the file itself.
        fs::permissions(dir, in_place ? fs::perms::owner_read | fs::perms::owner_exec |
                                            fs::perms::group_read | fs::perms::group_exec |
                                            fs::perms::others_read | fs::perms::others_exec
                                      : fs::perms::all);
    }
};

TEST_P(SaveTest, AKilledSaveLeavesTheOldFileOrTheNewOneWhole) {
    const bool in_place = GetParam();
    Prepare(in_place);
    // A fixed seed repeats the same kill delays on every run.
    std::mt19937 random(7);
    for (int kill = 0; kill < 60; ++kill) {
        const pid_t child = ::fork();
        if (child == 0) {
            // Root ignores folder permissions, so the child becomes nobody for the read-only
            // folder to force in-place writes.
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
            for (int i = 0;; ++i)
                ReplaceFile(dir / "tarvok.dat", i % 2 ? kOld : kNew, InPlace::kAllowed);
        }
        ASSERT_GT(child, 0);
        ::usleep(std::uniform_int_distribution<useconds_t>(200, 3000)(random));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        const std::string seen = FirstSixteen(dir / "tarvok.dat");
        ASSERT_TRUE(seen == kOld || seen == kNew) << "after kill " << kill << ": " << seen;
    }
    // Owner rights on the folder are restored so the closing save can use a temporary again.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
    ASSERT_FALSE(ReplaceFile(dir / "tarvok.dat", kNew));
    EXPECT_EQ(Read(dir / "tarvok.dat"), kNew);
    // This final save must also clear the temporaries that killed children left, leaving only the
    // file.
    EXPECT_EQ(Entries(), 1u) << "a temporary was left behind";
}

TEST_P(SaveTest, AWriteRefusedByAFileSizeLimitKeepsTheOldFile) {
    Prepare(GetParam());
    const int status = InChild(
        [this] {
            // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the
            // child.
            std::signal(SIGXFSZ, SIG_IGN);
            // 40 bytes is below both the 64-byte kOld and the 144-byte kNew, so the write must
            // fail part-way.
            const rlimit limit{40, 40};
            // Exit codes 4, 5 and 6 tell which step went wrong; 0 means the expected message came
            // back.
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 4;
            const Fault fault = ReplaceFile(dir / "tarvok.dat", kNew, InPlace::kAllowed);
            if (!fault) return 5;
            return fault->find("passaria do tamanho permitido") != std::string::npos ? 0 : 6;
        },
        true);
    EXPECT_EQ(status, 0);
    // The old content stays whole in both the writable and the read-only folder.
    EXPECT_EQ(Read(dir / "tarvok.dat"), kOld);
}

INSTANTIATE_TEST_SUITE_P(Folder, SaveTest, ::testing::Values(false, true),
                         [](const auto& param_info) {
                             // Names the two instances Writable and ReadOnly in test listings.
                             return param_info.param ? "ReadOnly" : "Writable";
                         });

TEST_F(TextFileTest, AReplacedFileKeepsItsOwnerAndGroup) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root may save a file of another user's";
    Write(dir / "tarvok.dat", kOld);
    // The file is given to another user, so a copy made by root would show up as belonging to
    // root.
    ASSERT_EQ(::chown((dir / "tarvok.dat").c_str(), 65534, 65534), 0);
    ASSERT_FALSE(ReplaceFile(dir / "tarvok.dat", kNew));
    struct stat st {};
    ASSERT_EQ(::stat((dir / "tarvok.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(Read(dir / "tarvok.dat"), kNew);
}

}  // namespace
