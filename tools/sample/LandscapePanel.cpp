/*
 * The constructor makes all the random choices once and stores the results in mm; painting a row
 * only reads them, so rows can be painted in any order. Each pixel starts as sky, the hills go
 * over it from far to near, the shadows darken what is there, and the balls come last so that they
 * cover the shadows beneath them. Hills, shadows and balls are drawn in the order of their
 * vectors.
 */
#include "tools/sample/LandscapePanel.h"

#include <cmath>
#include <numbers>

#include "tools/sample/Coverage.h"

namespace {

constexpr Rgb SkyTop{0.20f, 0.40f, 0.78f};
constexpr Rgb SkyHorizon{0.82f, 0.89f, 0.96f};
constexpr Rgb SunLight{1.0f, 0.97f, 0.86f};

double Square(double v)
{
    return v * v;
}

}  // namespace

// Each draw from rng shifts all later ones, so adding, removing or reordering a draw changes the
// rest of the picture for the same seed. The first number goes to texture_.
LandscapePanel::LandscapePanel(const Raster& raster, const RectMm& rect, Rng& rng)
    : Panel(raster, rect), texture_(rng.Next(), 0.9)
{
    const double w = rect.Width(), h = rect.Height();
    sunX_ = rect.left + w * rng.Uniform(0.55, 0.85);
    sunY_ = rect.top + h * rng.Uniform(0.12, 0.25);
    sunRadius_ = h * 0.05;

    // Braced initialisers are evaluated left to right, so a cloud's five draws come in the same
    // order with every compiler; the arguments of a plain function call have no such guarantee.
    for (int k = 0; k < 6; ++k)
        clouds_.push_back({rect.left + w * rng.Uniform(0.0, 1.0), rect.top + h * rng.Uniform(0.05, 0.35),
                           w * rng.Uniform(0.08, 0.2), h * rng.Uniform(0.025, 0.06), rng.Uniform(0.5, 0.85)});

    const Rgb hillColours[] = {{0.52f, 0.60f, 0.68f}, {0.34f, 0.55f, 0.28f}, {0.12f, 0.24f, 0.09f}};
    const double hillBases[] = {0.50, 0.64, 0.80};
    const double hillTextures[] = {0.03, 0.06, 0.10};
    for (int k = 0; k < 3; ++k) {
        // The horizon is as wide as the page so that it can be indexed by page column, but only
        // the panel's own columns are filled.
        Hill hill{hillColours[k], hillTextures[k], std::vector<double>(raster.width)};
        double amplitude[3], frequency[3], phase[3];
        for (int i = 0; i < 3; ++i) {
            // Together the three waves move a crest by less than 0.05 * (1 + 1/2 + 1/3), about
            // 0.092 of the height. Two bases only 0.14 apart can therefore still cross, and the
            // painting order settles which hill shows.
            amplitude[i] = h * 0.05 / (i + 1) * rng.Uniform(0.5, 1.0);
            frequency[i] = (i + 1) * rng.Uniform(0.7, 1.6);
            phase[i] = rng.Uniform(0.0, 2 * std::numbers::pi);
        }
        for (int x = firstColumn_; x < endColumn_; ++x) {
            double y = rect.top + h * hillBases[k];
            for (int i = 0; i < 3; ++i)
                y += amplitude[i] * std::sin(2 * std::numbers::pi * frequency[i] * Across(x) + phase[i]);
            hill.horizon[x] = y;
        }
        hills_.push_back(std::move(hill));
    }

    balls_.push_back({rect.left + w * rng.Uniform(0.22, 0.34),
                      rect.top + h * rng.Uniform(0.58, 0.66),
                      h * 0.17,
                      {0.93f, 0.74f, 0.62f}});
    balls_.push_back({rect.left + w * rng.Uniform(0.6, 0.75),
                      rect.top + h * rng.Uniform(0.76, 0.82),
                      h * 0.08,
                      {0.86f, 0.16f, 0.12f}});
    for (const Ball& ball : balls_)
        shadows_.push_back(
            {ball.x + ball.radius * 0.5, ball.y + ball.radius * 0.95, ball.radius * 1.3, ball.radius * 0.3, 0.6});
}

Rgb LandscapePanel::Sky(double x, double y) const
{
    // The gradient ends at 55 % of the height, and anything lower keeps the horizon colour.
    const double t = std::clamp((y - rect_.top) / (rect_.Height() * 0.55), 0.0, 1.0);
    Rgb sky = Mix(SkyTop, SkyHorizon, t);
    const double sunDistance = std::hypot(x - sunX_, y - sunY_);
    sky = Mix(sky, SunLight, 0.85 * std::exp(-Square(sunDistance / (sunRadius_ * 4))));
    for (const Blob& cloud : clouds_) {
        const double e = Square((x - cloud.x) / cloud.radiusX) + Square((y - cloud.y) / cloud.radiusY);
        // Past four radii the cloud's weight is under exp(-16), about 1e-7, too little to show in
        // an 8-bit level.
        if (e < 16)
            sky = Mix(sky, Rgb{}, cloud.strength * std::exp(-e));
    }
    return Mix(sky, SunLight, EdgeCoverage(sunRadius_ - sunDistance, raster_.PitchMm()));
}

Rgb LandscapePanel::Shaded(const Ball& ball, double x, double y) const
{
    const double nx = (x - ball.x) / ball.radius, ny = (y - ball.y) / ball.radius;
    // Pixels on the soft rim can have centres just outside the ball, where the root's argument
    // would be negative and give NaN.
    const double nz = std::sqrt(std::max(0.0, 1.0 - nx * nx - ny * ny));
    // Light from the upper left, in front.
    constexpr double lx = -0.48, ly = -0.56, lz = 0.675;
    const double diffuse = std::max(0.0, nx * lx + ny * ly + nz * lz);
    const double highlight = std::pow(std::max(0.0, nx * (lx * 0.5) + ny * (ly * 0.5) + nz * (lz + 1.0) * 0.5), 40.0);
    const Rgb lit = Scale(ball.colour, 0.18 + 0.82 * diffuse);
    return Mix(lit, Rgb{}, 0.6 * highlight);
}

void LandscapePanel::PaintRow(int y, std::span<Rgb> row) const
{
    const double py = raster_.Y(y);
    const double pitch = raster_.PitchMm();
    // At 600 dpi a pixel is 0.042 mm, so crests fade over 0.15 mm, or 3.5 pixels; below about 169
    // dpi the fade is one pixel wide.
    const double edgeSoftness = std::max(pitch, 0.15);
    for (int x = firstColumn_; x < endColumn_; ++x) {
        const double px = raster_.X(x);
        Rgb colour = Sky(px, py);
        for (const Hill& hill : hills_) {
            const double below = py - hill.horizon[x];
            const double cover = std::clamp(below / edgeSoftness + 0.5, 0.0, 1.0);
            if (cover <= 0)
                continue;
            // Hills darken away from their crest and carry a little texture.
            const double depth = std::clamp(below / (rect_.Height() * 0.3), 0.0, 1.0);
            const double shade = (1.0 - 0.45 * depth) * (1.0 + hill.texture * texture_.At(px, py));
            colour = Mix(colour, Scale(hill.colour, shade), cover);
        }
        for (const Blob& shadow : shadows_) {
            const double e = Square((px - shadow.x) / shadow.radiusX) + Square((py - shadow.y) / shadow.radiusY);
            // Shadows multiply the colour, so hill texture stays visible in them; at the centre a
            // strength of 0.6 leaves 40 % of the light.
            if (e < 16)
                colour = Scale(colour, 1.0 - shadow.strength * std::exp(-e));
        }
        for (const Ball& ball : balls_) {
            const double distance = std::hypot(px - ball.x, py - ball.y);
            const double cover = EdgeCoverage(ball.radius - distance, pitch);
            if (cover > 0)
                colour = Mix(colour, Shaded(ball, px, py), cover);
        }
        row[x] = colour;
    }
}
