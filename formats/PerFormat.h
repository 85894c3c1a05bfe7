// The readers and writers of each format behind OpenImageReader and
// CreateImageWriter; each reader takes over the open file.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "formats/ImageReader.h"
#include "formats/ImageWriter.h"
#include "formats/InputFile.h"

namespace formats {

// Makes a reader or writer of class Object and opens it: the object, or
// the error its Open() met (Result is OpenedReader or CreatedWriter).
template <class Object, class Result, class... Args>
Result Started(Args&&... args)
{
    auto object = std::make_unique<Object>(std::forward<Args>(args)...);
    if (!object->Open())
        return {nullptr, object->Error()};
    return {std::move(object), {}};
}

OpenedReader OpenTiffReader(const std::string& path, InputFile&& file, const ReaderLimits& limits);
OpenedReader OpenPngReader(const std::string& path, InputFile&& file, const ReaderLimits& limits);
OpenedReader OpenJpegReader(const std::string& path, InputFile&& file, const ReaderLimits& limits);

CreatedWriter CreateTiffWriter(int fd, const std::string& name, const ImageInfo& page, const WriteOptions& options);
CreatedWriter CreatePngWriter(int fd, const std::string& name, const ImageInfo& page, const WriteOptions& options);
CreatedWriter CreateJpegWriter(int fd, const std::string& name, const ImageInfo& page, const WriteOptions& options);

}  // namespace formats
