#include "parameter_files.h"

#include "number_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

std::string Describe(int error) {
    switch (error) {
    case ENOENT:
        return "o arquivo não existe";
    case EACCES:
    case EPERM:
        return "sem permissão de acesso";
    case ENOSPC:
        return "o disco está cheio";
    case EISDIR:
        return "é uma pasta, não um arquivo";
    case EROFS:
        return "o disco é somente leitura";
    default:
        return std::strerror(error);
    }
}

std::string FaultText(const std::filesystem::path& path, const std::string& what) {
    return path.string() + ": " + what;
}

// An open file descriptor, closed on every way out.
class FileHandle {
public:
    explicit FileHandle(int fd) : fd_(fd) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now, returning errno on failure.
    int Close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result == 0 ? 0 : errno;
    }

private:
    int fd_;
};

// Writes all of content and flushes it to the disk; returns errno on failure.
int WriteAll(int fd, std::string_view content) {
    std::size_t written = 0;
    while (written < content.size()) {
        const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        written += static_cast<std::size_t>(n);
    }
    return ::fsync(fd) == 0 ? 0 : errno;
}

// Longer lines are not read as numbers but reported.
constexpr std::size_t kLongestLine = 65536;

// Reads up to `wanted` lines, without their leading blanks; a line ends at CR LF, LF or a lone CR,
// and a last line without an end counts too. Returns errno on failure, 0 otherwise.
int ReadLines(const std::filesystem::path& path, std::size_t wanted,
              std::vector<std::string>& lines) {
    FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) return errno;
    std::string line;
    bool after_cr = false;
    bool pending = false;  // characters or a line end seen since the last line was stored
    char buf[4096];
    while (lines.size() < wanted) {
        const ssize_t got = ::read(file.get(), buf, sizeof buf);
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (got == 0) break;
        for (ssize_t i = 0; i < got && lines.size() < wanted; ++i) {
            const char ch = buf[i];
            if (ch == '\n') {
                if (!after_cr) lines.push_back(std::move(line));
                line.clear();
                after_cr = false;
                pending = false;
            } else if (ch == '\r') {
                lines.push_back(std::move(line));
                line.clear();
                after_cr = true;
                pending = false;
            } else {
                after_cr = false;
                pending = true;
                // Leading blanks read as nothing; past the limit the line is known too long.
                if ((ch != ' ' || !line.empty()) && line.size() <= kLongestLine) line.push_back(ch);
            }
        }
    }
    if (pending && lines.size() < wanted) lines.push_back(std::move(line));
    return 0;
}

}  // namespace

ParameterFiles::ParameterFiles(std::filesystem::path directory)
    : directory_(std::move(directory)) {}

Fault ParameterFiles::SaveParameters(GameParameters& parameters) {
    std::string content;
    for (double value : parameters.Values()) {
        content += FormatNumber(value).View();
        content += "\r\n";
    }
    Fault fault = ReplaceFile(ParametersPath(), content);
    parameters.opcao = 1;
    if (fault) return fault;
    return ReplaceFile(OptionPath(), "1\r\n");
}

Fault ParameterFiles::LoadParameters(GameParameters& parameters) {
    const std::filesystem::path path = ParametersPath();
    std::vector<std::string> lines;
    if (const int error = ReadLines(path, GameParameters::kCount, lines)) {
        return FaultText(path, "não foi possível ler (" + Describe(error) + ")");
    }
    if (lines.size() < GameParameters::kCount) {
        return FaultText(path, "tem " + IntegerText(static_cast<long long>(lines.size())) +
                                   " linhas, mas são precisas 16");
    }
    std::array<double, GameParameters::kCount> values{};
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (lines[i].size() > kLongestLine) {
            return FaultText(
                path, "a linha " + IntegerText(static_cast<long long>(i + 1)) + " é longa demais");
        }
        values[i] = NumberFromText(lines[i]);
        if (!std::isfinite(values[i])) {
            return FaultText(path, "a linha " + IntegerText(static_cast<long long>(i + 1)) +
                                       " tem um número grande demais");
        }
    }
    parameters.SetValues(values);
    return {};
}

ParameterSource::Option ParameterFiles::ReadOption() {
    const std::filesystem::path path = OptionPath();
    std::vector<std::string> lines;
    if (const int error = ReadLines(path, 1, lines)) {
        if (error == ENOENT) return {};
        return {std::nullopt, FaultText(path, "não foi possível ler (" + Describe(error) + ")")};
    }
    return {lines.empty() ? 0.0 : NumberFromText(lines.front()), std::nullopt};
}

Fault ReplaceFile(const std::filesystem::path& path, std::string_view content) {
    const auto cannot = [&path](int error) -> Fault {
        return FaultText(path, "não foi possível gravar (" + Describe(error) + ")");
    };
    // A link is followed: the file it names gets the new content, and the link stays a link.
    std::filesystem::path target = path;
    std::error_code link_error;
    if (std::filesystem::is_symlink(path, link_error)) {
        target = std::filesystem::weakly_canonical(path, link_error);
        if (link_error) return cannot(link_error.value());
    }
    // The new file keeps the old one's permissions, and a file that its user may not write is
    // left as it is, as it would be were it emptied and written again.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode_t mode = 0666 & ~mask;
    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    if (exists) {
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return cannot(errno);
        mode = old.st_mode & 0777;
    }

    std::filesystem::path temporary = target;
    temporary += ".XXXXXX";
    std::string name = temporary.string();
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        const int error = errno;
        // A folder its user may not write, holding a file they may: with nowhere to build the
        // new file beside it, the file is written over in place.
        if (exists && (error == EACCES || error == EPERM)) {
            FileHandle file(::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
            if (file.get() < 0) return cannot(errno);
            if (const int write_error = WriteAll(file.get(), content)) return cannot(write_error);
            if (const int close_error = file.Close()) return cannot(close_error);
            return {};
        }
        return cannot(error);
    }
    FileHandle file(fd);
    auto fail = [&](int error) -> Fault {
        ::unlink(name.c_str());
        return cannot(error);
    };
    // mkstemp makes the file private.
    if (::fchmod(file.get(), mode) != 0) return fail(errno);
    if (const int error = WriteAll(file.get(), content)) return fail(error);
    if (const int error = file.Close()) return fail(error);
    if (::rename(name.c_str(), target.c_str()) != 0) return fail(errno);
    return {};
}
