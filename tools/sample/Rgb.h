// A colour as reflectance per channel, 0 (no light) to 1 (white paper).
#pragma once

#include <algorithm>
#include <cstdint>

struct Rgb {
    float r = 1, g = 1, b = 1;
};

inline Rgb Mix(Rgb a, Rgb b, double t)
{
    const auto f = static_cast<float>(t);
    return {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f};
}

inline Rgb Scale(Rgb a, double k)
{
    const auto f = static_cast<float>(k);
    return {a.r * f, a.g * f, a.b * f};
}

// One channel as a BMP sample, rounded to the nearest level.
inline std::uint8_t ToLevel(double reflectance)
{
    return static_cast<std::uint8_t>(std::clamp(reflectance * 255.0 + 0.5, 0.0, 255.0));
}
