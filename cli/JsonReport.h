// The run's report: one JSON object per input, a line each, appended to a
// file as each input ends, so a report survives a run that is stopped.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "job/Batch.h"

class JsonReport {
public:
    // Opens path for appending ("-": standard output), making its folder
    // when missing. False, with the reason in error, when it cannot.
    bool Open(const std::string& path, std::string& error);

    // Adds the item's line and flushes it; false when it could not be written.
    bool Add(const ItemReport& report, const JobSettings& settings);

private:
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_{nullptr, &std::fclose};
    std::FILE* out_ = nullptr;
};

// A JSON string literal for text that should be UTF-8. Bytes that are not
// UTF-8 (a file name may hold any) become \udc80..\udcff, as Python's
// "surrogateescape" decodes them, so the name can be recovered exactly.
std::string JsonString(const std::string& text);
