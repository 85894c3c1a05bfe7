// The program's version data: numbers and the texts shown by the system's
// file properties and by package metadata.
#pragma once

#include "res/Version.h"

struct VersionInfo {
    int fileVersion[4];
    int productVersion[4];
    const char* fileVersionText;
    const char* productVersionText;
    const char* fileDescription;
    const char* internalName;
    const char* originalFileName;
    const char* productName;
};

inline constexpr VersionInfo TessaroVersionInfo{
    {TESSARO_VERSION_MAJOR, TESSARO_VERSION_MINOR, TESSARO_VERSION_PATCH, TESSARO_VERSION_TWEAK},
    {TESSARO_VERSION_MAJOR, TESSARO_VERSION_MINOR, TESSARO_VERSION_PATCH, TESSARO_VERSION_TWEAK},
    TESSARO_VERSION_LIST_TEXT,
    TESSARO_VERSION_LIST_TEXT,
    "Tessaro MFC Application",
    "Tessaro",
    "Tessaro.EXE",
    "Tessaro Application",
};
