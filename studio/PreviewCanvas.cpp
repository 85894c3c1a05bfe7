// The preview's drawing, tiles and navigation.
#include "studio/PreviewCanvas.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "job/UsableCores.h"
#include "studio/LevelImage.h"

namespace {

constexpr int Gap = 4;            // logical pixels between the two panes side by side
constexpr int SplitGrip = 6;      // how near the split line a press takes it
constexpr double KeyPan = 0.125;  // share of the pane an arrow key moves, 0.5 with Shift
const QColor Background(0x3c, 0x3c, 0x3c);
const QColor Veil(0, 0, 0, 110);  // over the scan where the filtered side is still coming

// At most four threads go to tiles: 2 usable cores give 2, 16 give 4.
int WorkerThreads()
{
    return std::min(UsableCores(), 4);
}

// Returns the box it drew.
QRect DrawTag(QPainter& painter, const QPoint& at, const QString& text, Qt::Alignment corner)
{
    const QFontMetrics metrics = painter.fontMetrics();
    const int pad = metrics.height() / 4;
    // The text gets twice the pad on its left and right and the pad once above and below: with a
    // font 16 high, pad is 4 and the box is 16 wider and 8 taller than the text.
    QRect box(QPoint(0, 0), metrics.size(0, text) + QSize(4 * pad, 2 * pad));
    if (corner & Qt::AlignRight)
        box.moveTopRight(at);
    else
        box.moveTopLeft(at);
    if (corner & Qt::AlignBottom)
        box.moveBottom(at.y());
    painter.fillRect(box, QColor(0, 0, 0, 160));
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, text);
    return box;
}

}  // namespace

PreviewCanvas::PreviewCanvas(QWidget* parent) : QWidget(parent), cache_(CacheBytes)
{
    setObjectName(QStringLiteral("preview"));
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, moves would arrive only with a button down, and the cursor could not
    // change over the split line.
    setMouseTracking(true);
    // Qt no longer erases the widget before a paint, so paintEvent must fill every pixel itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(tr("Preview"));
    setToolTip(tr("Drag to move the picture, Ctrl+wheel or + and - to zoom, Space to switch between the scan "
                  "and the result; in the split view, drag the line to move it."));
    // PieceFinished starts this timer once and leaves it running, so several pieces share one
    // drawing.
    drawSoon_.setSingleShot(true);
    connect(&drawSoon_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    sinceDrawn_.start();
    // The finished pieces are taken when the preview is drawn next.
    renderer_ = std::make_unique<TileRenderer>(WorkerThreads(), [this] {
        // Queued, so PieceFinished runs later in the widget's own event loop, whichever thread
        // makes the call. It touches the timer and the widget, which belong to that thread.
        QMetaObject::invokeMethod(this, &PreviewCanvas::PieceFinished, Qt::QueuedConnection);
    });
}

PreviewCanvas::~PreviewCanvas()
{
    // The workers end before the cache and the widget they deliver to.
    renderer_.reset();
}

void PreviewCanvas::SetPicture(std::shared_ptr<const Picture> picture, std::shared_ptr<const Overview> overview)
{
    renderer_->SetPicture(nullptr, {});
    // The keys built in TilesOf name side, settings, level, row and column but no picture, so
    // tiles of the old picture would pass for tiles of the new one.
    cache_.Clear();
    picture_ = std::move(picture);
    overview_ = std::move(overview);
    estimated_ = false;
    previous_.reset();
    if (picture_) {
        center_ = QPointF(picture_->Shape().width / 2.0, picture_->Shape().height / 2.0);
        // A zoom the user chose is carried over to the new picture; only a fitted one is worked
        // out again.
        if (fit_)
            zoom_ = FitZoomNow();
        ClampCenter();
    }
    Changed();
    emit ViewChanged();
}

void PreviewCanvas::RowsArrived()
{
    // Nothing is asked for here: the paint this leads to goes through AskFor again, and CanRequest
    // then sees the new row count.
    update();
}

void PreviewCanvas::SetEstimate(const ScreenEstimate& estimate)
{
    if (!picture_)
        return;
    renderer_->SetPicture(picture_, estimate);
    // From here on CanRequest lets tiles of the filtered side through, and paintEvent can count
    // the preview as complete.
    estimated_ = true;
    Changed();
}

void PreviewCanvas::SetSettings(const StudioSettings& settings, const QString& cannotFilter)
{
    // Compared in normalized form, the form the tile keys use: settings that differ only before
    // normalizing would lead to the same tiles. The cache is not cleared on a real change, since
    // tiles of other settings lie under other keys and can be used again if the user goes back.
    if (settings.Normalized() == settings_.Normalized() && cannotFilter == cannotFilter_)
        return;
    settings_ = settings;
    cannotFilter_ = cannotFilter;
    Changed();
}

void PreviewCanvas::SetLayout(CompareLayout layout)
{
    if (layout == layout_)
        return;
    layout_ = layout;
    // The main pane is only about half as wide side by side, so the fitted zoom depends on the
    // layout.
    if (fit_)
        zoom_ = FitZoomNow();
    ClampCenter();
    Changed();
    emit ViewChanged();
}

void PreviewCanvas::ToggleSide()
{
    // SetLayout already marks the change and emits ViewChanged, hence the early return. single_ is
    // set before it, so that the first paint in the new layout shows the scan.
    if (layout_ != CompareLayout::Single) {
        single_ = Side::Before;
        SetLayout(CompareLayout::Single);
        return;
    }
    single_ = single_ == Side::Before ? Side::After : Side::Before;
    Changed();
    emit ViewChanged();
}

double PreviewCanvas::FitZoomNow() const
{
    if (!picture_)
        return 1;
    const QSize pane = MainPane().size();
    // The pane is measured in logical pixels and the zoom in device pixels per picture pixel, so
    // the ratio has to go in here.
    return FitZoom(QSizeF(pane) * devicePixelRatioF(), QSize(picture_->Shape().width, picture_->Shape().height));
}

void PreviewCanvas::ZoomToFit()
{
    fit_ = true;
    zoom_ = FitZoomNow();
    if (picture_)
        center_ = QPointF(picture_->Shape().width / 2.0, picture_->Shape().height / 2.0);
    Changed();
    emit ViewChanged();
}

void PreviewCanvas::SetZoom(double zoom)
{
    // A picture smaller than the pane may fit at 3, yet 1 can still be set. For a large one that
    // fits at 0.2, a request for 0.05 ends at 0.2.
    const double lowest = std::min(FitZoomNow(), 1.0);
    fit_ = false;
    zoom_ = std::clamp(zoom, lowest, MaxZoom);
    ClampCenter();
    Changed();
    emit ViewChanged();
}

void PreviewCanvas::ZoomStep(bool in)
{
    // Side by side this holds the middle of the left pane. The right pane follows, as both use the
    // same center_.
    ZoomAround(NextZoom(zoom_, in, std::min(FitZoomNow(), 1.0)), QPointF(MainPane().center()));
}

void PreviewCanvas::ZoomAround(double zoom, const QPointF& widgetPoint)
{
    // The picture point under widgetPoint stays there, in whichever pane it is.
    QRect pane = MainPane();
    // A point in the gap between the panes lies in no region, and the main pane set above then
    // serves.
    for (const Region& region : Regions())
        if (region.clip.contains(widgetPoint.toPoint()))
            pane = region.view.pane;
    // This view still has the old zoom, so the point to hold must be read from it before zoom_
    // changes below.
    const PaneView view = ViewOf(pane);
    const QPointF held = view.ToPicture(widgetPoint);
    // The distance of the point from the middle of its pane, in device pixels. It does not depend
    // on the zoom, which is why it can be used again with the new one.
    const QPointF fromCenter =
        (widgetPoint - QPointF(pane.topLeft())) * view.dpr - QPointF(pane.width(), pane.height()) * view.dpr / 2;
    // Zooming out as far as the fit turns fit back on, so the zoom follows the window again. The
    // small factor lets a value that misses the fit by rounding count as reaching it.
    if (zoom <= FitZoomNow() * (1 + 1e-9)) {
        ZoomToFit();
        return;
    }
    fit_ = false;
    zoom_ = std::clamp(zoom, 1.0 / 1024, MaxZoom);
    // If picture column 1000 is held 200 device pixels right of the middle, at zoom 2 the centre
    // becomes 1000 - 200 / 2 = 900, and column 1000 is again (1000 - 900) * 2 = 200 from it. Near
    // the picture's edges ClampCenter can still shift it.
    center_ = held - fromCenter / zoom_;
    ClampCenter();
    Changed();
    emit ViewChanged();
}

void PreviewCanvas::SetCenter(const QPointF& center)
{
    center_ = center;
    ClampCenter();
    Changed();
    emit ViewChanged();
}

void PreviewCanvas::SetSplit(double share)
{
    // At 0 the filtered side fills the view, at 1 the scan does.
    split_ = std::clamp(share, 0.0, 1.0);
    Changed();
    emit ViewChanged();
}

void PreviewCanvas::Pan(const QPointF& deviceDelta)
{
    // Dragging the picture to the right moves the centre to the left, hence the minus. At zoom
    // 0.5, 100 device pixels are 200 picture pixels.
    center_ -= deviceDelta / zoom_;
    ClampCenter();
    Changed();
    emit ViewChanged();
}

void PreviewCanvas::ClampCenter()
{
    if (!picture_)
        return;
    const QSizeF pane = QSizeF(MainPane().size()) * devicePixelRatioF() / zoom_;  // in picture pixels
    // For a picture 1000 wide in a pane of 400 device pixels, zoom 2 shows 200 columns and the
    // centre stays within 100 to 900. At zoom 0.25 the pane spans 1600 columns, so the centre is
    // fixed at 500. The two axes are handled apart, so one can be fixed while the other moves.
    const auto clamp = [](double center, double extent, double paneExtent) {
        // A picture narrower than the pane stays in its middle; a wider one
        // never leaves empty room at its edges.
        if (extent <= paneExtent)
            return extent / 2;
        return std::clamp(center, paneExtent / 2, extent - paneExtent / 2);
    };
    center_ = {clamp(center_.x(), picture_->Shape().width, pane.width()),
               clamp(center_.y(), picture_->Shape().height, pane.height())};
}

void PreviewCanvas::Changed()
{
    // paintEvent emits PreviewCompleted only when this goes from false to true, so clearing it is
    // what lets the next complete paint be reported. Several calls before the event loop runs lead
    // to one paint.
    complete_ = false;
    update();
}

QRect PreviewCanvas::MainPane() const
{
    // A width of 804 gives panes of 400 each; at 805 they stay at 400 and the gap takes the odd
    // pixel. The lower bound of 1 keeps a very narrow widget from getting a pane without width.
    if (layout_ == CompareLayout::SideBySide)
        return {0, 0, std::max(1, (width() - Gap) / 2), height()};
    return rect();
}

int PreviewCanvas::SplitX() const
{
    return static_cast<int>(std::lround(split_ * width()));
}

bool PreviewCanvas::NearSplit(const QPoint& point) const
{
    return layout_ == CompareLayout::Split && std::abs(point.x() - SplitX()) <= SplitGrip;
}

PaneView PreviewCanvas::ViewOf(const QRect& pane) const
{
    // The view is a snapshot of zoom and centre, so one taken before a change does not follow it.
    return {pane, devicePixelRatioF(), zoom_, center_};
}

std::vector<PreviewCanvas::Region> PreviewCanvas::Regions() const
{
    switch (layout_) {
    case CompareLayout::Split: {
        // Both sides use the same view over the whole widget and differ only in their clips, so
        // the picture runs on unbroken across the line. With the line at 300 in a widget 800 wide,
        // the scan gets columns 0 to 299 and the filtered side 300 to 799.
        const PaneView view = ViewOf(rect());
        const int x = SplitX();
        return {{view, QRect(0, 0, x, height()), Side::Before},
                {view, QRect(x, 0, width() - x, height()), Side::After}};
    }
    case CompareLayout::SideBySide: {
        const QRect left = MainPane();
        // Placed from the right edge with the size of the left pane: equal sizes with the same
        // zoom and centre make both panes show the same place.
        const QRect right(width() - left.width(), 0, left.width(), height());
        return {{ViewOf(left), left, Side::Before}, {ViewOf(right), right, Side::After}};
    }
    case CompareLayout::Single: break;
    }
    return {{ViewOf(rect()), rect(), single_}};
}

std::optional<Side> PreviewCanvas::SideAt(const QPoint& point) const
{
    if (!picture_)
        return std::nullopt;
    const QRectF whole(0, 0, picture_->Shape().width, picture_->Shape().height);
    // The half pixel makes the test at the middle of the widget's pixel instead of its corner.
    // Background around the picture belongs to no side.
    for (const Region& region : Regions())
        if (region.clip.contains(point) && whole.contains(region.view.ToPicture(QPointF(point) + QPointF(0.5, 0.5))))
            return region.side;
    return std::nullopt;
}

QPointF PreviewCanvas::PicturePointAt(const QPoint& point) const
{
    // The point may lie outside the picture, as nothing is cut off here. The fixed -1, -1 below is
    // for points in no region, such as the gap.
    for (const Region& region : Regions())
        if (region.clip.contains(point))
            return region.view.ToPicture(QPointF(point) + QPointF(0.5, 0.5));
    return {-1, -1};
}

bool PreviewCanvas::CanRequest(const TileKey& key) const
{
    // Filtering needs the measured screen, and settings with a reason against them are never sent
    // to the workers.
    if (key.side == Side::After)
        return estimated_ && cannotFilter_.isEmpty();
    // A tile of the scan waits for its rows.
    const PictureShape& shape = picture_->Shape();
    const QRect area = TileArea(shape, key);
    // Rows of the level become rows of the picture: at level 2, rows 256 to 511 come from picture
    // rows 1024 to 2047. They are widened before the shift so that it cannot overflow, and the end
    // is cut at the height because the last row of a level may cover fewer picture rows.
    const std::int64_t top = std::int64_t{area.top()} << key.level;
    const std::int64_t end = std::min<std::int64_t>(shape.height, std::int64_t{area.bottom() + 1} << key.level);
    // A bottom-up picture gets its last rows first, so the count must reach up to the tile's top.
    // In a picture 1000 high, a tile over rows 256 to 511 needs 512 rows top-down but 1000 - 256 =
    // 744 bottom-up.
    return picture_->RowsReady() >= (shape.bottomUp ? shape.height - top : end);
}

void PreviewCanvas::PieceFinished()
{
    // With nothing left to do, the last piece is shown without delay. Otherwise the paint waits
    // for the rest of the interval: 15 ms after the last drawing the timer runs for 25 ms, and
    // after 60 ms it fires at once.
    if (renderer_->Idle())
        update();
    else if (!drawSoon_.isActive())
        drawSoon_.start(static_cast<int>(std::max<qint64>(0, DrawEveryMs - sinceDrawn_.elapsed())));
}

void PreviewCanvas::TakeFinished()
{
    // TileArea needs the picture's shape, so this may only be called while there is a picture;
    // paintEvent calls it after its null check.
    for (const TileRenderer::Finished& finished : renderer_->TakeFinished())
        cache_.Insert(finished.piece, TileArea(picture_->Shape(), finished.piece.key), finished.image);
}

void PreviewCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!picture_) {
        painter.fillRect(rect(), Background);
        painter.setPen(Qt::white);
        painter.drawText(rect().adjusted(20, 20, -20, -20), Qt::AlignCenter | Qt::TextWordWrap,
                         tr("Open a scan with Ctrl+O, or drop one here."));
        complete_ = false;
        return;
    }
    // This paint shows whatever the timer was waiting to show, and the interval to the next one
    // counts from here.
    drawSoon_.stop();
    sinceDrawn_.restart();
    // Before AskFor, or the pieces just finished would still look missing and be asked for again.
    TakeFinished();
    // The workers start on what is missing before the preview is drawn.
    std::vector<TilePiece> wanted, later;
    // Starts as the most that can be true; AskFor then clears it for any visible tile that is not
    // fully made. A side that draws no tiles leaves it as it is.
    bool complete = picture_->Complete() && estimated_;
    // Pieces of the scan and of the filtered side are gathered apart, so that those of the scan
    // come first in the list whatever the order of the regions.
    for (const Region& region : Regions())
        AskFor(region, region.side == Side::After ? later : wanted, complete);
    wanted.insert(wanted.end(), later.begin(), later.end());
    renderer_->Want(wanted);

    // Also covers the gap between the panes and the room around a small picture, which no region
    // draws.
    painter.fillRect(rect(), Background);
    for (const Region& region : Regions())
        DrawRegion(painter, region);
    DrawLabels(painter, complete);
    // Only the step from incomplete to complete is reported, not each repaint after it. The
    // settings just shown whole are kept as previous_, to fill in for missing tiles after the next
    // change.
    if (complete && !complete_) {
        complete_ = true;
        previous_ = settings_;
        emit PreviewCompleted();
    }
    complete_ = complete;
}

std::optional<PreviewCanvas::RegionTiles> PreviewCanvas::TilesOf(const Region& region) const
{
    const PictureShape& shape = picture_->Shape();
    const QRectF visible =
        region.view.ToPicture(QRectF(region.clip)).intersected(QRectF(0, 0, shape.width, shape.height));
    const bool after = region.side == Side::After;
    // With a reason against filtering there are no tiles to make, and DrawRegion writes the reason
    // instead.
    if (visible.isEmpty() || (after && !cannotFilter_.isEmpty()))
        return std::nullopt;
    const int level = LevelFor(zoom_, overview_->Level());
    // From its own level on, the overview is as fine as tiles of the scan would be. The filtered
    // side still needs tiles there, as the overview holds only the scan.
    if (!after && level >= overview_->Level())
        return std::nullopt;
    const double scale = std::ldexp(1.0, level);
    // Rounded outwards to whole pixels of the level. At level 2, picture columns 10.5 to 21 become
    // 2.6 to 5.25 and so pixels 2 to 5; the -1 is there because the corners of a QRect are
    // inclusive. Rounding can pass the level's edge, which the intersection cuts off.
    const QRect levelRect = QRect(QPoint(static_cast<int>(std::floor(visible.left() / scale)),
                                         static_cast<int>(std::floor(visible.top() / scale))),
                                  QPoint(static_cast<int>(std::ceil(visible.right() / scale)) - 1,
                                         static_cast<int>(std::ceil(visible.bottom() / scale)) - 1))
                                .intersected(QRect(QPoint(0, 0), LevelSize(shape, level)));
    if (levelRect.isEmpty())
        return std::nullopt;
    TileKey key;
    key.side = region.side;
    // Tiles of the scan share one fixed set of settings, so they stay valid when the filter
    // settings change.
    key.settings = after ? AfterSettings() : StudioSettings().Normalized();
    key.level = level;
    return RegionTiles{key, levelRect};
}

void PreviewCanvas::AskFor(const Region& region, std::vector<TilePiece>& asked, bool& complete)
{
    const std::optional<RegionTiles> tiles = TilesOf(region);
    if (!tiles)
        return;
    const PictureShape& shape = picture_->Shape();
    const QRect& levelRect = tiles->levelRect;
    const int t = TileKey::TileSize;
    std::vector<TilePiece> pieces;
    TileKey key = tiles->key;
    for (key.row = levelRect.top() / t; key.row <= levelRect.bottom() / t; ++key.row)
        for (key.column = levelRect.left() / t; key.column <= levelRect.right() / t; ++key.column) {
            // Only what the view shows of a tile is made.
            const QRect shown = TileArea(shape, key).intersected(levelRect);
            const TileCache::Tile* tile = cache_.Find(key);
            // A tile may be made in part: if columns 0 to 99 are shown and 0 to 59 are made, only
            // 60 to 99 are asked for.
            const QRegion missing = tile ? QRegion(shown).subtracted(tile->made) : QRegion(shown);
            if (missing.isEmpty())
                continue;
            // Cleared even if the tile cannot be asked for yet, because the view lacks it all the
            // same.
            complete = false;
            if (CanRequest(key)) {
                const std::vector<TilePiece> more = PiecesOf(shape, key, missing);
                pieces.insert(pieces.end(), more.begin(), more.end());
            }
        }
    // Pieces nearest the middle of the view first.
    const QPointF middle = QRectF(levelRect).center();
    const auto distance = [&](const TilePiece& piece) {
        const QPointF offset = QRectF(piece.area).center() - middle;
        return std::hypot(offset.x(), offset.y());
    };
    // A stable sort keeps pieces at equal distance in row order. Only this side's pieces are
    // sorted, before they join the list.
    std::stable_sort(pieces.begin(), pieces.end(),
                     [&](const TilePiece& a, const TilePiece& b) { return distance(a) < distance(b); });
    asked.insert(asked.end(), pieces.begin(), pieces.end());
}

void PreviewCanvas::DrawRegion(QPainter& painter, const Region& region)
{
    const PictureShape& shape = picture_->Shape();
    const QRectF whole(0, 0, shape.width, shape.height);
    const QRectF visible = region.view.ToPicture(QRectF(region.clip)).intersected(whole);
    if (visible.isEmpty())
        return;
    const QRectF shown = region.view.ToWidget(visible);
    painter.save();
    // Cut to the picture as well, because the tiles' rectangle was rounded outwards and may reach
    // a little past what is visible.
    painter.setClipRect(QRectF(region.clip).intersected(region.view.ToWidget(whole)));
    const bool after = region.side == Side::After;
    const std::optional<RegionTiles> tiles = TilesOf(region);
    QImage frame;
    bool covered = false;  // by the tiles, so that nothing beneath them shows
    if (tiles)
        frame = TileFrame(*tiles, after, covered);

    // The overview first: all there is while decoding, and beneath tiles still coming.
    if (!covered) {
        const int overviewLevel = overview_->Level();
        // At level 3 the scale is 1/8, so picture column 800 lies at column 100 of the overview.
        const double overviewScale = std::ldexp(1.0, -overviewLevel);
        // Smooth where it is shrunk; enlarged, its pixels stay sharp, as the tiles' do.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, zoom_ * std::ldexp(1.0, overviewLevel) < 1);
        overview_->Draw(painter, shown, QRectF(visible.topLeft() * overviewScale, visible.size() * overviewScale));
        if (after)
            painter.fillRect(shown, Veil);
    }
    // TilesOf returns nothing in this case, so no tiles are drawn over the text.
    if (after && !cannotFilter_.isEmpty()) {
        painter.setPen(Qt::white);
        painter.drawText(shown.adjusted(20, 20, -20, -20), Qt::AlignCenter | Qt::TextWordWrap, cannotFilter_);
    }
    if (tiles) {
        const QRect& levelRect = tiles->levelRect;
        const double scale = std::ldexp(1.0, tiles->key.level);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, zoom_ < 1);
        // The level's pixels are scaled back to picture coordinates and from there to the widget.
        // Where the frame is transparent, the overview drawn before shows through.
        painter.drawImage(region.view.ToWidget(QRectF(levelRect.x() * scale, levelRect.y() * scale,
                                                      levelRect.width() * scale, levelRect.height() * scale)),
                          frame);
    }
    painter.restore();
}

QImage PreviewCanvas::TileFrame(const RegionTiles& tiles, bool after, bool& covered)
{
    const PictureShape& shape = picture_->Shape();
    const QRect& levelRect = tiles.levelRect;
    const int t = TileKey::TileSize;
    TileKey key = tiles.key;
    std::optional<TileKey> stale;  // the last settings drawn whole stand in meanwhile
    if (after && previous_) {
        stale = key;
        stale->settings = previous_->Normalized();
    }
    // All tiles go into one image at the level's own size, so the scaling in DrawRegion smooths
    // across tile borders as well.
    QImage frame(levelRect.size(), QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::transparent);
    QRegion drawn;
    QPainter framePainter(&frame);
    // Pixels are replaced, not blended, so the frame takes over exactly what the tile holds.
    framePainter.setCompositionMode(QPainter::CompositionMode_Source);
    // Rectangles are in pixels of the level, while the frame starts at levelRect and each tile's
    // image at its own area. With levelRect from column 100 and a tile from 256, column 260 goes
    // from column 4 of the tile to column 160 of the frame.
    const auto draw = [&](const TileCache::Tile& tile, const QRegion& part) {
        const QRegion made = part.intersected(tile.made);
        for (const QRect& rect : made)
            framePainter.drawImage(rect.topLeft() - levelRect.topLeft(), tile.image,
                                   rect.translated(-tile.area.topLeft()));
        drawn += made;
    };
    for (key.row = levelRect.top() / t; key.row <= levelRect.bottom() / t; ++key.row)
        for (key.column = levelRect.left() / t; key.column <= levelRect.right() / t; ++key.column) {
            const QRect shown = TileArea(shape, key).intersected(levelRect);
            const TileCache::Tile* tile = cache_.Find(key);
            const QRegion missing = tile ? QRegion(shown).subtracted(tile->made) : QRegion(shown);
            // The earlier settings fill only what the current tile lacks, so they never hide newer
            // pixels. The pointer tile is used again after the second Find, so a lookup must not
            // drop or move cached tiles.
            if (!missing.isEmpty() && stale) {
                stale->row = key.row;
                stale->column = key.column;
                if (const TileCache::Tile* old = cache_.Find(*stale))
                    draw(*old, missing);
            }
            if (tile)
                draw(*tile, shown);
        }
    // Parts filled from the earlier settings count too: the overview and its veil are left out
    // once nothing beneath could show.
    covered = QRegion(levelRect).subtracted(drawn).isEmpty();
    return frame;
}

void PreviewCanvas::DrawLabels(QPainter& painter, bool complete)
{
    const int margin = fontMetrics().height() / 2;
    const bool decoding = !picture_->Complete();
    // Built afresh on each paint, so it matches the labels and the line as they are drawn now.
    decorations_ = QRegion();
    for (const Region& region : Regions()) {
        const bool after = region.side == Side::After;
        QString tag = after ? tr("After") : tr("Before");
        // Reading comes before filtering in the tag, as no side is final until all rows are in.
        // The share is cut to a whole number: 333 of 1000 rows read as 33 %.
        if (decoding)
            tag += tr(" (reading %1 %)").arg(100 * picture_->RowsReady() / std::max(1, picture_->Shape().height));
        else if (after && !complete && cannotFilter_.isEmpty())
            tag += tr(" (filtering…)");
        const bool right = layout_ == CompareLayout::Split && after;
        const QPoint corner = right ? QPoint(region.clip.right() - margin, region.clip.top() + margin)
                                    : QPoint(region.clip.left() + margin, region.clip.top() + margin);
        decorations_ += DrawTag(painter, corner, tag, right ? Qt::AlignRight : Qt::AlignLeft);
    }
    if (layout_ == CompareLayout::Split) {
        const int x = SplitX();
        // A wide dark line beneath a thin white one can be seen on light and dark pictures alike.
        painter.setPen(QPen(QColor(0, 0, 0, 160), 3));
        painter.drawLine(x, 0, x, height());
        painter.setPen(QPen(Qt::white, 1));
        painter.drawLine(x, 0, x, height());
        const int grip = fontMetrics().height();
        painter.setBrush(Qt::white);
        painter.drawEllipse(QPoint(x, height() / 2), grip / 2, grip);
        decorations_ += QRect(x - 2, 0, 5, height());
        // One pixel larger all round than the grip: with a font 16 high, the ellipse spans 8 to
        // each side and 16 up and down, the rectangle 9 and 17.
        decorations_ += QRect(x - grip / 2 - 1, height() / 2 - grip - 1, grip + 3, 2 * grip + 3);
    }
}

void PreviewCanvas::resizeEvent(QResizeEvent*)
{
    // A zoom the user chose stays as it is; only the centre may have to move for the new size.
    if (fit_)
        zoom_ = FitZoomNow();
    ClampCenter();
    Changed();
}

void PreviewCanvas::keyPressEvent(QKeyEvent* event)
{
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool control = event->modifiers() & Qt::ControlModifier;
    // In device pixels, as Pan expects: a pane 800 wide moves by 100, or by 400 with Shift.
    const QSizeF pane = QSizeF(MainPane().size()) * devicePixelRatioF() * (shift ? 0.5 : KeyPan);
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
        // The line moves by a twentieth of the width, and SetSplit stops it at the edges. Without
        // Ctrl, Left pushes the picture to the right, so the view goes left.
        if (control && layout_ == CompareLayout::Split)
            SetSplit(split_ + (event->key() == Qt::Key_Left ? -0.05 : 0.05));
        else
            Pan({event->key() == Qt::Key_Left ? pane.width() : -pane.width(), 0});
        return;
    case Qt::Key_Up: Pan({0, pane.height()}); return;
    case Qt::Key_Down: Pan({0, -pane.height()}); return;
    case Qt::Key_Plus:
    // On many keyboards plus is Shift with the equals key, so either one zooms in.
    case Qt::Key_Equal: ZoomStep(true); return;
    case Qt::Key_Minus: ZoomStep(false); return;
    case Qt::Key_Space: ToggleSide(); return;
    default: QWidget::keyPressEvent(event);
    }
}

void PreviewCanvas::mousePressEvent(QMouseEvent* event)
{
    // The split line is tested first, or a press on it would pan. The middle button pans even
    // there.
    if (event->button() == Qt::LeftButton && NearSplit(event->position().toPoint()))
        drag_ = Drag::Split;
    else if (event->button() == Qt::LeftButton || event->button() == Qt::MiddleButton)
        drag_ = Drag::Pan;
    else
        return QWidget::mousePressEvent(event);
    lastMouse_ = event->position();
    if (drag_ == Drag::Pan)
        setCursor(Qt::ClosedHandCursor);
}

void PreviewCanvas::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF at = event->position();
    switch (drag_) {
    // The line is set from the pointer's position, while panning adds the distance since the last
    // event; that is why lastMouse_ is renewed on every move.
    case Drag::Split: SetSplit(at.x() / std::max(1, width())); break;
    case Drag::Pan: Pan((at - lastMouse_) * devicePixelRatioF()); break;
    case Drag::None: setCursor(NearSplit(at.toPoint()) ? Qt::SplitHCursor : Qt::OpenHandCursor); break;
    }
    lastMouse_ = at;
}

void PreviewCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    drag_ = Drag::None;
    setCursor(NearSplit(event->position().toPoint()) ? Qt::SplitHCursor : Qt::OpenHandCursor);
}

void PreviewCanvas::wheelEvent(QWheelEvent* event)
{
    const QPoint steps = event->angleDelta();
    if (event->modifiers() & Qt::ControlModifier) {
        // A purely sideways turn has no zoom direction and does nothing, but with Ctrl held it
        // does not pan either.
        if (steps.y() != 0)
            ZoomAround(NextZoom(zoom_, steps.y() > 0, std::min(FitZoomNow(), 1.0)), event->position());
        return;
    }
    // A notch moves a tenth of the pane; Shift turns it sideways.
    QPointF delta = QPointF(steps) / 120.0 * 0.1 * MainPane().height() * devicePixelRatioF();
    if (event->modifiers() & Qt::ShiftModifier)
        delta = {delta.y(), delta.x()};
    // One notch is 120 units: in a pane 600 high it moves 60 logical pixels, which at a device
    // pixel ratio of 2 are 120 device pixels.
    Pan(delta);
}
