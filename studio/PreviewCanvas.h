// The preview: the scan and the scan filtered, side by side, or in one view
// split by a line the user drags, or one at a time toggled with Space; both
// always show the same place. Zoom from fit to 800 % (nearest neighbour from
// 100 % up, so the dots show; smooth below), pan with the mouse and the
// arrow keys. It draws what it has at once (the overview first, then finer
// tiles as the workers finish them) and never waits for them.
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "filter/ScreenEstimate.h"
#include "studio/FilterChoice.h"
#include "studio/Overview.h"
#include "studio/Picture.h"
#include "studio/TileCache.h"
#include "studio/TileKey.h"
#include "studio/TileRenderer.h"
#include "studio/ViewGeometry.h"

enum class CompareLayout { Split, SideBySide, Single };

class PreviewCanvas : public QWidget {
    Q_OBJECT

public:
    // Bytes of finished tiles kept.
    static constexpr std::size_t CacheBytes = std::size_t{32} << 20;
    // While pieces keep coming, the preview is drawn this often, not for
    // each: drawing it takes a core from the workers for a few milliseconds.
    static constexpr int DrawEveryMs = 40;

    explicit PreviewCanvas(QWidget* parent = nullptr);
    ~PreviewCanvas() override;

    // A new picture (null: none) and its overview, while it is decoded.
    void SetPicture(std::shared_ptr<const Picture> picture, std::shared_ptr<const Overview> overview);
    // More rows are ready.
    void RowsArrived();
    // Every row is ready and the screen measured: the filtered side can be made.
    void SetEstimate(const ScreenEstimate& estimate);
    // The filter settings to show; a reason, when the filtered side cannot
    // be shown with them, is shown in its place.
    void SetSettings(const StudioSettings& settings, const QString& cannotFilter = {});

    void SetLayout(CompareLayout layout);
    CompareLayout Layout() const { return layout_; }
    // Space: in one view, the other side; from the other layouts, the scan alone.
    void ToggleSide();
    Side SingleSide() const { return single_; }

    // Zoom in device pixels per picture pixel; fit follows the window's size.
    void ZoomToFit();
    void SetZoom(double zoom);
    void ZoomStep(bool in);
    bool Fits() const { return fit_; }
    double Zoom() const { return zoom_; }
    double FitZoomNow() const;
    // The picture point at the centre of the view.
    void SetCenter(const QPointF& center);
    QPointF Center() const { return center_; }
    // Where the split line stands, as a share of the width.
    void SetSplit(double share);
    double Split() const { return split_; }

    // Whether the last paint showed every visible tile of the whole picture
    // for the current settings.
    bool PreviewComplete() const { return complete_; }
    // For tests: the side shown at a widget point, and the picture point there.
    std::optional<Side> SideAt(const QPoint& point) const;
    QPointF PicturePointAt(const QPoint& point) const;
    // For tests: where the last paint drew labels and the split line over the picture.
    QRegion Decorations() const { return decorations_; }

    QSize sizeHint() const override { return {800, 600}; }

signals:
    // Zoom, centre, layout or split changed.
    void ViewChanged();
    // A paint showed the whole preview for the current settings.
    void PreviewCompleted();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    struct Region {
        PaneView view;
        QRect clip;
        Side side;
    };
    std::vector<Region> Regions() const;
    PaneView ViewOf(const QRect& pane) const;
    QRect MainPane() const;
    int SplitX() const;
    bool NearSplit(const QPoint& point) const;
    // The tiles one side draws: their key but for column and row, and the
    // display pixels of their level in view; none where the overview (or
    // why the side cannot be filtered) is all it shows.
    struct RegionTiles {
        TileKey key;
        QRect levelRect;
    };
    std::optional<RegionTiles> TilesOf(const Region& region) const;
    // Adds the pieces that one side lacks to asked, nearest the middle first.
    void AskFor(const Region& region, std::vector<TilePiece>& asked, bool& complete);
    // Draws one side into its clip: the overview where the tiles do not
    // cover it, the tiles as far as they came, and the last settings' where
    // the current ones are still missing.
    void DrawRegion(QPainter& painter, const Region& region);
    // Those tiles at their level, transparent where none came yet.
    QImage TileFrame(const RegionTiles& tiles, bool after, bool& covered);
    void DrawLabels(QPainter& painter, bool complete);
    bool CanRequest(const TileKey& key) const;
    // The pieces the workers finished, into the cache.
    void TakeFinished();
    // A worker finished a piece: the last one is drawn at once.
    void PieceFinished();
    void Changed();  // something shown changed: the preview is not complete until drawn again
    void Pan(const QPointF& deviceDelta);
    void ZoomAround(double zoom, const QPointF& widgetPoint);
    void ClampCenter();
    StudioSettings AfterSettings() const { return settings_.Normalized(); }

    std::shared_ptr<const Picture> picture_;
    std::shared_ptr<const Overview> overview_;
    bool estimated_ = false;
    StudioSettings settings_;
    std::optional<StudioSettings> previous_;  // drawn until the current settings' tiles come
    QString cannotFilter_;

    CompareLayout layout_ = CompareLayout::Split;
    Side single_ = Side::After;
    bool fit_ = true;
    double zoom_ = 1;
    QPointF center_;
    double split_ = 0.5;

    bool complete_ = false;
    TileCache cache_;
    std::unique_ptr<TileRenderer> renderer_;
    QTimer drawSoon_;  // single shot: the next drawing while pieces come
    QElapsedTimer sinceDrawn_;

    QRegion decorations_;

    enum class Drag { None, Pan, Split } drag_ = Drag::None;
    QPointF lastMouse_;
};
