// The piece workers: what the window wants is made once, whatever shapes
// it asks for while pieces are under way, and as RenderPiece makes it.
#include <QRegion>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

#include "studio/RegionFilter.h"
#include "studio/TileRenderer.h"
#include "tests/studio/StudioFixtures.h"

namespace {

// Waits until the renderer has nothing under way or waiting; false after 20 s.
bool WaitIdle(TileRenderer& renderer)
{
    for (int i = 0; i < 2000; ++i) {
        if (renderer.Idle())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

struct AskCase {
    const char* name;
    std::vector<std::vector<QRect>> asked;  // one Want after another, display pixels of level 2
    QRect wanted;                           // what the last one asks for in all
};

// A 3000 x 2000 picture: at level 2 its first tile is 256 x 256 display pixels.
const AskCase AskCases[] = {
    {"grows", {{{0, 0, 64, 256}}, {{0, 0, 128, 256}}}, {0, 0, 128, 256}},
    {"moves", {{{0, 0, 64, 256}}, {{16, 0, 64, 256}}}, {16, 0, 64, 256}},
    {"sameAgain", {{{0, 0, 64, 256}}, {{0, 0, 64, 256}}, {{0, 0, 64, 256}}}, {0, 0, 64, 256}},
    {"shrinks", {{{0, 0, 64, 256}, {64, 0, 64, 256}}, {{0, 0, 64, 128}}}, {0, 0, 64, 128}},
};

TEST(TileRenderer, MakesWhatIsWantedOnceWhateverShapesAreAsked)
{
    const TestImage image = HalftoneImage(3000, 2000, 4.4, 15, 3);
    const auto picture = PictureOf(image);
    StudioSettings settings;
    settings.screenPeriod = 4.4;
    TileKey key;
    key.side = Side::After;
    key.settings = settings.Normalized();
    key.level = 2;
    RegionFilter filter(*picture, ResolveChoice(settings, {}));
    for (const AskCase& c : AskCases) {
        SCOPED_TRACE(c.name);
        TileRenderer renderer(1, [] {});
        renderer.SetPicture(picture, {});
        for (const std::vector<QRect>& areas : c.asked) {
            std::vector<TilePiece> pieces;
            for (const QRect& area : areas)
                pieces.push_back({key, area});
            renderer.Want(pieces);
            // Long enough for the worker to start, as the window asks again
            // while drawing; what it asked for takes a few milliseconds.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(WaitIdle(renderer));
        QRegion made;
        for (const TileRenderer::Finished& finished : renderer.TakeFinished()) {
            ASSERT_TRUE(finished.piece.key == key);
            const QRect& area = finished.piece.area;
            // A piece that the last wish does not touch was stopped, unless
            // it had finished before that wish came (a busy machine can
            // delay the wish past a whole piece).
            const bool askedBefore = std::any_of(c.asked.begin(), c.asked.end() - 1, [&](const auto& earlier) {
                return std::find(earlier.begin(), earlier.end(), area) != earlier.end();
            });
            EXPECT_TRUE(area.intersects(c.wanted) || askedBefore);
            EXPECT_FALSE(made.intersects(area)) << "made twice";
            made += area;
            EXPECT_EQ(finished.image, *RenderPiece(*picture, finished.piece, &filter));
        }
        EXPECT_TRUE(QRegion(c.wanted).subtracted(made).isEmpty());
    }
}

}  // namespace
