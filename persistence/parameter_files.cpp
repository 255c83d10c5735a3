#include "parameter_files.h"

#include "number_text.h"
#include "text_file.h"

#include <cmath>
#include <system_error>
#include <vector>

namespace {

// How much of either file is ever read: sixteen lines of the longest length a line may have.
constexpr std::uint64_t kLargestFile = (LineReader::kLongestLine + 2) * GameParameters::kCount;

constexpr double kLargestValue = 1e9;

Fault CannotRead(const std::filesystem::path& path, int error) {
    return FaultText(path, "não foi possível ler (" + DescribeError(error) + ")");
}

// Reads up to `wanted` lines, each without the blanks and tabs it begins with.
Fault ReadLines(const std::filesystem::path& path, std::size_t wanted,
                std::vector<std::string>& lines) {
    LineReader reader(path, LineReader::kLongestLine, kLargestFile);
    if (const int error = reader.Open()) return CannotRead(path, error);
    std::string line;
    while (lines.size() < wanted) {
        switch (reader.Next(line)) {
        case LineReader::Status::kLine:
            line.erase(0, line.find_first_not_of(" \t"));
            lines.push_back(line);
            break;
        case LineReader::Status::kEnd:
            return {};
        case LineReader::Status::kTooLong:
            return FaultText(path, "a linha " +
                                       IntegerText(static_cast<long long>(reader.LineNumber())) +
                                       " é longa demais");
        case LineReader::Status::kTooLarge:
        case LineReader::Status::kError:
            return CannotRead(path, reader.Error());
        }
    }
    return {};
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
    // Both files' readers stop after the lines they need: in a folder that may not be written
    // they may be written over in place.
    Fault fault = ReplaceFile(ParametersPath(), content, InPlace::kAllowed);
    parameters.opcao = 1;
    if (fault) return fault;
    return ReplaceFile(OptionPath(), "1\r\n", InPlace::kAllowed);
}

Fault ParameterFiles::LoadParameters(GameParameters& parameters) {
    const std::filesystem::path path = ParametersPath();
    std::vector<std::string> lines;
    if (Fault fault = ReadLines(path, GameParameters::kCount, lines)) return fault;
    if (lines.size() < GameParameters::kCount) {
        return FaultText(path, "tem " + IntegerText(static_cast<long long>(lines.size())) +
                                   " linhas, mas são precisas 16");
    }
    std::array<double, GameParameters::kCount> values{};
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = NumberFromText(lines[i]);
        // Beyond this no parameter means anything, and products of such values overflow.
        if (!(std::fabs(values[i]) <= kLargestValue)) {
            return FaultText(path, "a linha " + IntegerText(static_cast<long long>(i + 1)) +
                                       " tem um número grande demais (o limite é 1E+9)");
        }
    }
    parameters.SetValues(values);
    return {};
}

ParameterSource::Option ParameterFiles::ReadOption() {
    const std::filesystem::path path = OptionPath();
    std::vector<std::string> lines;
    std::error_code missing;
    if (!std::filesystem::exists(path, missing) && !missing) return {};
    if (Fault fault = ReadLines(path, 1, lines)) return {std::nullopt, fault};
    return {lines.empty() ? 0.0 : NumberFromText(lines.front()), std::nullopt};
}
