// Driving the studio's window.
#include "tests/studio/StudioDriver.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <cmath>

#include "studio/LevelImage.h"
#include "studio/PictureLoader.h"
#include "studio/SettingsPanel.h"
#include "tests/studio/StudioFixtures.h"
#include "tests/support/RunCommand.h"
#include "tests/ui/ModalDriver.h"

namespace {

// This is the limit for each wait, not a delay: qWaitFor returns as soon as its condition holds.
constexpr int WaitMs = 60000;

// The child must match in both type and object name. A miss is recorded as a test failure that
// carries the name, but qFail does not end the function, so nullptr is returned.
template <typename Widget>
Widget* Child(QWidget* parent, const char* name)
{
    auto* child = parent->findChild<Widget*>(QLatin1String(name));
    if (!child)
        QTest::qFail(name, __FILE__, __LINE__);
    return child;
}

}  // namespace

bool OpenAndWait(StudioWindow& window, const QString& path)
{
    window.Open(path);
    // qWaitFor keeps the event loop running while it waits, so the window can go on loading. False
    // means that the time ran out.
    return QTest::qWaitFor([&] { return window.PictureReady(); }, WaitMs);
}

bool WaitForPreview(StudioWindow& window)
{
    return QTest::qWaitFor([&] { return window.Canvas()->PreviewComplete(); }, WaitMs);
}

// The click lands in the square at the button's left end, where the mark is drawn: for a button of
// 200 x 20 at (10, 10). The middle of a wide button could lie beyond its text, where a click need
// not count.
void ClickMark(QWidget* button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->height() / 2, button->height() / 2));
}

void ChooseClassic(StudioWindow& window, const FilterSettings& settings)
{
    SettingsPanel* panel = window.Panel();
    // The simulated mouse click below needs a window that is on screen.
    if (!QTest::qWaitForWindowExposed(&window))
        QTest::qFail("the window was not shown", __FILE__, __LINE__);
    ClickMark(Child<QRadioButton>(panel, "classic"));
    Child<QCheckBox>(panel, "dpi300")->setChecked(settings.dpi300);
    Child<QCheckBox>(panel, "turbo")->setChecked(settings.turbo);
    const std::pair<const char*, std::int32_t> fields[] = {
        {"lumaCenter", settings.parameters.lumaCenter},
        {"lumaExtent", settings.parameters.lumaExtent},
        {"varianceThreshold", settings.parameters.varianceThreshold},
        {"varianceExtent", settings.parameters.varianceExtent},
    };
    for (const auto& [name, value] : fields) {
        auto* field = Child<QLineEdit>(panel, name);
        field->selectAll();
        // Typing takes digits only; a negative value comes from Down presses.
        QTest::keyClicks(field, QString::number(std::max(value, 0)));
        // For -9 the field holds 0 after typing and v runs from 0 to -8, which is nine presses.
        // For 0 or a positive value the loop does not run.
        for (std::int32_t v = 0; v > value; --v)
            QTest::keyClick(field, Qt::Key_Down);
    }
}

// The returned function runs later, once the dialog is open. It holds its own copy of path but
// only the pointers proposed and folder, so what they point to must live until then; either may be
// null.
std::function<void(QWidget*)> ChooseInFileDialog(const QString& path, QString* proposed, QString* folder)
{
    return [path, proposed, folder](QWidget* window) {
        auto* dialog = qobject_cast<QFileDialog*>(window);
        QVERIFY2(dialog, qPrintable(window->windowTitle()));
        // This is the object name of the line edit inside Qt's own file dialog. A native dialog of
        // the platform would have no such child.
        auto* edit = window->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        // The proposal is read before a given path replaces it.
        if (proposed)
            *proposed = edit->text();
        if (folder)
            *folder = dialog->directory().absolutePath();
        // An empty path keeps the proposed name, and Return then accepts it. Otherwise insert()
        // replaces the selected text.
        if (!path.isEmpty()) {
            edit->selectAll();
            edit->insert(path);
        }
        QTest::keyClick(edit, Qt::Key_Return);
    };
}

bool SaveWithKeys(StudioWindow& window, const QString& path, QString* proposed, QString* folder)
{
    // The spy is connected before the keys are sent, so a save that ends before the wait begins is
    // still recorded.
    QSignalSpy finished(&window, &StudioWindow::SaveFinished);
    ModalDriver driver;
    // The handler is queued first because the key sequence below opens the dialog it has to
    // answer.
    driver.Then(ChooseInFileDialog(path, proposed, folder));
    QTest::keySequence(&window, QKeySequence::Save);
    if (!driver.Finished() || !QTest::qWaitFor([&] { return !finished.isEmpty(); }, WaitMs))
        return false;
    // The signal's first argument tells whether the save succeeded, so a save that ended in
    // failure gives false just as a timeout does.
    return finished.constFirst().at(0).toBool();
}

QImage Shown(StudioWindow& window)
{
    // The fixed format makes pixel() comparable with the QRgb values computed below, whatever
    // format the grab arrives in.
    return window.Canvas()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

bool ShowsPicture(const PreviewCanvas& canvas, const QImage& shown, Side side, const Picture& picture, int& compared)
{
    compared = 0;
    const PictureShape& shape = picture.Shape();
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QPoint at(x, y);
            // The split line and other decorations are drawn over the picture, so their pixels say
            // nothing about it. No bounds check follows, so SideAt must name a side only for
            // points over the picture.
            if (canvas.SideAt(at) != side || canvas.Decorations().contains(at))
                continue;
            const QPointF point = canvas.PicturePointAt(at);
            // At a zoom that is not a whole number a device pixel's centre can
            // fall on the line between two picture pixels: either may show there.
            if (point.x() == std::floor(point.x()) || point.y() == std::floor(point.y()))
                continue;
            const auto px = static_cast<std::int64_t>(point.x()), py = static_cast<std::int64_t>(point.y());
            QRgb expected = 0;
            // The canvas counts rows from the top as seen, and StoredRow turns that into the row
            // in the file's order. ToDisplay brings grey and 16-bit samples to the colour a screen
            // pixel can hold.
            ToDisplay(shape, picture.Row(shape.StoredRow(py)) + px * shape.PixelBytes(), 1, &expected);
            const QRgb got = shown.pixel(at) | 0xff000000u;
            if (got != expected) {
                QTest::qFail(qPrintable(QStringLiteral("widget pixel %1,%2 shows picture pixel %3,%4 as %5, the file "
                                                       "holds %6")
                                            .arg(x)
                                            .arg(y)
                                            .arg(px)
                                            .arg(py)
                                            .arg(got, 8, 16)
                                            .arg(expected, 8, 16)),
                             __FILE__, __LINE__);
                return false;
            }
            ++compared;
        }
    return true;
}

bool ShowsPicture(const PreviewCanvas& canvas, const QImage& shown, Side side, const TestImage& image, int& compared)
{
    return ShowsPicture(canvas, shown, side, *PictureOf(image), compared);
}

bool ShowsBoxMeans(const PreviewCanvas& canvas, const QImage& shown, Side side, const Picture& picture, int level,
                   int& compared)
{
    compared = 0;
    const PictureShape& shape = picture.Shape();
    const int scale = 1 << level;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QPoint at(x, y);
            if (canvas.SideAt(at) != side || canvas.Decorations().contains(at))
                continue;
            // Points on whole numbers are not skipped here as in ShowsPicture. At 50 % the centre
            // of widget pixel x lies at (x + 0.5) * 2 = 2x + 1, the middle of its box and not the
            // line between two boxes.
            const QPointF point = canvas.PicturePointAt(at);
            // The integer division rounds down to the box's first pixel: with a scale of 4, x =
            // 13.7 gives 13 / 4 * 4 = 12, so the box holds columns 12 to 15.
            const int left = static_cast<int>(point.x()) / scale * scale,
                      top = static_cast<int>(point.y()) / scale * scale;
            // Boxes at the far edges are cut at the picture, and the mean is taken over the pixels
            // left. With 450 rows and a scale of 4 the last box starts at 448 and has 2 rows.
            const int right = std::min(left + scale, shape.width), bottom = std::min(top + scale, shape.height);
            int sums[3] = {};
            for (int py = top; py < bottom; ++py)
                for (int px = left; px < right; ++px) {
                    QRgb pixel = 0;
                    // Each pixel is converted to display colours before it is summed. For 16-bit
                    // samples a mean taken first and converted afterwards could round differently.
                    ToDisplay(shape, picture.Row(shape.StoredRow(py)) + px * shape.PixelBytes(), 1, &pixel);
                    sums[0] += qRed(pixel);
                    sums[1] += qGreen(pixel);
                    sums[2] += qBlue(pixel);
                }
            const int count = (right - left) * (bottom - top);
            // Adding half the count rounds to the nearest value, halves upwards: a sum of 10 over
            // 4 pixels gives 12 / 4 = 3, a sum of 9 gives 11 / 4 = 2.
            const QRgb expected =
                qRgb((sums[0] + count / 2) / count, (sums[1] + count / 2) / count, (sums[2] + count / 2) / count);
            const QRgb got = shown.pixel(at) | 0xff000000u;
            if (got != expected) {
                QTest::qFail(qPrintable(QStringLiteral("widget pixel %1,%2 shows the box at picture pixel %3,%4 as "
                                                       "%5, its mean in the file is %6")
                                            .arg(x)
                                            .arg(y)
                                            .arg(left)
                                            .arg(top)
                                            .arg(got, 8, 16)
                                            .arg(expected, 8, 16)),
                             __FILE__, __LINE__);
                return false;
            }
            ++compared;
        }
    return true;
}

std::shared_ptr<const Picture> ReadPicture(const std::string& path)
{
    PictureLoader loader;
    std::shared_ptr<const Picture> picture;
    bool ended = false;
    // The picture arrives when the file is opened, but it is handed out only after Finished has
    // ended the wait. The connections are made before Load so that no signal is missed.
    QObject::connect(&loader, &PictureLoader::Opened,
                     [&](std::shared_ptr<const Picture> opened, auto) { picture = std::move(opened); });
    QObject::connect(&loader, &PictureLoader::Finished, [&] { ended = true; });
    QObject::connect(&loader, &PictureLoader::Failed, [&] {
        // A file can fail after it was opened. Dropping the picture keeps a partly read one from
        // being returned, so the caller gets nullptr here as it does after a timeout.
        picture.reset();
        ended = true;
    });
    loader.Load(QString::fromStdString(path));
    if (!QTest::qWaitFor([&] { return ended; }, WaitMs))
        return nullptr;
    return picture;
}

StudioSettings ClassicSettings(const FilterSettings& settings)
{
    StudioSettings studio;
    studio.mode = FilterMode::Classic;
    studio.classic = settings;
    return studio;
}

std::vector<std::uint8_t> CliBytes(const std::string& input, const StudioSettings& settings, const std::string& output)
{
    std::vector<std::string> command{TESSARO_CLI, "--quiet", "--force", "-o", output};
    if (settings.mode == FilterMode::Measured) {
        command.push_back("--auto");
        if (settings.screenPeriod) {
            command.push_back("--screen-period");
            // QString::number writes up to six significant digits, enough for periods such as 4.4,
            // 4.5 and 6. The measured test types its period into the panel in the same form.
            command.push_back(QString::number(*settings.screenPeriod).toStdString());
        }
    } else {
        if (settings.classic.dpi300)
            command.push_back("--dpi300");
        if (settings.classic.turbo)
            command.push_back("--turbo");
        const FilterParameters& p = settings.classic.parameters;
        // The first element names std::pair so that the list's type can be deduced; the others are
        // then built from plain braces. All four values are passed even when they are defaults, so
        // the run does not depend on the program's own.
        for (const auto& [option, value] : {std::pair{"--luma-center", p.lumaCenter},
                                            {"--luma-extent", p.lumaExtent},
                                            {"--variance-threshold", p.varianceThreshold},
                                            {"--variance-extent", p.varianceExtent}}) {
            command.push_back(option);
            command.push_back(std::to_string(value));
        }
    }
    command.push_back(input);
    const CommandResult result = RunCommand(command);
    // The program's error text goes into the failure message, since the missing or unchanged
    // output alone would not tell the reason.
    if (result.exitCode != 0)
        QTest::qFail(qPrintable(QString::fromStdString("tessaro-cli failed: " + result.err)), __FILE__, __LINE__);
    return ReadFileBytes(output);
}

TestImage CliOutput(const std::string& input, const FilterSettings& settings, const std::string& output)
{
    // The output is decoded as BMP, so this suits BMP inputs only; tests with other formats
    // compare the bytes of CliBytes.
    return DecodeBmp(CliBytes(input, ClassicSettings(settings), output));
}
