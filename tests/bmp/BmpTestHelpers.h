// Helpers shared by the BMP module's tests: header fields of a file's bytes,
// the module's report lines, open descriptors, and a fixture with a folder
// of its own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "bmp/BmpReader.h"
#include "bmp/BmpWriter.h"
#include "tests/support/TempDir.h"

std::uint16_t Le16(const std::vector<std::uint8_t>& bytes, std::size_t at);
std::uint32_t Le32(const std::vector<std::uint8_t>& bytes, std::size_t at);
void SetLe32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value);

// Everything the statement printed on stderr.
std::string StderrOf(const std::function<void()>& statement);

// How many descriptors the process holds: a file the module failed to close
// shows up as one more.
int OpenDescriptorCount();

// The names in a folder, hidden ones included, sorted.
std::vector<std::string> FolderEntries(const std::filesystem::path& folder);

// Output options that replace an earlier file, or leave it alone.
inline constexpr files::OutputOptions Replacing{.replace = true, .sync = true};
inline constexpr files::OutputOptions Exclusive{.replace = false, .sync = true};

// Collects report lines instead of printing them.
struct CollectedReports {
    std::vector<std::string> lines;
    BmpReporter Reporter()
    {
        return [this](const std::string& line) { lines.push_back(line); };
    }
};

class BmpModuleTest : public ::testing::Test {
protected:
    TempDir dir;
};
