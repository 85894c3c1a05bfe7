// libtiff handles with messages of their own.
#include "formats/TiffSupport.h"

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace formats {

namespace {

std::string Format(const char* format, va_list args)
{
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    return text;
}

// Returning 1 keeps libtiff from calling its process-wide handlers.
int OnError(TIFF*, void* user, const char*, const char* format, va_list args)
{
    auto& messages = *static_cast<TiffMessages*>(user);
    if (messages.error.empty())
        messages.error = Format(format, args);
    return 1;
}

int OnWarning(TIFF*, void* user, const char*, const char* format, va_list args)
{
    static_cast<TiffMessages*>(user)->warning = Format(format, args);
    return 1;
}

struct FreeOptions {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

}  // namespace

TIFF* OpenTiffHandle(int fd, const std::string& name, const char* mode, TiffMessages& messages,
                     std::uint64_t maxBlockBytes)
{
    std::unique_ptr<TIFFOpenOptions, FreeOptions> options(TIFFOpenOptionsAlloc());
    if (!options) {
        close(fd);
        return nullptr;
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), OnError, &messages);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), OnWarning, &messages);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(maxBlockBytes));
    TIFF* tif = TIFFFdOpenExt(fd, name.c_str(), mode, options.get());
    if (!tif)
        close(fd);
    return tif;
}

std::string CompressionName(std::uint16_t compression)
{
    if (const TIFFCodec* codec = TIFFFindCODEC(compression))
        return codec->name;
    return "compression " + std::to_string(compression);
}

}  // namespace formats
