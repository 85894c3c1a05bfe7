// Where the continuous-tone picture comes from: the synthetic scene, or in
// tests a flat tone.
#pragma once

#include <span>

#include "tools/sample/Rgb.h"

class ToneSource {
public:
    virtual ~ToneSource() = default;
    // Fills row y (0 at the top of the page), one colour per pixel.
    virtual void Row(int y, std::span<Rgb> row) const = 0;
};
