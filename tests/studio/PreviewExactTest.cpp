// What the preview shows is what saving writes, pixel for pixel: the
// filtered side of the window, grabbed as drawn, against the file that
// Ctrl+S writes with the same settings, at several places, zooms, layouts
// and settings, through the classic filter and the measured descreen; the
// scan's side against the input. And a change of a setting redraws the
// preview with the new settings.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <filesystem>

#include "studio/RegionFilter.h"
#include "studio/SettingsPanel.h"
#include "tests/studio/StudioDriver.h"
#include "tests/studio/StudioFixtures.h"
#include "tests/support/TempDir.h"
#include "tests/ui/ModalDriver.h"

// Each window test writes a generated scan to a temporary folder, opens it in a StudioWindow, sets
// panel, layout, zoom and centre, and waits until the canvas calls its preview complete. Only then
// is the canvas grabbed, and after the grab the picture is saved through the dialog, so that
// widget pixels can be held against the decoded file and against a command line run with the same
// settings. One test leaves the window out and compares rendered tile pieces directly. Most of the
// steps come from the studio driver, whose comparisons also report how many pixels they looked at.
// CompareLayout is registered as a metatype because it is a column of the test data.
Q_DECLARE_METATYPE(CompareLayout)

namespace {

// The generated scans and the data rows share these two numbers, so a place such as (Width,
// Height) is the far corner. Places written as plain numbers, such as (333, 222) or (500, Height),
// have to stay inside the picture when the size changes.
constexpr std::int32_t Width = 700;
constexpr std::int32_t Height = 450;

}  // namespace

class PreviewExactTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each data row, not just once per function. Writing a default state
    // keeps the settings of one row out of the next window; the measured test relies on that when
    // it expects the panel to start at StudioSettings{}.
    void init() { StoredState{}.Save(); }
    // This also runs when a failed QVERIFY has returned early from a test body, so a window or
    // dialog it left behind does not reach the next row.
    void cleanup() { CloseWindowsLeftOpen(); }

    void previewEqualsSave_data()
    {
        QTest::addColumn<bool>("dpi300");
        QTest::addColumn<bool>("turbo");
        // The four values fill FilterParameters in member order, beginning with lumaCenter, then
        // lumaExtent.
        QTest::addColumn<QList<int>>("parameters");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QPointF>("place");  // the picture point at the view's centre
        QTest::addColumn<CompareLayout>("layout");
        QTest::addColumn<bool>("topDown");
        const QList<int> defaults{170, 80, 5, 8};
        QTest::newRow("defaults, 100 %, top left corner")
            << false << false << defaults << 1.0 << QPointF(0, 0) << CompareLayout::Split << false;
        // Without topDown the BMP stores its bottom row first, so strips count from the bottom.
        // The place y = 450 - 64 = 386 is the line between stored rows 63 and 64, which brings a
        // strip boundary to the middle of the view.
        QTest::newRow("300 dpi, 400 %, strip boundary")
            << true << false << defaults << 4.0 << QPointF(350, Height - 64) << CompareLayout::Split << false;
        QTest::newRow("Turbo, 800 %, left edge")
            << false << true << QList<int>{150, 60, 4, 10} << 8.0 << QPointF(0, 200) << CompareLayout::Split << true;
        QTest::newRow("both, 400 %, bottom right, side by side")
            << true << true << QList<int>{120, 100, 9, 3} << 4.0 << QPointF(Width, Height) << CompareLayout::SideBySide
            << false;
        // Two special paths meet here. At 150 % a widget pixel's centre can fall exactly between
        // picture pixels (1.5 / 1.5 = 1), which ShowsPicture skips, and the extent of -9 cannot be
        // typed, so ChooseClassic reaches it with Down presses.
        QTest::newRow("Turbo, 150 %, right edge, one at a time")
            << false << true << QList<int>{200, -9, 2, 20} << 1.5 << QPointF(Width, 130) << CompareLayout::Single
            << true;
        QTest::newRow("parameters, 300 %, middle") << false << false << QList<int>{100, 30, 20, 30} << 3.0
                                                   << QPointF(333, 222) << CompareLayout::Split << false;
    }

    void previewEqualsSave()
    {
        QFETCH(bool, dpi300);
        QFETCH(bool, turbo);
        QFETCH(QList<int>, parameters);
        QFETCH(double, zoom);
        QFETCH(QPointF, place);
        QFETCH(CompareLayout, layout);
        QFETCH(bool, topDown);
        const FilterSettings settings{{parameters[0], parameters[1], parameters[2], parameters[3]}, dpi300, turbo};

        TempDir dir;
        // The sign of the height carries the row order as in a BMP header: -450 makes a top-down
        // file of 450 rows. The screen has a period of 4.4 pixels and is turned by 15 degrees.
        const TestImage scan = HalftoneImage(Width, topDown ? -Height : Height, 4.4, 15, 3);
        const std::string input = dir / "scan.bmp";
        WriteFileBytes(input, EncodeBmp(scan));

        StudioWindow window;
        window.resize(900, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(OpenAndWait(window, QString::fromStdString(input)));
        // A new window starts in the measured mode, so the classic one has to be chosen before its
        // values count.
        ChooseClassic(window, settings);
        PreviewCanvas* canvas = window.Canvas();
        canvas->SetLayout(layout);
        // The single layout shows one side at a time and Space steps through them. The second
        // press must end on the result, or the comparison with the saved file would find no pixel
        // of that side.
        if (layout == CompareLayout::Single) {
            QTest::keyClick(canvas, Qt::Key_Space);  // the scan alone
            QTest::keyClick(canvas, Qt::Key_Space);  // the result alone
            QCOMPARE(canvas->SingleSide(), Side::After);
        }
        canvas->SetZoom(zoom);
        canvas->SetCenter(place);
        // Layout, zoom and centre are all set before this wait. A grab taken earlier could hold
        // parts of the view that are not rendered yet.
        QVERIFY(WaitForPreview(window));
        const QImage shown = Shown(window);

        const std::string output = dir / "saved.bmp";
        QVERIFY(SaveWithKeys(window, QString::fromStdString(output)));
        const TestImage saved = DecodeBmp(ReadFileBytes(output));
        // ShowsPicture indexes the saved picture with positions taken from the canvas, so a saved
        // file smaller than the scan would be read past its end.
        QCOMPARE(saved.pixels.size(), scan.pixels.size());
        int compared = 0;
        QVERIFY(ShowsPicture(*canvas, shown, Side::After, saved, compared));
        // ShowsPicture also returns true when no widget pixel belonged to the side asked for.
        // Requiring more than 10000 compared pixels, an area of about 100 x 100, keeps an empty
        // view from passing.
        QVERIFY2(compared > 10000, qPrintable(QString::number(compared)));
        // In the single layout only the result is on screen, so a check of the scan's side would
        // compare nothing and fail on its count.
        if (layout != CompareLayout::Single) {
            QVERIFY(ShowsPicture(*canvas, shown, Side::Before, scan, compared));
            QVERIFY2(compared > 10000, qPrintable(QString::number(compared)));
        }
        // The saved file is tessaro-cli's for the same settings.
        QCOMPARE(CliOutput(input, settings, dir / "cli.bmp").pixels, saved.pixels);
    }

    // The measured descreen over BMP, PNG and TIFF files of 8 and 16 bits,
    // with the screen measured or given: the saved file (in the input's
    // format) as the window shows it, and tessaro-cli's to the byte.
    void measuredPreviewEqualsSave_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<double>("period");  // 0: measured
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QPointF>("place");
        QTest::newRow("bmp, measured, 100 %, top left") << "bmp bottom-up" << 0.0 << 1.0 << QPointF(0, 0);
        QTest::newRow("bmp, measured, 400 %, bottom right") << "bmp top-down" << 0.0 << 4.0 << QPointF(Width, Height);
        QTest::newRow("png rgb16, measured, 200 %, middle") << "png rgb16" << 0.0 << 2.0 << QPointF(350, 220);
        QTest::newRow("tiff grey8, period 6, 800 %, left edge") << "tiff grey8" << 6.0 << 8.0 << QPointF(0, 300);
        QTest::newRow("tiff rgb8, period 4.5, 300 %, bottom") << "tiff rgb8" << 4.5 << 3.0 << QPointF(500, Height);
    }

    void measuredPreviewEqualsSave()
    {
        QFETCH(QString, kind);
        QFETCH(double, period);
        QFETCH(double, zoom);
        QFETCH(QPointF, place);
        TempDir dir;
        const ScanFile scan = MakeScanFile(dir.path().string(), kind.toStdString(), Width, Height);

        StudioWindow window;
        window.resize(900, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(OpenAndWait(window, QString::fromStdString(scan.path)));
        // Default settings mean the measured mode without a given period. CliBytes turns them into
        // --auto alone and adds --screen-period only when screenPeriod is set.
        StudioSettings settings;
        // A period of 0 in the data leaves the panel untouched. Otherwise the number is typed into
        // the field and also put into the expected settings, so the next check proves that the
        // panel understood it.
        if (period > 0) {
            window.Panel()->findChild<QCheckBox*>(QStringLiteral("ownPeriod"))->setChecked(true);
            auto* field = window.Panel()->findChild<QLineEdit*>(QStringLiteral("period"));
            field->selectAll();
            QTest::keyClicks(field, QString::number(period));
            settings.screenPeriod = period;
        }
        // The same settings object later drives the command line run. If the panel held anything
        // else, the comparison at the end would set two different filters against each other.
        QVERIFY(window.Panel()->Settings() == settings);
        PreviewCanvas* canvas = window.Canvas();
        canvas->SetZoom(zoom);
        canvas->SetCenter(place);
        QVERIFY(WaitForPreview(window));
        const QImage shown = Shown(window);

        QString proposed;
        // With an empty path the dialog's own proposal is accepted as it stands, and its text
        // comes back in proposed.
        QVERIFY(SaveWithKeys(window, QString(), &proposed));
        const std::string extension = std::filesystem::path(scan.path).extension().string();
        QCOMPARE(proposed, QString::fromStdString("Tessaro_scan" + extension));
        // The file is looked for beside the scan. As no folder was typed, finding it there also
        // shows that the dialog began in the scan's folder.
        const std::string output = dir / ("Tessaro_scan" + extension);
        const auto saved = ReadPicture(output);
        QVERIFY(saved);
        int compared = 0;
        QVERIFY(ShowsPicture(*canvas, shown, Side::After, *saved, compared));
        QVERIFY2(compared > 10000, qPrintable(QString::number(compared)));
        // The scan's side is checked against the samples the file was made from, not against the
        // file read back, so the loading of each format is covered too.
        QVERIFY(ShowsPicture(*canvas, shown, Side::Before, *PictureOf(scan.shape, scan.samples), compared));
        QVERIFY2(compared > 10000, qPrintable(QString::number(compared)));
        // Whole files are compared here, headers and encoding included, where the classic test
        // compares decoded pixels.
        QCOMPARE(CliBytes(scan.path, settings, dir / ("cli" + extension)), ReadFileBytes(output));
    }

    // Below 100 % the preview shows the box means of the saved file, in
    // the window, split or side by side, where the split line and the
    // window's edge cut tiles; the scan's side the box means of the scan.
    // The picture is wider than the overview, so that the levels below it
    // are made in tiles.
    void zoomedOutPreviewEqualsSave_data()
    {
        QTest::addColumn<bool>("measured");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QPointF>("place");
        QTest::addColumn<CompareLayout>("layout");
        QTest::newRow("classic, 50 %, split, middle") << false << 0.5 << QPointF(2200, 300) << CompareLayout::Split;
        QTest::newRow("classic, 25 %, side by side, left edge")
            << false << 0.25 << QPointF(0, 450) << CompareLayout::SideBySide;
        QTest::newRow("measured, 25 %, split, right edge")
            << true << 0.25 << QPointF(4400, 450) << CompareLayout::Split;
        QTest::newRow("measured, 50 %, split, bottom") << true << 0.5 << QPointF(3000, 900) << CompareLayout::Split;
    }

    void zoomedOutPreviewEqualsSave()
    {
        QFETCH(bool, measured);
        QFETCH(double, zoom);
        QFETCH(QPointF, place);
        QFETCH(CompareLayout, layout);
        TempDir dir;
        // The size divides evenly by 2 and 4, so no box at these two levels is cut short. At 25 %
        // the picture is 1100 x 225 on screen, and more than 10000 compared pixels then need at
        // least 45 visible columns of a side.
        const TestImage scan = HalftoneImage(4400, 900, 4.4, 15, 11);
        const std::string input = dir / "scan.bmp";
        WriteFileBytes(input, EncodeBmp(scan));
        const StudioSettings settings = measured ? StudioSettings{} : ClassicSettings({{150, 60, 4, 10}, true, false});

        StudioWindow window;
        window.resize(900, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(OpenAndWait(window, QString::fromStdString(input)));
        if (!measured)
            ChooseClassic(window, settings.classic);
        QVERIFY(window.Panel()->Settings().Normalized() == settings.Normalized());
        PreviewCanvas* canvas = window.Canvas();
        canvas->SetLayout(layout);
        canvas->SetZoom(zoom);
        canvas->SetCenter(place);
        QVERIFY(WaitForPreview(window));
        const QImage shown = Shown(window);

        const std::string output = dir / "saved.bmp";
        QVERIFY(SaveWithKeys(window, QString::fromStdString(output)));
        const TestImage saved = DecodeBmp(ReadFileBytes(output));
        // Level n halves the picture n times: 50 % is level 1 with boxes of 2 x 2, 25 % is level 2
        // with boxes of 4 x 4. The exact comparison works because 0.5 has an exact binary value.
        const int level = zoom == 0.5 ? 1 : 2;
        int compared = 0;
        QVERIFY(ShowsBoxMeans(*canvas, shown, Side::After, *PictureOf(saved), level, compared));
        QVERIFY2(compared > 10000, qPrintable(QString::number(compared)));
        QVERIFY(ShowsBoxMeans(*canvas, shown, Side::Before, *PictureOf(scan), level, compared));
        QVERIFY2(compared > 10000, qPrintable(QString::number(compared)));
        QCOMPARE(DecodeBmp(CliBytes(input, settings, dir / "cli.bmp")).pixels, saved.pixels);
    }

    // Below 100 % a tile is the box means of the filtered picture at its
    // level, whole or in pieces that begin and end anywhere: the same as
    // the saved file's box means.
    void zoomedOutTilesAreMeansOfTheSavedFile_data()
    {
        QTest::addColumn<bool>("measured");
        QTest::newRow("classic, 300 dpi") << false;
        QTest::newRow("measured, period 4.4") << true;
    }

    void zoomedOutTilesAreMeansOfTheSavedFile()
    {
        QFETCH(bool, measured);
        TempDir dir;
        const TestImage scan = HalftoneImage(Width, Height, 4.4, 15, 5);
        WriteFileBytes(dir / "scan.bmp", EncodeBmp(scan));
        StudioSettings studio = ClassicSettings({{170, 80, 5, 8}, true, false});
        // Assigning {} drops the classic mode together with its values. The period is then given
        // as a number, so the command line run and the RegionFilter below both work from 4.4 and
        // neither depends on a measurement.
        if (measured) {
            studio = {};
            studio.screenPeriod = 4.4;
        }
        const TestImage saved = DecodeBmp(CliBytes(dir / "scan.bmp", studio, dir / "cli.bmp"));
        const auto picture = PictureOf(scan);
        const auto filtered = PictureOf(saved);
        // One filter serves all levels and pieces, so whatever it keeps from one call to the next
        // is exercised as well.
        RegionFilter filter(*picture, ResolveChoice(studio, {}));
        // At level 3 neither side divides evenly, 700 / 8 = 87.5 and 450 / 8 = 56.25, so the last
        // boxes have fewer pixels to average.
        for (const int level : {1, 2, 3}) {
            TileKey key;
            key.side = Side::After;
            key.settings = studio.Normalized();
            key.level = level;
            key.column = level == 1 ? 1 : 0;  // at level 1, a tile at the right edge
            // This key makes the expected tile. Rendered as the scan's side of the saved picture,
            // with no filter, it gives the plain means of pixels that are already filtered, while
            // the After key has the filter run on the scan first.
            TileKey before = key;
            before.side = Side::Before;
            const QRect area = TileArea(picture->Shape(), key);
            // The pieces are the whole tile, an inset one whose edges follow no round number, and
            // the tile's last pixel. QRect's right() and bottom() are the last column and row
            // inside the rectangle, not one past them.
            for (const QRect& part : {area, QRect(area.x() + 3, area.y() + 1, area.width() / 3, area.height() - 5),
                                      QRect(area.right(), area.bottom(), 1, 1)}) {
                const auto tile = RenderPiece(*picture, {key, part}, &filter);
                const auto means = RenderPiece(*filtered, {before, part}, nullptr);
                QVERIFY(tile && means);
                QCOMPARE(*tile, *means);
            }
        }
    }

    void settingChangeRedraws()
    {
        TempDir dir;
        const std::string input = dir / "scan.bmp";
        WriteFileBytes(input, EncodeBmp(HalftoneImage(Width, Height, 4.4, 15, 9)));
        StudioWindow window;
        window.resize(900, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(OpenAndWait(window, QString::fromStdString(input)));
        // Default FilterSettings are the values 170, 80, 5 and 8 with both switches off; the
        // expected settings further down differ from them in the first number only.
        ChooseClassic(window, {});
        window.Canvas()->SetZoom(2);
        QVERIFY(WaitForPreview(window));
        const QImage first = Shown(window);

        // Typed into the field, the value is taken at once.
        auto* center = window.Panel()->findChild<QLineEdit*>(QStringLiteral("lumaCenter"));
        center->selectAll();
        QTest::keyClicks(center, QStringLiteral("100"));
        QCOMPARE(window.Panel()->Settings().classic.parameters.lumaCenter, 100);
        // The preview must count as incomplete as soon as the keys are handled. If it still
        // counted as complete, the wait below would return at once and the grab would show the old
        // settings.
        QVERIFY(!window.Canvas()->PreviewComplete());
        QVERIFY(WaitForPreview(window));
        const QImage second = Shown(window);
        QVERIFY(second != first);
        const FilterSettings changed{{100, 80, 5, 8}, false, false};
        int compared = 0;
        // A grab that merely differs from the first would not prove much, so it is also held
        // against a command line run with the changed value.
        QVERIFY(
            ShowsPicture(*window.Canvas(), second, Side::After, CliOutput(input, changed, dir / "cli.bmp"), compared));
        QVERIFY(compared > 10000);

        // A value out of range is not taken: the field says why.
        center->selectAll();
        // The field takes each valid intermediate value: 2, 20 and 200 are accepted in turn, 2000
        // is refused, and the settings stay at 200 while the message is shown.
        QTest::keyClicks(center, QStringLiteral("2000"));
        QCOMPARE(window.Panel()->Settings().classic.parameters.lumaCenter, 200);  // "200" was in range
        auto* problem = window.Panel()->findChild<QLabel*>(QStringLiteral("problem"));
        QCOMPARE(problem->text(), QStringLiteral("Please enter an integer between -1000 and 1000."));
        // Backspace turns 2000 into 200, which is in range again, so the message has to go without
        // any other action.
        QTest::keyClick(center, Qt::Key_Backspace);
        QVERIFY(problem->text().isEmpty());

        // Back to the measured mode: what it measured is shown.
        ClickMark(window.Panel()->findChild<QWidget*>(QStringLiteral("measured")));
        QCOMPARE(window.Panel()->Settings().mode, FilterMode::Measured);
        QVERIFY(
            window.Panel()->findChild<QLabel*>(QStringLiteral("screen"))->text().startsWith(QStringLiteral("screen")));
        QVERIFY(WaitForPreview(window));
        // The last grab showed the classic filter with a centre of 100, so an equal picture would
        // mean that the change of mode was not drawn.
        QVERIFY(Shown(window) != second);
        window.close();
    }
};

QTEST_MAIN(PreviewExactTest)
#include "PreviewExactTest.moc"
