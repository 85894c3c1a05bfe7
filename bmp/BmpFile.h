// Reading and writing uncompressed BMP files a few rows at a time, so that a
// job never holds more than one strip of an image in memory.
//
// One input file and one output file can be open at a time, each kept in
// module-level state. Every operation returns 0 for success and -1 for
// failure; an operation that fails prints one line on stderr and has already
// closed its own file, so the caller must not close that side again.
//
// Rows travel in the file's stored order (the first stored row is the
// picture's bottom row in a bottom-up file), back to back in the caller's
// buffer without the file's padding to 4 bytes.
#pragma once

#include <cstdint>

// Opens a regular file, checks its headers (uncompressed, 8 or 24 bits per
// pixel, an info header of at least 40 bytes) and positions it at the first
// pixel row. The height is handed back as stored, negative for a top-down
// file. On failure the outputs are left untouched.
int BmpOpen(std::int32_t* width, std::int32_t* height, std::int32_t* bitCount, const char* path);

// Reads the next count rows into buffer. A row that the file cannot deliver
// in full is a read failure; a missing padding after the last row is not.
int BmpReadRows(std::uint8_t* buffer, int count);

// Closes the input file.
int BmpClose();

// Whether the open input holds every byte of rows rows from its pixel data
// on (the padding of the very last row may be missing).
bool BmpInputHoldsRows(std::int64_t rows);

// Whether path names the open input file itself, through whatever name or link.
bool BmpIsInputFile(const char* path);

// Starts an output file with provisional headers. Nothing appears under path
// until BmpFinish succeeds; an existing file of that name stays untouched
// until then. A top-down output stores its final height negative.
int BmpCreate(std::int32_t width, std::int32_t bitCount, const char* path, bool topDown = false);

// Appends count rows taken back to back from buffer, each padded with zeros.
int BmpWriteRows(const std::uint8_t* buffer, int count);

// Rewrites both headers with the final size and row count and puts the file
// in place under its name, replacing any earlier file of that name.
int BmpFinish();

// Drops an unfinished output: nothing is left under its name.
void BmpAbandon();
