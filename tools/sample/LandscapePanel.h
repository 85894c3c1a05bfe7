// A photo-like landscape: a sky graded from deep blue to a pale horizon with
// a sun glow and soft clouds, three rolling hills from hazy to nearly black,
// and two shaded balls, one in skin tone, casting soft shadows. Smooth tones
// everywhere, with edges of every softness; the seed moves everything.
#pragma once

#include <vector>

#include "tools/sample/Panel.h"
#include "tools/sample/Rng.h"
#include "tools/sample/ValueNoise.h"

class LandscapePanel final : public Panel {
public:
    LandscapePanel(const Raster& raster, const RectMm& rect, Rng& rng);
    void PaintRow(int y, std::span<Rgb> row) const override;

private:
    struct Blob {
        double x, y, radiusX, radiusY, strength;
    };
    struct Ball {
        double x, y, radius;
        Rgb colour;
    };
    struct Hill {
        Rgb colour;
        double texture;
        std::vector<double> horizon;  // y in mm, per pixel column
    };

    Rgb Sky(double x, double y) const;
    Rgb Shaded(const Ball& ball, double x, double y) const;

    double sunX_, sunY_, sunRadius_;
    std::vector<Blob> clouds_;
    std::vector<Hill> hills_;  // far to near
    std::vector<Blob> shadows_;
    std::vector<Ball> balls_;
    ValueNoise texture_;
};
