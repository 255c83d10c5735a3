#pragma once

#include "game_ports.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// Reading and replacing the program's small text files, whatever a user's folder holds in their
// place: links, devices, FIFOs, huge or damaged files, full or read-only disks.

// Codes that DescribeError knows besides errno values: the path names something other than a
// regular file.
constexpr int kNotRegularFifo = -1;
constexpr int kNotRegularDevice = -2;
constexpr int kNotRegularOther = -3;
// Larger than any file of its kind can be.
constexpr int kFileTooLarge = -4;

// A system error, or one of the codes above, in words the program's user reads.
std::string DescribeError(int error);

// The text with control characters, and bytes that are not UTF-8, shown as \xNN (\r, \n and \t
// as such), so that a message never carries them raw to a terminal or a window.
std::string Printable(std::string_view text);

// "path: what", with the path made printable.
std::string FaultText(const std::filesystem::path& path, std::string_view what);

// Reads a text file, or bytes in memory, one line at a time. A line ends at CR LF, LF or a lone
// CR; a last line without an end counts too; a UTF-8 byte-order mark at the start is skipped.
// Only a regular file is read, and never more than a bound: a line longer than
// `longest_line`, or a file past `largest_file` bytes, stops the reading at once.
class LineReader {
public:
    static constexpr std::size_t kLongestLine = 65536;

    enum class Status { kLine, kEnd, kTooLong, kTooLarge, kError };

    explicit LineReader(std::string_view bytes, std::size_t longest_line = kLongestLine);
    explicit LineReader(std::filesystem::path path, std::size_t longest_line = kLongestLine,
                        std::uint64_t largest_file = UINT64_MAX);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // For a file: opens it without waiting on a FIFO or a device, and refuses whatever is not a
    // regular file. Returns 0 or the code for DescribeError. Bytes in memory need no opening.
    int Open();

    // The next line, without its end. kError leaves the code in Error().
    Status Next(std::string& line);

    // The number of the line Next returned or stopped in, from 1.
    std::uint64_t LineNumber() const { return line_number_; }
    int Error() const { return error_; }
    std::size_t LongestLine() const { return longest_line_; }

private:
    // Refills the buffer; false at the end of the input or on an error.
    bool Fill();

    std::filesystem::path path_;
    int fd_ = -1;
    std::string_view memory_;
    std::size_t longest_line_;
    std::uint64_t largest_file_ = UINT64_MAX;
    std::uint64_t bytes_read_ = 0;

    std::string buffer_;
    std::size_t at_ = 0;  // next unread byte of buffer_
    bool started_ = false;
    bool after_cr_ = false;
    bool ended_ = false;
    std::uint64_t line_number_ = 0;
    int error_ = 0;
};

// Whether a file in a folder that may not be written may be written over in place. Only for a
// file whose readers stop after the lines they need, since a kill can leave the new content
// followed by the end of the old.
enum class InPlace { kRefused, kAllowed };

// Replaces a file's content atomically: a failure or a kill leaves the previous file whole. A
// link gets the file it names replaced (or created, when its folder exists) and stays a link;
// the file keeps its permissions, and its owner and group where the process may set them; a
// file its user may not write, or anything that is not a regular file, is refused. With
// InPlace::kAllowed, in a folder that may not be written, a file that may is written over in
// place, the old content kept until the new one stands whole at its start. A later save removes
// the temporaries that a killed one left.
Fault ReplaceFile(const std::filesystem::path& path, std::string_view content,
                  InPlace in_place = InPlace::kRefused);
