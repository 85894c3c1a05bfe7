// How much of a pixel a shape covers, for shapes whose edges are straight
// at the scale of one pixel. The pixel is treated as a box of width pitch
// across the edge, which keeps thin lines at their true mean tone instead
// of letting them flicker between pixels.
#pragma once

#include <algorithm>
#include <cmath>

// A shape whose edge is signedDistance away from the pixel centre
// (positive: the centre is inside).
inline double EdgeCoverage(double signedDistance, double pitch)
{
    return std::clamp(signedDistance / pitch + 0.5, 0.0, 1.0);
}

// A band (a line or a stroke) of halfWidth on each side of its centre line,
// whose centre line is distance away from the pixel centre.
inline double BandCoverage(double distance, double halfWidth, double pitch)
{
    const double d = std::abs(distance);
    const double inside = std::min(d + pitch / 2, halfWidth) - std::max(d - pitch / 2, -halfWidth);
    return std::clamp(inside / pitch, 0.0, 1.0);
}

// Distance from point (px, py) to the segment (ax, ay)-(bx, by).
inline double SegmentDistance(double px, double py, double ax, double ay, double bx, double by)
{
    const double dx = bx - ax, dy = by - ay;
    const double length2 = dx * dx + dy * dy;
    double t = length2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / length2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}
