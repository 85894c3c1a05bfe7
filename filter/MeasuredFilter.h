// The measured descreen: removes a halftone screen of known period from the
// pictures while text, line art and edges keep the scan.
//
// A low-pass sized to the screen's period (three box filters along the rows
// and three down the columns, close to a Gaussian) gives the screen-free
// picture. The contrast of that picture across a distance of about the
// filter's deviation, where the dots no longer count, tells edges from
// flat areas: where it is low the low-passed picture replaces the scan,
// where it is high (text, line art, sharp edges) the scan stays, and in
// between the two are blended. Near bare paper (NearPaper.h), where nothing
// but letters and lines can differ from their low-pass, the scan comes back
// at a far lower contrast. One weight per pixel serves all its channels.
//
// Strip-wise: each call produces a run of rows from the rows around them;
// ContextRows() rows above and below are needed, and where the picture ends
// fewer are given and the outermost given row stands in for the missing
// ones (columns likewise repeat the edge column). So strips give the same
// bytes as the whole picture at once. Samples are 8 or 16 bits, interleaved
// blue, green, red (3 channels) or grey (1). Inside, every sample is 16-bit
// (8-bit ones widened exactly, x 257) and the results are narrowed with
// rounding, so an 8-bit picture comes out as its 16-bit form would, rounded.
//
// Two forms give the same bytes: the plain one takes each step over the
// whole strip, a plane at a time, as the arithmetic reads, and is the
// reference; the fast one (MeasuredRings.h) walks down the strip once over
// rings of rows with the row loops of the best level the CPU runs
// (FilterForm.h: chosen once per process, TESSARO_SCALAR=1 forces Plain).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "filter/FilterForm.h"
#include "filter/MeasuredArithmetic.h"
#include "filter/NearPaper.h"
#include "filter/RowPlaces.h"
#include "filter/ScreenEstimate.h"

class MeasuredRings;

// A screen of this amplitude (8-bit levels) or more gets the full low-pass.
inline constexpr double StrongScreen = 8;
// The low-pass's deviation over the period where one screen is alone (or
// the period is the user's). The best blur of black-only pages lies at 0.38
// to 0.5 periods; against 0.5, their photos at 600 dpi and more gained 0.3
// to 0.85 dB (one lost 0.04), those at 300 and 400 dpi stay on their boxes.
inline constexpr double OneInkDeviation = 0.45;
// Several inks also beat into their rosette (ScreenEstimate::rosette), of
// which a low-pass of half the period leaves a quarter. How much of the
// picture's own detail it is worth giving up for that depends on how far the
// rosette stands out of that detail at its frequency: the share runs from
// RosetteShareLow, where the rosette's power is RosetteProminenceLow times the
// median of its ring or less, to RosetteShareHigh from RosetteProminenceHigh
// on, on a logarithmic scale between. Measured on two generators: the sample's
// several-ink pages, smooth landscapes whose inks beat hard (175 to 1,730
// times the ring), take their best blur at 0.65 to 0.75 periods; a
// print-and-scan simulator's, photographs with detail at the screen's own
// scale (6 to 100 times), at 0.38 to 0.5, a few at 0.55 to 0.67. With a fixed
// 0.625 the second kind's photos fell more than 0.5 dB under the best blur on
// 15 of 30 pages (10 of 14 made afterwards); with the rosette's share on 7
// (5), the first kind's as before on 25 of 26 (11 of 12 made afterwards,
// against 10).
inline constexpr double RosetteShareLow = 0.45;
inline constexpr double RosetteShareHigh = 0.7;
inline constexpr double RosetteProminenceLow = 20;
inline constexpr double RosetteProminenceHigh = 300;
// Where the rosette is among the strong peaks (ScreenEstimate::filterPeriod,
// 1.75 to 2.15 periods long: RosettePeriodsLow), the deviation is at least
// MoireDeviation of its period. A longer moiré is something else: at 2.3
// periods (a 400 dpi elliptical page of a second generator) the rule took
// the photo 1.9 dB under the best blur; from 1.6 to 2.4 it had been, and
// every page whose rule acted measured 1.93 or 1.94.
inline constexpr double MoireDeviation = 0.4;
// The deviation, in pixels, of a scanner's own blur, which the low-pass
// need not add again: about what flatbed scanners show at 300 to 1200 dpi.
inline constexpr double ScannerBlur = 0.75;
// The least deviation of the low-pass, in pixels. The finest screens a scan
// resolves, and the patterns that a screen finer than the scan folds back,
// lie near the scan's Nyquist frequency; the shares above, cut for a weak
// screen, would leave a 300 dpi scan of a 160-175 lpi screen most of them.
// Its boxes are 1, 1, 1 (a deviation of 1.41).
inline constexpr double LeastDeviation = 1.3;
// A weak screen (under StrongScreen) in a picture of much fine detail of its
// own (ScreenEstimate::detail from DetailedPicture levels on) takes a least
// deviation of DetailedLeastDeviation instead: such a screen, folded back
// at 300 dpi as a faint pattern near the scan's Nyquist frequency, costs
// a photograph less than the boxes of 1.41 pixels take of its detail.
// Measured: the simulator's photographs hold 0.46 to 0.6 levels there, the
// sample's smooth landscapes 0.31 to 0.36 (where 0.8 cost the 300 dpi
// pages' photos up to 1.8 dB); on eleven of the simulator's 70 pages, weak
// screens in such photographs, 0.8 gave -0.3 to +1.6 dB of photo (two more
// within 0.5 dB of the best blur) and 0.1 to 0.2 dB of text; 1.0 half of it.
inline constexpr double DetailedLeastDeviation = 0.8;
inline constexpr double DetailedPicture = 0.42;
// The boxes nearest a deviation may still leave a strong screen showing: a
// box damps a frequency by how its width falls against the period, and a
// narrow one (three pixels against a 3.5 px screen) keeps a few percent.
// Where they leave more than ScreenResidualLimit levels of a peak at the
// screen's own frequency or above, the next larger boxes are taken, up to
// MaxResidualGrowth times the deviation. Measured: black-only 300 dpi, 85
// lpi pages whose boxes of 1, 1, 1 left 1.2 and 1.3 levels of the screen
// gained 0.4 and 0.6 dB of photo and 0.045 SSIM with 1, 1, 2; those left
// 0.5 and less lost up to 0.9 dB with it (the photo's detail goes too).
// A moiré below the screen's frequency is the moiré rule's.
inline constexpr double ScreenResidualLimit = 1.0;
inline constexpr double MaxResidualGrowth = 1.3;
inline constexpr double ScreenFrequencyShare = 0.75;

// The contrast where the scan starts to come back, for an edge distance of
// d pixels; it has taken over at twice that. A picture's smooth shading
// differs across 2d in proportion to d, while a letter's edge differs by its
// full step at any distance: so the threshold grows with d, from 40 levels
// at two pixels (the least distance; a screen at 300 dpi, where thin strokes
// lose most of their contrast in the low-pass) to 60 from four pixels on.
// Away from paper (below) the edge test asks for more, EdgeContrastLeast.
int EdgeContrastFrom(int edgeDistance);
// Where the scan comes back it brings its dots. On a sharp scan they swing by
// most of their full contrast, far more than the amplitude of their
// first-order peak, and a photo's edges would keep their screen: there the
// contrast where the scan starts to come back is at least this many times the
// screen's strength as printed (dotStrength), at most 127. A blurred scan's
// dots are soft, and so are its letters, which need the lower contrast of the
// edge distance. Text on a sharp scan comes back through the line and the
// paper tests. Measured on sharp pages of nearly binary dots, a print-and-scan
// simulator's photographs: 2.75 left halos of dots along hair and shoulders;
// 11 gave 16 of its 44 pages' photos 0.7 to 2.4 dB, the sample's text 0.25 dB
// less at most (one page 0.3) and its photos -0.4 to +0.2 dB.
inline constexpr double EdgeScreenShare = 11;
// Whatever the scan, the edge test brings it back only from this contrast
// on: text and line work on paper come back through the paper test, and a
// photo's own edges of a few tens of levels, which the contrast from the
// distance took for edges, came back with their dots. Measured on the
// simulator's pages (photographs with fine detail), with PaperReachShare 3.5
// rather than 3: 90 gave seven of its 70 screened pages 0.3 to 2.0 dB and
// 0.01 SSIM of photo (the most on soft scans at 400 and 600 dpi, whose
// contrast had been 40 to 50) and lost no page's text; the sample's pages
// moved by -0.35 to +0.25 dB of photo and lost 0.2 dB of text at most, one
// elliptical page's 0.13 (without the longer reach, 0.5 dB short of its
// scan's). 80 and 100 did about as well; 70 less.
inline constexpr int EdgeContrastLeast = 90;
// How sharp a scan is, from the screen's second-order peak over its first,
// both as printed (ScreenEstimate::secondOrder, PrintedAmplitude): up to
// SoftSumShare a scan counts as soft, from SharpSumShare as sharp. Measured
// on generated pages: 0.06 to 0.26 on scans of a 0.75 px blur at 300 and 400
// dpi, 0.29 to 1.0 on those of 0.5 px or less; but the share depends on the
// picture's tones too, and a sharp scan taken for soft loses far more (its
// photo's edges keep the screen) than a soft one taken for sharp (thin
// letters lose a few tenths of a dB), so the doubt goes to sharp.
inline constexpr double SoftSumShare = 0.12;
inline constexpr double SharpSumShare = 0.22;
// The line test's least window on a sharp scan, in pixels. Sharp dots near
// the scan's Nyquist frequency beat with the pixel grid into short straight
// runs, which a window of two periods (four or five pixels) takes for lines.
// (On a soft scan there are none, and a wider window loses thin letters.)
inline constexpr double LeastCoherenceWindow = 11;
// The line test starts at least this far above the coherence the screen's
// own dots give the gradients (ScreenEstimate::coherence): elliptical dots,
// or one ink far stronger than the rest, point one way over a whole photo
// and would otherwise pass for lines. That coherence is the page's mean;
// where the tone joins one ink's elliptical dots into chains, those are
// lines over the whole window, so a single ink's counts twice (measured:
// single-ink pages with a mean of 0.44 and 0.52 needed the test to start
// at 0.85). Several inks' start InksCoherenceMargin above their mean:
// where the simulator's elliptical chains show a mean of 0.27 to
// 0.44, 0.1 kept them in its photos once the low-pass was sized to the
// rosette; 0.2 gave seven of them 0.1 to 4.8 dB, and the sample's
// elliptical pages (0.43 to 0.63) 0.1 to 0.4 dB less text.
inline constexpr double ScreenCoherenceMargin = 0.1;
inline constexpr double InksCoherenceMargin = 0.2;
// Where the line test's range was raised so, windows that point the
// screen's way count as lines only as far as the low-pass shows a ridge or
// an edge there, from ScreenLineContrastLow 8-bit levels, fully from
// ScreenLineContrastHigh: the dots' chains repeat at the period, which the
// low-pass takes away, while a line or a letter's stroke stays in it.
// Measured on elliptical dots of four inks where one ink dominates (green
// of cyan and yellow), whose chains are coherent past the raised range: a
// 600 dpi page's photo 38.6 to 40.1 dB, text within 0.1 dB; the sample's
// elliptical pages lose 0.1 to 0.3 dB of text, still above the scan. 4 to
// 12 kept more of the chains, 8 to 20 lost 1 dB of text, while the
// screen's way was half of all ways. Within ScreenWayCone fewer rules count
// as that way, and chains on a photo's own slopes, which show in the
// low-pass, want more: 8 to 16 gave elliptical photos up to 0.38 dB for at
// most 0.1 dB of text (10 to 20: 0.40 for 0.21; 6 to 12 before).
inline constexpr int ScreenLineContrastLow = 8;
inline constexpr int ScreenLineContrastHigh = 16;
// "The screen's way" is within ScreenWayCone degrees of the direction the
// screen's gradients take. Several inks at the classic angles, 30 degrees
// apart, join their chains up to 30 degrees off that direction, and further
// where the measured direction lies between two inks'; rules and lines of
// line art a little further off, packed closer than the low-pass can show,
// were taken for chains when half of all ways counted (45). Measured on
// elliptical pages of two generators: 40 gives their text and line art up
// to 1.2 dB more than 45 and no photo loses anything. 35 gave three pages'
// text 0.15 to 0.3 dB more, but an 800 dpi, 175 lpi page's photo 34.5 dB
// instead of 41.6 (the direction measured there lies between two inks'
// chains, the third's 41 degrees off it; 38 gave 41.1); 42 cost two pages'
// text 0.3 to 0.6 dB.
inline constexpr double ScreenWayCone = 40;
// A screen of at most NearNyquistPeriod pixels lies near the scan's Nyquist
// frequency, where its dots beat with the pixel grid into runs that stay
// coherent over even the least window: the line test's range starts
// NearNyquistCoherenceRaise higher there. Measured at 300 dpi, 150 and 175
// lpi: 0.1 gave photos 0.04 to 0.7 dB, text within 0.02 dB; a 400 dpi, 150
// lpi page (2.67 px) was better without. 0.2 cost the sample's text 0.3 dB
// until the paper test kept the letters' edges (EdgeContrastLeast and
// PaperReachShare): since then it gives the simulator's pages at a period
// of 2 pixels 0.3 to 0.7 dB and 0.01 to 0.02 SSIM of photo more than 0.1,
// their text within 0.05 dB (0.3 cost the sample's sharp 300 dpi text up to
// 0.66 dB).
inline constexpr double NearNyquistPeriod = 2.5;
inline constexpr double NearNyquistCoherenceRaise = 0.2;
inline constexpr double OneInkCoherenceFactor = 2.0;
// Near bare paper (NearPaper.h) the scan starts to come back at an 8-bit
// contrast of the low-pass of PaperEdgeContrast over the square of its
// deviation in pixels (at least LeastPaperEdgeLow), and has taken over at
// twice it: a stroke narrower than the deviation keeps about its width over
// 2.5 deviations of its depth, so the larger the low-pass, the less contrast
// thin letters keep. Paper: every channel at least PaperLevel, the luminance
// within PaperFlatness levels over a square of PaperWindowShare periods (a
// little over the square root of two: any window that wide holds a dot of a
// screen at any angle), at least LeastPaperWindow pixels; near: within
// PaperReachShare periods, at least LeastPaperReach pixels. Measured on pages
// of anti-aliased text halftoned like their photos: the letters' thin strokes
// keep 1 to 3 dB more, the photos lose nothing (a solid tint is no paper, so a
// photo's edge against it keeps the screen's contrast). A fixed 15 levels
// served 600 dpi text less well and took light photo areas of 300 dpi scans (a
// sun, paper white) for places to bring the scan back. Over the deviation
// alone (24 / deviation) text of a second generator's pages at 400 and 600
// dpi came 0.1 to 0.5 dB lower. Within two periods the middle of a line of
// small letters, whose gaps hold no flat window, was too far from the paper
// above and below it; three gave their text 0.25 to 0.65 dB more. 3.5 cost
// photos with light areas, whose dots come back near them, up to 0.15 dB,
// while the edge test took the scan back from 40 levels; from
// EdgeContrastLeast it gives back the letters' edges that the edge test
// leaves (0.1 to 0.3 dB of text, photos within 0.1 dB).
// A fine grid of thin rules on paper (0.15 pt at 0.7 mm, cells of 8 pixels at
// 300 dpi) is what decided the rest. Its cells, their rules blurred by the
// scanner, hold about 5 flat pixels: a window of 1.42 periods (7 pixels at
// 3.5) found none, and the low-pass turned the grid into a grey checker (5 to
// 6 dB under the scan's there). A window of 1.3 periods finds them; a flatness
// of 10 levels rather than 16 keeps a photo's faint light dots, which the
// smaller window would otherwise take for paper, out of it (the photos came
// out 0.3 to 0.4 dB better on pages of both generators, up to 0.3 dB worse on
// a few). The low-pass leaves the rules some 35 levels deep, but the contrast
// across 2 × 2 pixels sees 15 to 20 of them: 20 / deviation^2 (10 at 300 dpi,
// 6 at 1.83, the least, 4, from 2.24 on) brings the grid back. Together the
// three took the simulator's text within 0.5 dB of the scan's on all 44 of
// its screened pages (35 before) and the sample's on all, photos as before; 16
// gave text a little more and photos a little less, 24 left two pages' text
// short. Flatness 12 cost photos 0.2 to 0.75 dB, 8 cost text.
inline constexpr double PaperEdgeContrast = 20;
inline constexpr int LeastPaperEdgeLow = 4;
inline constexpr int PaperLevel = 144;
inline constexpr int PaperFlatness = 10;
inline constexpr double PaperWindowShare = 1.3;
inline constexpr int LeastPaperWindow = 3;
inline constexpr double PaperReachShare = 3.5;
inline constexpr int LeastPaperReach = 3;
// Farther from paper, but within FarPaperReach pixels, the scan comes back
// at the edge test's own contrast from the edge distance (EdgeContrastFrom),
// not raised for the screen's strength (at least the contrast near paper).
// At 300 dpi a line of small letters reaches farther from the paper above
// and below it than three periods, and where letters are set close their
// gaps hold no flat window; the low-pass leaves the strokes less contrast
// than a strong screen asks of an edge, and the gaps came out as grey
// smears. Measured on a second generator's pages of anti-aliased type: the
// two at 300 dpi set close gained 0.28 and 0.26 dB of text (the smears
// gone), the rest 0.03 dB or less, photos unchanged; on the sample's pages
// one photo with a light sky lost 0.09 dB (its dots come back along a ridge
// beside the sky), the rest moved 0.01 dB or less. Nearer reaches of 9 or
// 10 pixels at the near contrast gave the text as much and cost that photo
// 0.74 to 1.1 dB. At 3.5 periods of 4 pixels (600 dpi, 150 lpi) and up
// the near reach already covers it.
inline constexpr int FarPaperReach = 12;

struct MeasuredFilterSettings {
    // The period to remove, in pixels; 0 means no screen: the filter copies.
    double period = 0;
    // The screen's amplitude in 8-bit levels and the number of its angles,
    // when measured; 0 when not.
    double strength = 0;
    // The strength before the scanner's pixels averaged it: a screen near
    // the scan's Nyquist frequency loses most of its amplitude in them,
    // though its dots stay as dark and as light. 0 when not measured.
    double dotStrength = 0;
    // 0 for a soft scan, 1 for a sharp one, between where unsure; 0 when not
    // measured.
    double sharpness = 0;
    // The picture's own fine detail (ScreenEstimate::detail); 0 when not
    // measured.
    double detail = 0;
    int angles = 0;
    double moirePeriod = 0;  // the longest period among the strong peaks
    // The spectral peaks the measurement kept (ScreenEstimate::peaks), which
    // the low-pass must damp below ScreenResidualLimit; none when not
    // measured.
    std::vector<ScreenPeak> peaks;
    double residualLimit = ScreenResidualLimit;
    // Where that lies near twice the period, the low-pass's deviation is at
    // least this share of it (MoireDeviation); 0 turns that off.
    double moireShare = MoireDeviation;
    // A factor on the low-pass's deviation (LowPassDeviation).
    double smoothing = 1.0;
    // The rosette's power over the median power of its ring
    // (ScreenEstimate::rosette), 0 when it does not stand out, and the
    // share of the period for several inks from it (RosetteShareLow and the
    // rest); for one ink, oneInkShare.
    double rosetteProminence = 0;
    double rosetteShareLow = RosetteShareLow;
    double rosetteShareHigh = RosetteShareHigh;
    double rosetteProminenceLow = RosetteProminenceLow;
    double rosetteProminenceHigh = RosetteProminenceHigh;
    double oneInkShare = OneInkDeviation;
    double leastDeviation = LeastDeviation;
    // A weak screen's least deviation in a picture of at least
    // detailedPicture levels of detail (DetailedLeastDeviation).
    double detailedLeastDeviation = DetailedLeastDeviation;
    double detailedPicture = DetailedPicture;
    // The distance, as a share of the deviation, over which edge contrast is
    // measured, and the 8-bit contrast where the scan starts to come back
    // and where it has wholly taken over; 0 takes them from the distance
    // (EdgeContrastFrom).
    double edgeReach = 1.0;
    int edgeLow = 0;
    // The derived contrast where the scan starts to come back is at least
    // this (EdgeContrastLeast; 0: from the distance and the screen only).
    int edgeLeast = EdgeContrastLeast;
    int edgeHigh = 0;
    // The derived contrast where the scan starts to come back is at least
    // this many times sharpness times dotStrength (EdgeScreenShare).
    double edgeScreenShare = EdgeScreenShare;
    // Line art and text are one-dimensional at the scale of a screen cell:
    // the gradients of the scan near a line or an edge all point one way,
    // while round dots point every way. Where the coherence of the gradients
    // over a window (a share of the period) is high, the scan stays: from
    // coherenceLow on it starts to come back, at coherenceHigh it has taken
    // over (both in 0..1); a window of 0 turns the test off.
    double coherenceWindow = 2.0;
    // Both ends of the range this much higher near the Nyquist frequency
    // (NearNyquistCoherenceRaise).
    double nearNyquistRaise = NearNyquistCoherenceRaise;
    // The window's least side in pixels on a sharp scan, times sharpness
    // (LeastCoherenceWindow).
    double coherenceLeastWindow = LeastCoherenceWindow;
    double coherenceLow = 0.4;
    double coherenceHigh = 0.7;
    // The coherence the screen alone gives (ScreenEstimate::coherence) and
    // the doubled angle of its direction (ScreenEstimate::coherenceAngle, as
    // the picture is seen): for windows whose gradients point that way the
    // test's range moves up to start above it (ScreenWayCoherence).
    double screenCoherence = 0;
    double screenCoherenceAngle = 0;
    double inksCoherenceMargin = InksCoherenceMargin;
    // Lines that way need the low-pass's contrast from screenLineLow to
    // screenLineHigh (ScreenLineContrastLow); a low of 0 turns that off.
    int screenLineLow = ScreenLineContrastLow;
    int screenLineHigh = ScreenLineContrastHigh;
    // "That way": within this many degrees of the screen's direction
    // (ScreenWayCone; 45 splits every direction into the two halves).
    double screenWayCone = ScreenWayCone;
    // The rows reach the filter bottom up (a BMP's, as stored): the screen's
    // direction is mirrored.
    bool rowsBottomUp = false;
    // The paper test (PaperEdgeContrast and the rest), or none; an edge low
    // of 0 takes it from the deviation.
    bool paperTest = true;
    int paperEdgeLow = 0;
    double paperEdgeContrast = PaperEdgeContrast;
    int paperLevel = PaperLevel;
    int paperFlatness = PaperFlatness;
    double paperWindowShare = PaperWindowShare;
    int paperLeastWindow = LeastPaperWindow;
    double paperReachShare = PaperReachShare;
    int paperLeastReach = LeastPaperReach;
    int paperFarReach = FarPaperReach;  // 0: none

    // A screen found by the measurement, or none; the tuning values the
    // defaults, or those of `tuning`, whose screen's own fields (period to
    // detail) are left unset.
    static MeasuredFilterSettings FromEstimate(const ScreenEstimate& estimate);
    static MeasuredFilterSettings FromEstimate(const ScreenEstimate& estimate, MeasuredFilterSettings tuning);
    // A period given by the user, the tuning values as above.
    static MeasuredFilterSettings ForPeriod(double period);
    static MeasuredFilterSettings ForPeriod(double period, MeasuredFilterSettings tuning);
};

// The low-pass's deviation in pixels for these settings: a share of the
// period, less for a screen weaker than StrongScreen.
double LowPassDeviation(const MeasuredFilterSettings& settings);

// The share of the period for several inks, from the rosette's prominence.
double RosetteShare(const MeasuredFilterSettings& settings);

// Where the line test's range starts for windows that point the screen's
// way: InksCoherenceMargin above the screen's own coherence, or for a
// single ink ScreenCoherenceMargin above twice it (OneInkCoherenceFactor),
// unless the plain range starts higher.
double ScreenWayCoherence(const MeasuredFilterSettings& settings);

// The three box radii, smallest first, of the low-pass of deviation sigma
// for these settings: those nearest it, or larger where they would leave
// more of the screen's peaks than the settings' residual limit.
std::vector<int> LowPassBoxes(double sigma, const MeasuredFilterSettings& settings);

// The user's period must lie in this range of pixels.
inline constexpr double MinScreenPeriod = 1.5;
inline constexpr double MaxScreenPeriod = 64;
inline bool ValidScreenPeriod(double period)
{
    return period >= MinScreenPeriod && period <= MaxScreenPeriod;
}

class MeasuredFilter {
public:
    // channels is 1 or 3; maxRows is the most rows any call produces.
    // Throws std::invalid_argument on a bad shape or period, or a form the
    // CPU does not run. Every form but Plain runs the fast form with that
    // level's row loops.
    MeasuredFilter(int width, int channels, const MeasuredFilterSettings& settings, int maxRows,
                   FilterForm form = ActiveFilterForm());
    ~MeasuredFilter();
    MeasuredFilter(MeasuredFilter&&) noexcept;
    MeasuredFilter& operator=(MeasuredFilter&&) noexcept;

    int ContextRows() const { return context_; }
    FilterForm Form() const { return form_; }
    bool Copies() const { return radii_.empty(); }
    // The low-pass's deviation, its three box radii, the edge distance and
    // the coherence window (with its range where the screen raised it), for
    // reports.
    std::string Describe() const;

    // rows holds rowCount whole rows (width * channels samples each, one
    // after another); writes rows innerBegin..innerEnd-1 of them, filtered,
    // to output, one after another. innerEnd - innerBegin <= maxRows.
    void Filter(const std::uint8_t* rows, int rowCount, int innerBegin, int innerEnd, std::uint8_t* output);
    void Filter(const std::uint16_t* rows, int rowCount, int innerBegin, int innerEnd, std::uint16_t* output);
    // As Filter, for inner rows that begin where the last call's ended: the
    // fast form goes on with what that call worked out of the rows around
    // its end rather than work it out again (the same bytes, and fewer of
    // the context rows read). Where the last call was given fewer than
    // ContextRows() rows after its inner ones, it is Filter.
    void FilterNext(const std::uint8_t* rows, int rowCount, int innerBegin, int innerEnd, std::uint8_t* output);
    void FilterNext(const std::uint16_t* rows, int rowCount, int innerBegin, int innerEnd, std::uint16_t* output);

    // For the calls from now on: where their rows lie (RowPlaces.h). The
    // strides are at least width * channels; 0 <= keepFrom < keepTo <= width.
    // Throws std::invalid_argument otherwise.
    void PlaceRows(const RowPlaces& places);

private:
    template <typename Sample>
    void Run(const Sample* rows, int rowCount, int innerBegin, int innerEnd, Sample* output, bool follows);
    void BoxesAlongRow(const std::uint16_t* in, std::uint16_t* out);
    void LowPass(int paddedRows);
    void StructureTensor(int firstRow, int endRow);
    void WeightRow(int row);
    void NearPaperFlags(int firstRow, int endRow);
    void PaperWeightRow(int row);
    const std::uint16_t* PaddedLowRow(int row);

    int width_, channels_, maxRows_;
    FilterForm form_;
    std::size_t stride_;  // samples per row: width * channels
    RowPlaces places_;
    std::size_t planeRows_ = 0;  // rows of each plane: maxRows + 2 context
    std::vector<int> radii_;     // box radii, the same along rows and down columns
    double deviation_ = 0;       // of the three boxes together
    int edgeDistance_ = 0;
    std::array<int, 2> edgeContrast_{};  // where the scan starts to come back, and has taken over
    int window_ = 0;                     // odd side of the coherence window
    // Along the screen's direction: where the scan starts to come back for
    // lines, and has taken over; raised above the settings' range by the
    // screen's own coherence, or not.
    std::array<double, 2> plainCoherence_{};  // any other way
    bool nearNyquist_ = false;                // which raised it
    std::array<double, 2> screenCoherence_{};
    bool coherenceRaised_ = false;
    measured::LineTest lineTest_;
    // Lines the screen's way by the low-pass's contrast (ScreenLineContrastLow):
    // the contrasts, and the weight each allows; none where the range was
    // not raised.
    std::array<int, 2> screenLineContrast_{};
    std::uint16_t screenLineGate_[256] = {};
    // The paper test: its shape (a window of 0: none), its contrasts near
    // paper and within the far reach, and the weights for those by 8-bit
    // contrast, one after the other.
    PaperShape paper_;
    std::array<int, 2> paperContrast_{}, farPaperContrast_{};
    std::uint16_t paperWeights_[512] = {};
    int context_ = 0;
    std::uint16_t weights_[256] = {};       // blend weight of the scan (0..256) by 8-bit contrast
    std::unique_ptr<MeasuredRings> rings_;  // the fast form's; the members below are the plain form's
    // Planes of 16-bit samples, rows as the picture's (channels interleaved):
    // the scan, the low-pass, a scratch plane.
    std::vector<std::uint16_t> scan_, low_, scratch_;
    // The luminance of the scan in 8-bit levels; the products of its
    // gradients gx gx, gy gy and gx gy, summed along the rows over the
    // window; then down the columns too.
    std::vector<std::int16_t> luma_;
    std::vector<std::int32_t> tensor_, windowed_;
    std::vector<std::int32_t> columnSums_, products_;
    // One row each: running sums down the columns, a row with its ends
    // repeated, the boxes' intermediate rows, prefix sums along a row, the
    // blend weights per pixel and per sample.
    std::vector<std::int32_t> sums_;
    std::vector<std::uint16_t> padded_, along_, alongToo_;
    std::vector<std::uint32_t> prefix_;
    std::vector<std::uint16_t> weightRow_, sampleWeights_;
    // The paper test's flags per plane row (bit rows: near paper, then
    // within the far reach), and a low-pass row with its ends repeated the
    // edge distance.
    std::unique_ptr<NearPaper> nearPaperTest_;
    std::size_t paperWords_ = 0;
    std::vector<measured::BitWord> nearPaper_;
    std::vector<std::uint16_t> paddedLow_;
    // A row of line weights, and which of its windows point the screen's way.
    std::vector<std::uint16_t> lineRow_;
    std::vector<std::uint8_t> screenWayRow_;
};
