// Writing an uncompressed BMP file a few rows at a time: provisional
// headers, padded rows, final headers. Each writer owns its output: any
// number of them may be open at once, each used by one thread at a time.
// The file appears under its name only when Finish succeeds (see
// files/OutputFile.h); a writer destroyed before that leaves nothing behind.
// An operation that fails reports one line and drops the output.
#pragma once

#include <cstdint>
#include <string>

#include "bmp/BmpError.h"
#include "bmp/BmpHeaders.h"
#include "files/OutputFile.h"

class BmpWriter {
public:
    explicit BmpWriter(BmpReporter reporter = ReportOnStderr);
    BmpWriter(const BmpWriter&) = delete;
    BmpWriter& operator=(const BmpWriter&) = delete;

    void SetReporter(BmpReporter reporter) { reporter_ = std::move(reporter); }

    // Begins an output of the given width with 8 or 24 bits per pixel and
    // writes its provisional headers (and for 8 bits a grey palette). A
    // top-down output stores its final height negative. An unfinished
    // output is dropped first.
    BmpError Create(std::int32_t width, std::int32_t bitCount, const std::string& path, bool topDown = false,
                    const files::OutputOptions& options = {});

    // Appends count rows taken back to back from buffer, each padded with
    // zeros; nothing for count <= 0.
    BmpError WriteRows(const std::uint8_t* buffer, int count);

    // Rewrites both headers with the final size and row count and puts the
    // file under its name.
    BmpError Finish();

    // Starts writing the rows written so far to the disk (see
    // files::OutputFile::StartWriteback).
    void StartWriteback() { output_.StartWriteback(); }

    // Drops an unfinished output: nothing is left of it.
    void Abandon() { output_.Abandon(); }

    bool IsOpen() const { return output_.IsOpen(); }

    // The errno of the last failure, and what it means for the output.
    int SystemError() const { return systemError_; }
    files::OutputError OutputFailure() const { return files::OutputErrorOf(systemError_); }

private:
    BmpError Fail(BmpError error, int systemError);

    BmpReporter reporter_;
    files::OutputFile output_;
    bmp::FileHeader file_;
    bmp::InfoFields info_;
    std::int64_t rowBytes_ = 0;
    std::int64_t pad_ = 0;
    std::int64_t rows_ = 0;
    bool topDown_ = false;
    int systemError_ = 0;
};
