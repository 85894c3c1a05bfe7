// What the screen measurement found in an image: whether a halftone screen
// shows, its period and angles, how strong it is, and the period the
// measured filter must remove.
#pragma once

#include <string>
#include <vector>

// One peak of the luminance spectrum, in cycles per pixel (x to the right,
// y down the picture).
struct ScreenPeak {
    double fx = 0, fy = 0;
    double amplitude = 0;   // of the cosine it stands for, in 8-bit levels
    double prominence = 0;  // its power over the median power at its frequency
};

struct ScreenEstimate {
    bool found = false;
    // The period of the strongest screen in pixels (the spacing of its dots
    // along the screen's axes) and its angles in degrees, 0 up to 90,
    // counter-clockwise as the picture is seen.
    double period = 0;
    std::vector<double> angles;
    double strength = 0;  // amplitude of the strongest peak, 8-bit levels
    // The second-order peak at the sum or the difference of the strongest
    // peak and its partner a quarter turn away: its frequency as that sum
    // (which may lie past the scan's Nyquist frequency: it shows folded
    // back) and the amplitude it shows; 0 when there is none. A scanner's
    // blur damps it far more than the first-order peaks, being twice as far
    // out.
    ScreenPeak secondOrder;
    // The inks' rosette: among the differences and sums of two first-order
    // peaks at different angles that lie 1.75 to 2.15 periods long (1.93 at
    // the classic angles, 30 degrees apart), the one that stands furthest
    // above the median power of its ring; its prominence 0 when none stands
    // out. How far it stands out of the picture's own content at its
    // frequency says what removing it is worth against that content.
    ScreenPeak rosette;
    // The coherence the screen alone gives the gradients of the scan, as the
    // measured filter's line test takes them (central differences, over a
    // window): 0 where the dots point every way (round dots of one ink), up
    // to 1 for a screen of lines. Elliptical dots, and one ink stronger than
    // the others, give between.
    double coherence = 0;
    // The direction those gradients take, as the doubled angle of the
    // tensor's main axis: atan2(2 xy, xx - yy) in radians, y running down
    // the picture.
    double coherenceAngle = 0;
    // The longest period among the strong peaks: the fundamental for a
    // resolved screen, longer where a screen finer than the scan folds back
    // as moiré. The filter's low-pass is sized to it.
    double filterPeriod = 0;
    std::vector<ScreenPeak> peaks;  // strongest first
    // How much the picture itself holds at a fifth of a cycle per pixel,
    // finer than most of a photograph and coarser than any screen the scan
    // resolves: the median power there, as the amplitude in 8-bit levels of
    // a peak of that power (below, DetailFrequency).
    double detail = 0;
};

// Where the inks' rosette lies, in periods of the main screen: screens at
// the classic angles, 30 degrees apart, beat at 1 / (2 sin 15°) = 1.93
// periods.
inline constexpr double RosettePeriodsLow = 1.75;
inline constexpr double RosettePeriodsHigh = 2.15;

// What a pixel's averaging over its width keeps of a cosine of frequency f
// (cycles per pixel): sin(pi f) / (pi f).
double PixelAperture(double f);
// A peak's amplitude before the scan's pixels averaged it.
double PrintedAmplitude(const ScreenPeak& peak);

// One line for a report: "screen: period 4.0 px, angles 15/45/75°, strength
// 31.2 levels" (with the low-pass's period where it differs), or "no screen
// found".
std::string DescribeEstimate(const ScreenEstimate& estimate);
