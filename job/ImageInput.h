// An input image opened by its content: a BMP through the BMP module, which
// keeps its own rules and messages; TIFF, PNG and JPEG through their
// readers. Rows come out in the layout the filter of a walk takes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bmp/BmpReader.h"
#include "formats/ImageReader.h"
#include "formats/RowAdapters.h"
#include "job/JobReport.h"

// The rows a filter takes.
enum class WalkLayout {
    Classic,   // 3 bytes a pixel: blue, green, red
    Measured,  // grey, or blue, green, red; 8-bit bytes or 16-bit samples
};

class ImageInput {
public:
    // Lines the file modules print about a failure go to report.
    explicit ImageInput(std::function<void(const std::string&)> report);
    ~ImageInput();
    ImageInput(const ImageInput&) = delete;
    ImageInput& operator=(const ImageInput&) = delete;

    // Opens the file at its first page. False when it cannot be read; the
    // problem is in Problem() and the module has said why.
    bool Open(const std::string& path);

    bool IsBmp() const { return bmp_ != nullptr; }
    // A BMP's header, as stored.
    std::int32_t BmpWidth() const { return bmp_->Width(); }
    std::int32_t BmpHeight() const { return bmp_->Height(); }
    std::int32_t BmpBitCount() const { return bmp_->BitCount(); }
    bool BmpHoldsRows(std::int64_t rows) const { return bmp_->HoldsRows(rows); }

    // The current page. For a BMP: 3 channels, 8 bits, no extra sample.
    const formats::ImageInfo& Info() const { return info_; }
    std::int32_t Width() const { return static_cast<std::int32_t>(info_.width); }
    std::int64_t Rows() const { return rows_; }
    // Rows come in the file's stored order: a bottom-up BMP's last first.
    bool BottomUp() const { return bottomUp_; }
    int PageCount() const;
    bool NextPage();

    // The measured layout's channels (1 grey, 3 colour) and the bytes of a
    // row and of its aside bytes (an extra sample) in each layout.
    int MeasuredChannels() const { return kind_.colourChannels; }
    std::size_t RowBytes(WalkLayout layout) const;
    std::size_t AsideBytes() const { return static_cast<std::size_t>(info_.width) * kind_.AsideBytesPerPixel(); }

    // Reads the next count rows in the layout; returns the rows delivered in full.
    std::int64_t ReadRows(WalkLayout layout, std::uint8_t* rows, std::uint8_t* aside, std::int64_t count);
    // Moves past the next count rows: a BMP's without reading them, other
    // files' decoded and dropped. False on a failure.
    bool SkipRows(std::int64_t count);

    // Whether path names this input, by whatever name or link.
    bool IsSameFile(const std::string& path) const;

    void Close();

    JobProblem Problem() const { return problem_; }
    int SystemError() const { return systemError_; }
    // What a file that is no image Tessaro reads is ("GIF"), when known.
    const std::string& Kind() const { return kindName_; }
    // The problem in the reader's words, or what kind of BMP was refused.
    const std::string& Detail() const { return detail_; }

private:
    void TakePage();
    void Fail(const formats::FormatError& error);

    std::function<void(const std::string&)> report_;
    std::string path_;
    std::unique_ptr<BmpReader> bmp_;
    std::unique_ptr<formats::ImageReader> reader_;
    formats::ImageInfo info_;
    formats::PixelKind kind_;
    std::int64_t rows_ = 0;
    bool bottomUp_ = false;
    std::vector<std::uint8_t> native_;  // rows as the reader delivers them, before conversion
    std::uint64_t device_ = 0;
    std::uint64_t inode_ = 0;
    JobProblem problem_ = JobProblem::None;
    int systemError_ = 0;
    std::string kindName_;
    std::string detail_;
};
