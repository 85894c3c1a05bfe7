// The preview's arithmetic: box means of a level, display pixels, zoom
// steps and levels, where picture pixels land in a pane, and the
// measurement's line. Expected values worked out by hand.
#include <QRgb>
#include <gtest/gtest.h>
#include <random>

#include "studio/LevelImage.h"
#include "studio/ScreenText.h"
#include "studio/TileKey.h"
#include "studio/ViewGeometry.h"

namespace {

// A 3 x 3 grey picture, 0 10 20 / 30 40 50 / 60 70 80 as seen.
QImage LevelOfGrid(int level, bool bottomUp)
{
    const PictureShape shape{3, 3, 1, 1, bottomUp};
    const std::uint8_t rows[3][3] = {{0, 10, 20}, {30, 40, 50}, {60, 70, 80}};
    LevelImage image(shape, level, QRect(QPoint(0, 0), LevelSize(shape, level)));
    for (int stored = 0; stored < 3; ++stored)
        image.AddRow(stored, 0, rows[shape.DisplayRow(stored)], 3);
    return image.Finish();
}

TEST(LevelImage, BoxMeansWithSmallerBoxesAtTheEdges)
{
    for (const bool bottomUp : {false, true}) {
        const QImage level = LevelOfGrid(1, bottomUp);
        ASSERT_EQ(level.size(), QSize(2, 2));
        // (0 + 10 + 30 + 40) / 4, (20 + 50) / 2, (60 + 70) / 2, 80.
        EXPECT_EQ(qGray(level.pixel(0, 0)), 20);
        EXPECT_EQ(qGray(level.pixel(1, 0)), 35);
        EXPECT_EQ(qGray(level.pixel(0, 1)), 65);
        EXPECT_EQ(qGray(level.pixel(1, 1)), 80);
        // Level 0 is the picture itself; level 2 one box: 360 / 9.
        EXPECT_EQ(qGray(LevelOfGrid(0, bottomUp).pixel(2, 1)), 50);
        EXPECT_EQ(qGray(LevelOfGrid(2, bottomUp).pixel(0, 0)), 40);
    }
}

TEST(LevelImage, ColourRowsFromAnyColumnAddToTheirBoxes)
{
    // 8-bit blue, green, red; a 5 x 1 picture added as columns 0..2 and
    // 3..4, so the second piece starts inside a box of level 1 and of level 2.
    const PictureShape shape{5, 1, 3, 1, false};
    const std::uint8_t left[] = {10, 20, 30, 11, 21, 31, 12, 22, 32};
    const std::uint8_t right[] = {13, 23, 33, 14, 24, 34};
    for (const int level : {1, 2}) {
        LevelImage image(shape, level, QRect(QPoint(0, 0), LevelSize(shape, level)));
        image.AddRow(0, 0, left, 3);
        image.AddRow(0, 3, right, 2);
        const QImage shown = image.Finish();
        if (level == 1) {
            ASSERT_EQ(shown.size(), QSize(3, 1));
            // Boxes {0, 1}, {2, 3}, {4}: red (30 + 31) / 2 = 30.5 -> 31, (32 + 33) / 2 -> 33, 34.
            EXPECT_EQ(shown.pixel(0, 0), qRgb(31, 21, 11));
            EXPECT_EQ(shown.pixel(1, 0), qRgb(33, 23, 13));
            EXPECT_EQ(shown.pixel(2, 0), qRgb(34, 24, 14));
        } else {
            ASSERT_EQ(shown.size(), QSize(2, 1));
            // Boxes {0..3}: red 126 / 4 = 31.5 -> 32; {4}.
            EXPECT_EQ(shown.pixel(0, 0), qRgb(32, 22, 12));
            EXPECT_EQ(shown.pixel(1, 0), qRgb(34, 24, 14));
        }
    }
}

TEST(LevelImage, SixteenBitSamplesAddAsTheirEightBitLevels)
{
    // 257 k is level k; 32767 is 127.498, level 127. Level 1, one box:
    // (10 + 20 + 30 + 127) / 4 = 46.75 -> 47.
    const PictureShape shape{2, 2, 1, 2, false};
    const std::uint16_t rows[2][2] = {{257 * 10, 257 * 20}, {257 * 30, 32767}};
    LevelImage image(shape, 1, QRect(0, 0, 1, 1));
    for (int stored = 0; stored < 2; ++stored)
        image.AddRow(stored, 0, reinterpret_cast<const std::uint8_t*>(rows[stored]), 2);
    EXPECT_EQ(qGray(image.Finish().pixel(0, 0)), 47);
}

TEST(LevelImage, MeansRoundToNearest)
{
    // 1 + 2 = 3 over two pixels: 1.5 rounds up to 2.
    const PictureShape shape{2, 1, 1, 1, false};
    const std::uint8_t row[] = {1, 2};
    LevelImage image(shape, 1, QRect(0, 0, 1, 1));
    image.AddRow(0, 0, row, 2);
    EXPECT_EQ(qGray(image.Finish().pixel(0, 0)), 2);
}

struct SummingCase {
    const char* name;
    PictureShape shape;
    int level;
    QRect area;     // display pixels at the level
    int least = 0;  // the least sample
};

const SummingCase SummingCases[] = {
    {"rgb8_level1_whole", {37, 29, 3, 1, false}, 1, {0, 0, 19, 15}},
    {"rgb8_bottomUp_level3_inner", {203, 150, 3, 1, true}, 3, {5, 3, 13, 11}},
    {"grey8_level2_rightBottomEdge", {101, 77, 1, 1, false}, 2, {20, 15, 6, 5}},
    {"rgb16_bottomUp_level4_edge", {90, 70, 3, 2, true}, 4, {3, 2, 3, 3}},
    {"grey16_level1", {33, 20, 1, 2, false}, 1, {4, 0, 13, 10}},
    // Boxes of 512 rows near white: the column sums go to the boxes before 16 bits overflow.
    {"grey8_level9_tallBoxes", {700, 1100, 1, 1, true}, 9, {0, 0, 2, 3}, 250},
};

// Summed down the columns, the sums are the plain form's, with rows given
// in pieces that start anywhere.
TEST(LevelImage, DownTheColumnsEqualsBoxByBox)
{
    for (const SummingCase& c : SummingCases) {
        SCOPED_TRACE(c.name);
        const PictureShape& shape = c.shape;
        std::mt19937 random(7);
        std::vector<std::uint8_t> samples(shape.Bytes());
        for (std::uint8_t& sample : samples)
            sample = static_cast<std::uint8_t>(c.least + random() % (256 - c.least));
        LevelImage plain(shape, c.level, c.area, LevelImage::Summing::BoxByBox);
        LevelImage fast(shape, c.level, c.area, LevelImage::Summing::DownColumns);
        const QRect area = plain.PictureArea();
        ASSERT_EQ(area, fast.PictureArea());
        const std::int64_t first = shape.StoredRow(shape.bottomUp ? area.bottom() : area.top());
        for (std::int64_t stored = first; stored < first + area.height(); ++stored) {
            const std::uint8_t* row = samples.data() + stored * shape.RowBytes();
            const int cut = area.x() + static_cast<int>(random() % (area.width() + 1));
            for (const auto& [from, to] : {std::pair{area.x(), cut}, std::pair{cut, area.x() + area.width()}})
                if (to > from)
                    for (LevelImage* image : {&plain, &fast})
                        image->AddRow(stored, from, row + from * shape.PixelBytes(), to - from);
        }
        EXPECT_EQ(fast.Finish(), plain.Finish());
    }
}

TEST(ToDisplay, ChannelsAndDepths)
{
    QRgb out[2];
    const std::uint8_t bgr[] = {1, 2, 3, 250, 251, 252};
    ToDisplay({2, 1, 3, 1, false}, bgr, 2, out);
    EXPECT_EQ(out[0], qRgb(3, 2, 1));
    EXPECT_EQ(out[1], qRgb(252, 251, 250));
    // 16-bit: 257 k is level k; 32767 is 127.498, 32896 is 128.
    const std::uint16_t wide[] = {257 * 200, 32767, 32896, 65535, 0, 128};
    ToDisplay({2, 1, 3, 2, false}, reinterpret_cast<const std::uint8_t*>(wide), 2, out);
    EXPECT_EQ(out[0], qRgb(128, 127, 200));
    EXPECT_EQ(out[1], qRgb(0, 0, 255));
    const std::uint8_t grey[] = {77};
    ToDisplay({1, 1, 1, 1, false}, grey, 1, out);
    EXPECT_EQ(out[0], qRgb(77, 77, 77));
}

TEST(Zoom, StepsBetweenFitAndEightHundredPercent)
{
    EXPECT_DOUBLE_EQ(NextZoom(1, true, 0.1), 1.5);
    EXPECT_DOUBLE_EQ(NextZoom(3, true, 0.1), 4);
    EXPECT_DOUBLE_EQ(NextZoom(8, true, 0.1), 8);
    EXPECT_DOUBLE_EQ(NextZoom(1, false, 0.1), 2.0 / 3);
    // From between two steps, the next one; never below the lowest.
    EXPECT_DOUBLE_EQ(NextZoom(0.2, true, 0.2), 0.25);
    EXPECT_DOUBLE_EQ(NextZoom(0.25, false, 0.2), 0.2);
    EXPECT_DOUBLE_EQ(FitZoom(QSizeF(1000, 500), QSize(4000, 1000)), 0.25);
}

TEST(Zoom, LevelsAreAtLeastAsFineAsTheScreen)
{
    EXPECT_EQ(LevelFor(8, 5), 0);
    EXPECT_EQ(LevelFor(1, 5), 0);
    EXPECT_EQ(LevelFor(0.75, 5), 0);
    EXPECT_EQ(LevelFor(0.5, 5), 1);
    EXPECT_EQ(LevelFor(0.3, 5), 1);
    EXPECT_EQ(LevelFor(0.25, 5), 2);
    EXPECT_EQ(LevelFor(0.01, 3), 3);
}

TEST(PaneView, PicturePixelsCoverWholeDevicePixels)
{
    // 400 % in a pane 101 wide at x 10, centred on picture point (50.3, 20):
    // the origin rounds to a whole device pixel, 50.5 - 201.2 -> -151.
    const PaneView view{QRect(10, 0, 101, 60), 1, 4, QPointF(50.3, 20)};
    EXPECT_EQ(view.ToWidget(QPointF(0, 0)), QPointF(10 - 151, 30 - 80));
    EXPECT_EQ(view.ToWidget(QPointF(50, 20)), QPointF(10 - 151 + 200, 30));
    EXPECT_EQ(view.ToPicture(QPointF(10 - 151 + 202, 32)), QPointF(50.5, 20.5));
    // At 200 % scale a logical pixel is two device pixels.
    const PaneView hiDpi{QRect(0, 0, 100, 100), 2, 1, QPointF(100, 100)};
    EXPECT_EQ(hiDpi.ToWidget(QPointF(100, 100)), QPointF(50, 50));
    EXPECT_EQ(hiDpi.ToPicture(QPointF(0, 0)), QPointF(0, 0));
}

TEST(TileKey, AreasEndWithThePicture)
{
    const PictureShape shape{1000, 600, 3, 1, false};
    TileKey key;
    key.level = 1;  // 500 x 300 at level 1
    key.column = 1;
    key.row = 1;
    EXPECT_EQ(TileArea(shape, key), QRect(256, 256, 244, 44));
}

struct PiecesCase {
    const char* name;
    int level, column, row;
    std::vector<QRect> missing;  // display pixels of the level
    std::vector<QRect> pieces;
};

// A 10000 x 3000 picture. At level 0 the grid is 64 pixels and a tile one
// piece wide; at level 4 the grid is 4 display pixels, a piece at most 64.
const PiecesCase PiecesCases[] = {
    {"level0_onTheGrid", 0, 1, 0, {{256 + 10, 20, 5, 5}}, {{256, 0, 64, 64}}},
    {"level0_twoRectsOneSquare", 0, 0, 0, {{3, 3, 2, 2}, {40, 50, 10, 2}}, {{0, 0, 64, 64}}},
    {"level4_cutEvery64",
     4,
     1,
     0,
     {{300, 10, 150, 20}},
     {{300, 8, 20, 24}, {320, 8, 64, 24}, {384, 8, 64, 24}, {448, 8, 4, 24}}},
    // 10000 / 16 = 625 columns, 3000 / 16 = 188 rows at level 4: the last
    // tile is 113 x 188 and the grid stops at its edge.
    {"level4_atThePicturesEdge", 4, 2, 0, {{590, 185, 35, 3}}, {{588, 184, 37, 4}}},
};

TEST(TilePiece, MissingPixelsOnTheGridCutIntoSlices)
{
    const PictureShape shape{10000, 3000, 3, 1, false};
    for (const PiecesCase& c : PiecesCases) {
        SCOPED_TRACE(c.name);
        TileKey key;
        key.level = c.level;
        key.column = c.column;
        key.row = c.row;
        QRegion missing;
        for (const QRect& rect : c.missing)
            missing += rect;
        std::vector<QRect> areas;
        for (const TilePiece& piece : PiecesOf(shape, key, missing)) {
            EXPECT_EQ(piece.key, key);
            areas.push_back(piece.area);
        }
        EXPECT_EQ(areas, c.pieces);
    }
}

TEST(ScreenText, WithAndWithoutResolution)
{
    ScreenEstimate estimate;
    EXPECT_EQ(ScreenText(estimate, 600).toStdString(), "no screen found");
    estimate.found = true;
    estimate.period = 4.0;
    estimate.angles = {15.2, 44.8, 75};
    EXPECT_EQ(ScreenText(estimate, 600).toStdString(), "screen 150 lpi at 600 dpi, angles 15/45/75\u00b0");
    EXPECT_EQ(ScreenText(estimate, 0).toStdString(), "screen period 4.0 px, angles 15/45/75\u00b0");
}

TEST(StudioSettings, WhatTheModeDoesNotUseDoesNotCount)
{
    StudioSettings a, b;
    b.classic.dpi300 = true;
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a.Normalized() == b.Normalized());  // measured: the classic switches do not count
    a.mode = b.mode = FilterMode::Classic;
    b.screenPeriod = 4;
    b.classic.dpi300 = false;
    EXPECT_TRUE(a.Normalized() == b.Normalized());
    EXPECT_EQ(HashOf(a.Normalized()), HashOf(b.Normalized()));
}

}  // namespace
