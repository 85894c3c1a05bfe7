// libtiff handles with messages of their own.
#include "formats/TiffSupport.h"

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace formats {

namespace {

// The message without the file name that libtiff often starts it with.
std::string Format(const TiffMessages& messages, const char* format, va_list args)
{
    // Longer messages are cut at 1023 characters.
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    std::string message = text;
    const std::string prefix = messages.name + ": ";
    // Searching from position 0 matches at the start only: "scan.tif: Not enough data" becomes
    // "Not enough data".
    if (!messages.name.empty() && message.rfind(prefix, 0) == 0)
        message.erase(0, prefix.size());
    return message;
}

// Returning 1 keeps libtiff from calling its process-wide handlers.
int OnError(TIFF*, void* user, const char*, const char* format, va_list args)
{
    auto& messages = *static_cast<TiffMessages*>(user);
    // The first error is kept until the owner clears the string.
    if (messages.error.empty())
        messages.error = Format(messages, format, args);
    return 1;
}

int OnWarning(TIFF*, void* user, const char*, const char* format, va_list args)
{
    auto& messages = *static_cast<TiffMessages*>(user);
    // Unlike an error, a later warning replaces the earlier one.
    messages.warning = Format(messages, format, args);
    return 1;
}

struct FreeOptions {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

}  // namespace

// Takes fd over in every case: it is closed here on failure, by TIFFClose otherwise. libtiff keeps
// the address of messages, so that object must outlive the handle.
TIFF* OpenTiffHandle(int fd, const std::string& name, const char* mode, TiffMessages& messages,
                     std::uint64_t maxBlockBytes)
{
    // libtiff copies the settings while opening, so the options can be freed when this function
    // returns.
    std::unique_ptr<TIFFOpenOptions, FreeOptions> options(TIFFOpenOptionsAlloc());
    if (!options) {
        close(fd);
        return nullptr;
    }
    messages.name = name;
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
    // A scheme libtiff does not know is named by its number, as in "compression 999".
    return "compression " + std::to_string(compression);
}

}  // namespace formats
