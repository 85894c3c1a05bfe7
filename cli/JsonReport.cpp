// JSON lines for the report.
#include "cli/JsonReport.h"

#include "cli/Causes.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace {

// Length of the valid UTF-8 sequence at text[i], 0 when there is none.
std::size_t Utf8SequenceAt(const std::string& text, std::size_t i)
{
    // Plain char may be signed, which would make bytes from 0x80 up compare as negative.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (lead < 0x80)
        return 1;
    // 0xC0 and 0xC1 could only start overlong forms, so they are left out here and the overlong
    // test below needs no case for length 2.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid, and the loop below may then index
    // without a check.
    if (i + length > text.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 3 << 6 | 0x29 =
        // 0xE9.
        code = code << 6 | (byte(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    // E0 80 80 gives 0 (overlong), ED A0 80 gives 0xD800 (a surrogate) and F4 90 80 80 gives
    // 0x110000 (too large).
    if (overlong || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
        return 0;
    return length;
}

const char* StatusName(ItemStatus status)
{
    switch (status) {
    case ItemStatus::Written: return "written";
    case ItemStatus::Skipped: return "skipped";
    case ItemStatus::Failed: return "failed";
    }
    return "failed";
}

// Builds the settings object, whose keys depend on the mode. Measured mode adds the period only
// when it is above zero and the screen only when the job reported one, so readers must treat both
// as optional.
std::string Settings(const JobSettings& settings, const ItemReport& report)
{
    if (settings.mode == DescreenMode::Measured) {
        std::string text = "{\"mode\":\"measured\"";
        if (settings.screenPeriod > 0) {
            char period[32];
            // %g keeps six significant digits: 4.1234567 is written as 4.12346.
            std::snprintf(period, sizeof period, "%g", settings.screenPeriod);
            text += std::string(",\"screen_period\":") + period;
        }
        if (!report.job.screen.empty())
            text += ",\"screen\":" + JsonString(report.job.screen);
        return text + "}";
    }
    const FilterSettings& s = settings.classic;
    const FilterParameters& p = s.parameters;
    return std::string("{\"mode\":\"classic\",\"dpi300\":") + (s.dpi300 ? "true" : "false") +
           ",\"turbo\":" + (s.turbo ? "true" : "false") + ",\"luma_center\":" + std::to_string(p.lumaCenter) +
           ",\"luma_extent\":" + std::to_string(p.lumaExtent) +
           ",\"variance_threshold\":" + std::to_string(p.varianceThreshold) +
           ",\"variance_extent\":" + std::to_string(p.varianceExtent) + "}";
}

}  // namespace

std::string JsonString(const std::string& text)
{
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t length = Utf8SequenceAt(text, i);
        char escaped[8];
        if (length == 0) {
            std::snprintf(escaped, sizeof escaped, "\\udc%02x", c);
            out += escaped;
            ++i;
            continue;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            // A valid sequence of several bytes is copied whole and unescaped; its lead byte
            // matches none of the tests above.
            out.append(text, i, length);
        }
        i += length;
    }
    return out + "\"";
}

bool JsonReport::Open(const std::string& path, std::string& error)
{
    if (path == "-") {
        // file_ stays empty, so standard output is not closed with the report.
        out_ = stdout;
        return true;
    }
    // Its folder is made when missing, as the output folder is.
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // Not looked at: if the folder is still missing, fopen fails below and its reason is the one
    // given.
    std::error_code ignored;
    if (!folder.empty())
        std::filesystem::create_directories(folder, ignored);
    file_.reset(std::fopen(path.c_str(), "a"));
    if (!file_) {
        error = "cannot open the report " + path + ": " + std::strerror(errno);
        return false;
    }
    out_ = file_.get();
    return true;
}

bool JsonReport::Add(const ItemReport& report, const JobSettings& settings)
{
    // Without an opened report this counts as success, so the caller does not take it for a failed
    // write.
    if (out_ == nullptr)
        return true;
    std::string line = "{\"input\":" + JsonString(report.item.input) + ",\"output\":" + JsonString(report.item.output) +
                       ",\"status\":\"" + StatusName(report.status) + "\"";
    if (report.status == ItemStatus::Failed) {
        // The job's warnings, else (a failure before the job) what was said.
        const auto& said = report.warnings.empty() ? report.messages : report.warnings;
        // Messages are joined by line feeds, which JsonString escapes, so the record still takes a
        // single line.
        std::string warning;
        for (const std::string& message : said)
            warning += (warning.empty() ? "" : "\n") + message;
        line += ",\"warning\":" + JsonString(warning);
        if (const std::string cause = CauseOf(report); !cause.empty())
            line += ",\"cause\":" + JsonString(cause);
    }
    // An empty format leaves out the width and height as well.
    if (!report.format.empty())
        line += ",\"width\":" + std::to_string(report.width) + ",\"height\":" + std::to_string(report.height) +
                ",\"format\":" + JsonString(report.format);
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", report.seconds);
    line += ",\"settings\":" + Settings(settings, report) + ",\"seconds\":" + seconds + "}\n";
    // fputs may only fill the buffer, so a full disk can first show up in fflush; both results
    // count.
    return std::fputs(line.c_str(), out_) >= 0 && std::fflush(out_) == 0;
}
