/*
 * Lets each fuzz target hand its input to file readers: a private temporary folder, made on first
 * use, holds each input as a named file that every call truncates and rewrites.
 */
#pragma once

#include <unistd.h>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

// A folder of the fuzzer's own, made once, where each input is written as a file.
inline const std::filesystem::path& FuzzFolder() {
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "tarvok-fuzz-XXXXXX").string();
        // mkdtemp fills in the X's in place, hence the writable string; without a folder the run
        // aborts.
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        return std::filesystem::path(pattern);
    }();
    return folder;
}

inline std::filesystem::path WriteFuzzFile(const char* name, std::string_view bytes) {
    const std::filesystem::path path = FuzzFolder() / name;
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

inline std::string_view Bytes(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}
