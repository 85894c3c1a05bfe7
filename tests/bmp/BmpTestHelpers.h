// Helpers shared by the BMP module's tests: header fields of a file's bytes,
// the module's report lines, open descriptors, and a fixture that leaves no
// input or output of the module open behind a test.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "bmp/BmpFile.h"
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

class BmpModuleTest : public ::testing::Test {
protected:
    // The module keeps one input and one output: a test that stops early must
    // not hand them on to the next one.
    void TearDown() override
    {
        BmpClose();
        BmpAbandon();
    }

    TempDir dir;
};
