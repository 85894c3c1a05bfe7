// The BMP Suite files in tests/data/bmpsuite and what the reader makes of
// each, as the folder's README gives it.
#pragma once

#include <cstdint>
#include <ostream>

namespace bmpsuite {

// The outcome cannot be worked out from bitCount. Every file marked Opens24 has a bitCount of 24
// and every one marked Opens8 has 8, but the reverse fails: g/pal8rle.bmp has 8 and
// q/rgb24rle24.bmp has 24, and both are refused.
enum Outcome { Opens24, Opens8, Refused };

// A plain aggregate that the table fills by position, so a row such as {"g/pal8.bmp", Opens8, 127,
// 64, 8, 1062} depends on the order of the fields. Width, height and bitCount share one type, so
// swapping two of them would still compile and quietly change what every row means.
struct SuiteFile {
    // Path within the suite folder, subfolder included, with forward slashes. The table sets it
    // from string literals, so the pointer stays valid for the whole run and nothing has to free
    // it.
    const char* name;
    // Has to be given for each file, since the subfolder does not settle it: b/badpalettesize.bmp,
    // b/pal8badindex.bmp and b/reallybig.bmp open, while many files under g/ are refused.
    Outcome outcome;
    // As the header declares them; handed back only by the files that open.
    std::int32_t width;
    // Keeps its sign, so code that needs a row count must take the absolute value:
    // g/pal8topdown.bmp opens with -64, which means 64 rows stored from the top down.
    std::int32_t height;
    // Also holds values that are no usable depth, such as 0 for q/rgb24jpeg.bmp and 30000 for
    // b/badbitcount.bmp, so it must not size anything before the outcome is known.
    std::int32_t bitCount;
    // Distance in bytes from the start of the file to the pixels. In g/rgb24.bmp it is 14 + 40 =
    // 54, the two headers alone; in g/pal8-0.bmp a palette of 256 four-byte entries follows them,
    // giving 54 + 1024 = 1078. Depth does not fix it: g/rgb24pal.bmp has 24 bits and 1078 too.
    std::uint32_t offBits;
};

// Files whose info header is shorter than 40 bytes (OS/2 layouts) are refused.
inline const SuiteFile SuiteFiles[] = {
    {"g/pal1.bmp", Refused, 127, 64, 1, 62},
    {"g/pal1bg.bmp", Refused, 127, 64, 1, 62},
    {"g/pal1wb.bmp", Refused, 127, 64, 1, 62},
    {"g/pal4.bmp", Refused, 127, 64, 4, 102},
    {"g/pal4gs.bmp", Refused, 127, 64, 4, 102},
    {"g/pal4rle.bmp", Refused, 127, 64, 4, 102},
    {"g/pal8-0.bmp", Opens8, 127, 64, 8, 1078},
    {"g/pal8.bmp", Opens8, 127, 64, 8, 1062},
    {"g/pal8gs.bmp", Opens8, 127, 64, 8, 1062},
    {"g/pal8nonsquare.bmp", Opens8, 127, 32, 8, 1062},
    {"g/pal8os2.bmp", Refused, 127, 64, 8, 794},  // biSize 12 < 40
    {"g/pal8rle.bmp", Refused, 127, 64, 8, 1062},
    {"g/pal8topdown.bmp", Opens8, 127, -64, 8, 1062},
    {"g/pal8v4.bmp", Opens8, 127, 64, 8, 1130},
    {"g/pal8v5.bmp", Opens8, 127, 64, 8, 1146},
    {"g/pal8w124.bmp", Opens8, 124, 61, 8, 1062},
    {"g/pal8w125.bmp", Opens8, 125, 62, 8, 1062},
    {"g/pal8w126.bmp", Opens8, 126, 63, 8, 1062},
    {"g/rgb16-565.bmp", Refused, 127, 64, 16, 66},
    {"g/rgb16-565pal.bmp", Refused, 127, 64, 16, 1090},
    {"g/rgb16.bmp", Refused, 127, 64, 16, 54},
    {"g/rgb16bfdef.bmp", Refused, 127, 64, 16, 66},
    {"g/rgb24.bmp", Opens24, 127, 64, 24, 54},
    {"g/rgb24pal.bmp", Opens24, 127, 64, 24, 1078},
    {"g/rgb32.bmp", Refused, 127, 64, 32, 54},
    {"g/rgb32bf.bmp", Refused, 127, 64, 32, 66},
    {"g/rgb32bfdef.bmp", Refused, 127, 64, 32, 66},
    {"q/pal1huffmsb.bmp", Refused, 127, 64, 1, 86},
    {"q/pal1p1.bmp", Refused, 127, 64, 1, 58},
    {"q/pal2.bmp", Refused, 127, 64, 2, 70},
    {"q/pal2color.bmp", Refused, 127, 64, 2, 70},
    {"q/pal4rlecut.bmp", Refused, 127, 64, 4, 106},
    {"q/pal4rletrns.bmp", Refused, 127, 64, 4, 106},
    {"q/pal8offs.bmp", Opens8, 127, 64, 8, 1162},
    {"q/pal8os2-hs.bmp", Refused, 127, 64, 8, 794},     // biSize 12 < 40
    {"q/pal8os2-sz.bmp", Refused, 127, 64, 8, 794},     // biSize 12 < 40
    {"q/pal8os2sp.bmp", Refused, 127, 64, 8, 782},      // biSize 12 < 40
    {"q/pal8os2v2-16.bmp", Refused, 127, 64, 8, 1054},  // biSize 16 < 40
    {"q/pal8os2v2-40sz.bmp", Opens8, 127, 64, 8, 1062},
    {"q/pal8os2v2-sz.bmp", Opens8, 127, 64, 8, 1086},
    {"q/pal8os2v2.bmp", Opens8, 127, 64, 8, 1086},
    {"q/pal8oversizepal.bmp", Opens8, 127, 64, 8, 1254},
    {"q/pal8rlecut.bmp", Refused, 127, 64, 8, 1066},
    {"q/pal8rletrns.bmp", Refused, 127, 64, 8, 1066},
    {"q/rgb16-231.bmp", Refused, 127, 64, 16, 66},
    {"q/rgb16-3103.bmp", Refused, 127, 64, 16, 66},
    {"q/rgb16faketrns.bmp", Refused, 127, 64, 16, 54},
    {"q/rgb24jpeg.bmp", Refused, 127, 64, 0, 138},
    {"q/rgb24largepal.bmp", Opens24, 127, 64, 24, 1254},
    {"q/rgb24lprof.bmp", Opens24, 127, 64, 24, 138},
    {"q/rgb24png.bmp", Refused, 127, 64, 0, 138},
    {"q/rgb24prof.bmp", Opens24, 127, 64, 24, 138},
    {"q/rgb24prof2.bmp", Opens24, 127, 64, 24, 138},
    {"q/rgb24rle24.bmp", Refused, 127, 64, 24, 78},
    {"q/rgb32-111110.bmp", Refused, 127, 64, 32, 66},
    {"q/rgb32-7187.bmp", Refused, 127, 64, 32, 66},
    {"q/rgb32-xbgr.bmp", Refused, 127, 64, 32, 138},
    {"q/rgb32fakealpha.bmp", Refused, 127, 64, 32, 54},
    {"q/rgb32h52.bmp", Refused, 127, 64, 32, 66},
    {"q/rgba16-1924.bmp", Refused, 127, 64, 16, 138},
    {"q/rgba16-4444.bmp", Refused, 127, 64, 16, 138},
    {"q/rgba16-5551.bmp", Refused, 127, 64, 16, 138},
    {"q/rgba32-1.bmp", Refused, 127, 64, 32, 138},
    {"q/rgba32-1010102.bmp", Refused, 127, 64, 32, 138},
    {"q/rgba32-2.bmp", Refused, 127, 64, 32, 138},
    {"q/rgba32-61754.bmp", Refused, 127, 64, 32, 138},
    {"q/rgba32-81284.bmp", Refused, 127, 64, 32, 138},
    {"q/rgba32abf.bmp", Refused, 127, 64, 32, 70},
    {"q/rgba32h56.bmp", Refused, 127, 64, 32, 70},
    {"q/rgba64.bmp", Refused, 127, 64, 64, 54},
    {"b/badbitcount.bmp", Refused, 127, 64, 30000, 62},
    {"b/badbitssize.bmp", Refused, 127, 64, 1, 62},
    {"b/baddens1.bmp", Refused, 127, 64, 1, 62},
    {"b/baddens2.bmp", Refused, 127, 64, 1, 62},
    {"b/badfilesize.bmp", Refused, 127, 64, 1, 62},
    {"b/badheadersize.bmp", Refused, 127, 64, 1, 88},
    {"b/badpalettesize.bmp", Opens8, 127, 64, 8, 1062},
    {"b/badplanes.bmp", Refused, 127, 64, 1, 62},
    {"b/badrle.bmp", Refused, 127, 64, 8, 1066},
    {"b/badrle4.bmp", Refused, 127, 64, 4, 106},
    {"b/badrle4bis.bmp", Refused, 127, 64, 4, 106},
    {"b/badrle4ter.bmp", Refused, 127, 64, 4, 106},
    {"b/badrlebis.bmp", Refused, 127, 64, 8, 1066},
    {"b/badrleter.bmp", Refused, 127, 64, 8, 1066},
    {"b/badwidth.bmp", Refused, -127, 64, 1, 62},
    {"b/pal8badindex.bmp", Opens8, 127, 64, 8, 458},
    {"b/reallybig.bmp", Opens24, 3000000, 2000000, 24, 54},
    {"b/rgb16-880.bmp", Refused, 127, 64, 16, 66},
    {"b/rletopdown.bmp", Refused, 127, -64, 8, 1062},
    {"b/shortfile.bmp", Refused, 127, 64, 1, 62},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SuiteFile. Without it a failing parameterised test would show the struct as raw bytes instead of
// a name like g/pal8.bmp.
inline void PrintTo(const SuiteFile& file, std::ostream* os)
{
    *os << file.name;
}

}  // namespace bmpsuite
