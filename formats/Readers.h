// The format readers behind OpenImageReader, and the writers behind
// CreateImageWriter; each takes over the open file.
#pragma once

#include <string>

#include "formats/ImageReader.h"
#include "formats/ImageWriter.h"
#include "formats/InputFile.h"

namespace formats {

OpenedReader OpenTiffReader(const std::string& path, InputFile&& file, const ReaderLimits& limits);
OpenedReader OpenPngReader(const std::string& path, InputFile&& file, const ReaderLimits& limits);
OpenedReader OpenJpegReader(const std::string& path, InputFile&& file, const ReaderLimits& limits);

CreatedWriter CreateTiffWriter(int fd, const std::string& name, const ImageInfo& page, const WriteOptions& options);
CreatedWriter CreatePngWriter(int fd, const std::string& name, const ImageInfo& page, const WriteOptions& options);
CreatedWriter CreateJpegWriter(int fd, const std::string& name, const ImageInfo& page, const WriteOptions& options);

}  // namespace formats
