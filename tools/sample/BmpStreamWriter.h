// Writes a 24-bit bottom-up BMP row by row, for files whose size is known
// before the first row. (The project's bmp module keeps one output open at a
// time; the sample generator writes two files at once.)
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "tools/sample/SampleGenerator.h"

class BmpStreamWriter final : public RowSink {
public:
    // Throws std::runtime_error when the file cannot be created.
    BmpStreamWriter(const std::string& path, std::int32_t width, std::int32_t height);
    ~BmpStreamWriter() override;
    BmpStreamWriter(const BmpStreamWriter&) = delete;
    BmpStreamWriter& operator=(const BmpStreamWriter&) = delete;

    void Put(std::span<const std::uint8_t> bgr) override;
    // Checks that every row came and closes the file; throws on failure.
    void Finish();

private:
    [[noreturn]] void Fail(const char* what);

    std::string path_;
    std::FILE* file_ = nullptr;
    std::int32_t width_, height_, rowsWritten_ = 0;
};
