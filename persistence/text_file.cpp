#include "text_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace fs = std::filesystem;

namespace {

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

int KindCode(mode_t mode) {
    if (S_ISDIR(mode)) return EISDIR;
    if (S_ISFIFO(mode)) return kNotRegularFifo;
    if (S_ISCHR(mode) || S_ISBLK(mode)) return kNotRegularDevice;
    return kNotRegularOther;
}

// Writes all of content at the file's offset `at`; returns errno on failure.
int WriteAllAt(int fd, std::string_view content, off_t at) {
    std::size_t written = 0;
    while (written < content.size()) {
        const ssize_t n = ::pwrite(fd, content.data() + written, content.size() - written,
                                   at + static_cast<off_t>(written));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        written += static_cast<std::size_t>(n);
    }
    return 0;
}

int Sync(int fd) {
    return ::fsync(fd) == 0 ? 0 : errno;
}

fs::path FolderOf(const fs::path& path) {
    fs::path folder = path.parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

// Follows links from path to the file they name, as opening it would: the result names a file
// that is not a link, or none yet. Returns 0 or errno.
int ResolveLinks(fs::path path, fs::path& resolved) {
    for (int hops = 0; hops <= 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno != ENOENT) return errno;
            resolved = path;
            return 0;
        }
        if (!S_ISLNK(st.st_mode)) {
            resolved = path;
            return 0;
        }
        std::vector<char> text(PATH_MAX + 1);
        const ssize_t n = ::readlink(path.c_str(), text.data(), text.size());
        if (n < 0) return errno;
        if (static_cast<std::size_t>(n) >= text.size()) return ENAMETOOLONG;
        const fs::path next(std::string(text.data(), static_cast<std::size_t>(n)));
        path = next.is_absolute() ? next : FolderOf(path) / next;
    }
    return ELOOP;
}

// The temporaries a save builds its file in: ".NAME.XXXXXX" beside the file.
std::string TemporaryPrefix(const fs::path& target) {
    std::string prefix(1, '.');
    prefix += target.filename().string();
    prefix += '.';
    return prefix;
}

bool IsTemporaryName(std::string_view name, std::string_view prefix) {
    if (name.size() != prefix.size() + 6 || name.substr(0, prefix.size()) != prefix) return false;
    return std::all_of(
        name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        });
}

// A save holds a lock on its temporary until it is renamed, so one that no process holds is
// what a killed save left: it is removed.
void RemoveStaleTemporaries(const fs::path& folder, const fs::path& target) {
    const std::string prefix = TemporaryPrefix(target);
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(dir)) {
        if (IsTemporaryName(entry->d_name, prefix)) stale.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    for (const std::string& name : stale) {
        const fs::path path = folder / name;
        FileHandle file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st {};
        if (file.get() < 0 || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) continue;
        ::unlink(path.c_str());
    }
}

// Writes the file over in place without ever emptying it first: its blocks are reserved, the
// new content goes in at the start in one write, and only then is the file cut to its length.
// Every reader stops after the lines it needs, so a kill at any point leaves a file that reads
// as the old content or as the new.
int WriteInPlace(const fs::path& target, std::string_view content) {
    FileHandle file(::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) return errno;
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) return errno;
    if (!S_ISREG(st.st_mode)) return KindCode(st.st_mode);
    const auto length = static_cast<off_t>(content.size());
    if (length > st.st_size) {
        if (const int error = ::posix_fallocate(file.get(), 0, length)) {
            // Whatever the reservation added stands after the old content; take it back.
            ::ftruncate(file.get(), st.st_size);
            return error;
        }
    }
    if (const int error = WriteAllAt(file.get(), content, 0)) return error;
    if (const int error = Sync(file.get())) return error;
    if (::ftruncate(file.get(), length) != 0) return errno;
    if (const int error = Sync(file.get())) return error;
    return file.Close();
}

}  // namespace

std::string DescribeError(int error) {
    switch (error) {
    case kNotRegularFifo:
        return "é um FIFO, não um arquivo comum";
    case kNotRegularDevice:
        return "é um dispositivo, não um arquivo comum";
    case kNotRegularOther:
        return "não é um arquivo comum";
    case kFileTooLarge:
        return "é grande demais para um arquivo deste tipo";
    case ENOENT:
        return "o arquivo não existe";
    case EACCES:
    case EPERM:
        return "sem permissão de acesso";
    case ENOSPC:
        return "o disco está cheio";
    case EDQUOT:
        return "a cota de disco acabou";
    case EISDIR:
        return "é uma pasta, não um arquivo";
    case ENOTDIR:
        return "uma parte do caminho não é uma pasta";
    case EROFS:
        return "o disco é somente leitura";
    case ELOOP:
        return "links simbólicos demais no caminho";
    case ENAMETOOLONG:
        return "o nome do arquivo é longo demais";
    case EFBIG:
        return "o arquivo passaria do tamanho permitido";
    case EIO:
        return "erro de entrada e saída no disco";
    case EMFILE:
    case ENFILE:
        return "arquivos abertos demais";
    case ENOMEM:
        return "falta memória";
    case EBUSY:
    case ETXTBSY:
        return "o arquivo está em uso";
    case ENXIO:
    case ENODEV:
        return "o dispositivo não está disponível";
    case EXDEV:
        return "o destino está em outro disco";
    default:
        return "erro do sistema número " + std::to_string(error);
    }
}

std::string Printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto escape = [&out](unsigned char byte) {
        char code[5];
        std::snprintf(code, sizeof code, "\\x%02X", byte);
        out += code;
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '\r' || byte == '\n' || byte == '\t') {
            out += byte == '\r' ? "\\r" : byte == '\n' ? "\\n" : "\\t";
            ++i;
            continue;
        }
        if (byte < 0x20 || byte == 0x7F) {
            escape(byte);
            ++i;
            continue;
        }
        if (byte < 0x80) {
            out += static_cast<char>(byte);
            ++i;
            continue;
        }
        // A well-formed UTF-8 sequence of 2 to 4 bytes, no overlong form, no surrogate, at most
        // U+10FFFF, passes whole; any other byte is escaped on its own.
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (byte >= 0xC2 && byte <= 0xDF) {
            length = 2;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            length = 3;
            if (byte == 0xE0) low = 0xA0;
            if (byte == 0xED) high = 0x9F;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            length = 4;
            if (byte == 0xF0) low = 0x90;
            if (byte == 0xF4) high = 0x8F;
        }
        bool valid = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = k == 1 ? next >= low && next <= high : next >= 0x80 && next <= 0xBF;
        }
        if (!valid) {
            escape(byte);
            ++i;
            continue;
        }
        out.append(text.substr(i, length));
        i += length;
    }
    return out;
}

std::string FaultText(const fs::path& path, std::string_view what) {
    std::string text = Printable(path.string());
    text += ": ";
    text += what;
    return text;
}

LineReader::LineReader(std::string_view bytes, std::size_t longest_line)
    : memory_(bytes), longest_line_(longest_line) {}

LineReader::LineReader(fs::path path, std::size_t longest_line, std::uint64_t largest_file)
    : path_(std::move(path)), longest_line_(longest_line), largest_file_(largest_file) {}

LineReader::~LineReader() {
    if (fd_ >= 0) ::close(fd_);
}

int LineReader::Open() {
    if (path_.empty() || fd_ >= 0) return 0;
    // What is not a regular file is not even opened: opening some devices does something.
    // Then not blocking, so that a FIFO put in the file's place meanwhile does not wait for a
    // writer, and checked again on what was opened.
    struct stat st {};
    if (::stat(path_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        error_ = KindCode(st.st_mode);
        ended_ = true;
        return error_;
    }
    fd_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
        error_ = errno;
    } else if (!S_ISREG(st.st_mode)) {
        error_ = KindCode(st.st_mode);
    }
    if (error_ != 0) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        ended_ = true;
    }
    return error_;
}

bool LineReader::Fill() {
    buffer_.clear();
    at_ = 0;
    if (path_.empty()) {
        if (memory_.empty()) return false;
        const std::size_t size = std::min<std::size_t>(memory_.size(), 65536);
        buffer_.assign(memory_.substr(0, size));
        memory_.remove_prefix(size);
        return true;
    }
    if (fd_ < 0) {
        if (error_ == 0) error_ = EBADF;
        return false;
    }
    buffer_.resize(65536);
    for (;;) {
        const ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error_ = errno;
            buffer_.clear();
            return false;
        }
        buffer_.resize(static_cast<std::size_t>(got));
        bytes_read_ += static_cast<std::uint64_t>(got);
        if (bytes_read_ > largest_file_) {
            error_ = kFileTooLarge;
            buffer_.clear();
            return false;
        }
        return got > 0;
    }
}

LineReader::Status LineReader::Next(std::string& line) {
    line.clear();
    if (ended_) return error_ != 0 ? Status::kError : Status::kEnd;
    if (!started_) {
        started_ = true;
        if (Fill() && buffer_.compare(0, 3, "\xEF\xBB\xBF") == 0) at_ = 3;
    }
    bool any = false;  // a byte of this line, its end included, was seen
    for (;;) {
        if (at_ >= buffer_.size() && !Fill()) {
            ended_ = true;
            if (error_ != 0) {
                ++line_number_;
                return error_ == kFileTooLarge ? Status::kTooLarge : Status::kError;
            }
            if (!any) return Status::kEnd;
            ++line_number_;
            return Status::kLine;
        }
        const char* begin = buffer_.data() + at_;
        const char* end = buffer_.data() + buffer_.size();
        if (after_cr_) {
            after_cr_ = false;
            if (*begin == '\n') {
                ++at_;
                continue;
            }
        }
        const char* stop = std::find_if(begin, end, [](char c) { return c == '\n' || c == '\r'; });
        const std::size_t take = static_cast<std::size_t>(stop - begin);
        any = any || take > 0;
        if (line.size() + take > longest_line_) {
            ended_ = true;
            ++line_number_;
            line.clear();
            return Status::kTooLong;
        }
        line.append(begin, take);
        at_ += take;
        if (stop != end) {
            after_cr_ = *stop == '\r';
            ++at_;
            ++line_number_;
            return Status::kLine;
        }
    }
}

Fault ReplaceFile(const fs::path& path, std::string_view content, InPlace in_place) {
    const auto cannot = [&path](int error, const fs::path& culprit = {}) -> Fault {
        std::string why = DescribeError(error);
        if (!culprit.empty() && culprit != path) why = Printable(culprit.string()) + " " + why;
        return FaultText(path, "não foi possível gravar (" + why + ")");
    };
    fs::path target;
    if (const int error = ResolveLinks(path, target)) return cannot(error);
    const fs::path folder = FolderOf(target);

    // The new file keeps the old one's permissions and owner, and a file that its user may not
    // write is left as it is, as it would be were it emptied and written again.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode_t mode = 0666 & ~mask;
    struct stat old {};
    bool exists = false;
    if (::stat(target.c_str(), &old) == 0) {
        if (!S_ISREG(old.st_mode)) return cannot(KindCode(old.st_mode), target);
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return cannot(errno);
        mode = old.st_mode & 0777;
        exists = true;
    } else if (errno != ENOENT) {
        return cannot(errno);
    } else {
        struct stat folder_status {};
        if (::stat(folder.c_str(), &folder_status) != 0 || !S_ISDIR(folder_status.st_mode)) {
            return FaultText(path, "não foi possível gravar (a pasta " +
                                       Printable(folder.string()) + " não existe)");
        }
    }

    RemoveStaleTemporaries(folder, target);
    std::string name;
    int fd = -1;
    // Held until the rename, so that no other save takes the temporary for a stale one. Another
    // save may yet have removed it between its making and its locking: a new one is made then.
    for (int attempt = 0; attempt < 5; ++attempt) {
        name = (folder / (TemporaryPrefix(target) + "XXXXXX")).string();
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) break;
        struct stat made {};
        struct stat named {};
        if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &made) == 0 &&
            ::stat(name.c_str(), &named) == 0 && made.st_ino == named.st_ino &&
            made.st_dev == named.st_dev) {
            break;
        }
        ::close(fd);
        fd = -1;
        errno = EEXIST;
    }
    if (fd < 0) {
        const int error = errno;
        // A folder its user may not write, holding a file they may: with nowhere to build the
        // new file beside it, the file is written over in place.
        if (in_place == InPlace::kAllowed && exists && (error == EACCES || error == EPERM)) {
            if (const int write_error = WriteInPlace(target, content)) {
                return cannot(write_error, target);
            }
            return {};
        }
        return cannot(error);
    }
    FileHandle file(fd);
    auto fail = [&](int error) -> Fault {
        ::unlink(name.c_str());
        return cannot(error);
    };
    // mkstemp makes the file private. Taking the old owner works as root, or for a group the
    // user belongs to; otherwise the file stays the user's.
    if (exists && ::fchown(file.get(), old.st_uid, old.st_gid) != 0) {
        if (::fchown(file.get(), static_cast<uid_t>(-1), old.st_gid) != 0) {
            // Neither may be set: the file stays the user's.
        }
    }
    if (::fchmod(file.get(), mode) != 0) return fail(errno);
    if (const int error = WriteAllAt(file.get(), content, 0)) return fail(error);
    if (const int error = Sync(file.get())) return fail(error);
    if (::rename(name.c_str(), target.c_str()) != 0) return fail(errno);
    if (const int error = file.Close()) return cannot(error);
    // The rename lasts once the folder is on the disk too.
    FileHandle dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());
    return {};
}
