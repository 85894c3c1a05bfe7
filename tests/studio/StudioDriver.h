// Drives Tessaro Studio's window in Qt Test as a user would: opens a file
// and waits for it, types settings into the panel, saves with Ctrl+S
// through the save dialog, and reads what the preview shows.
#pragma once

#include <QImage>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "filter/FilterParams.h"
#include "studio/PreviewCanvas.h"
#include "studio/StudioWindow.h"
#include "tests/support/TestBmp.h"

class QWidget;

// Opens path in the window and waits until it is read and measured.
bool OpenAndWait(StudioWindow& window, const QString& path);

// Waits until the preview showed everything for the current settings.
bool WaitForPreview(StudioWindow& window);

// Clicks a radio button or check box on its mark, as a user does (its
// middle may lie past its text, where a click does nothing).
void ClickMark(QWidget* button);

// The classic filter with these settings, through the panel's widgets.
void ChooseClassic(StudioWindow& window, const FilterSettings& settings);

// Answers the next file dialog with path (empty: the proposal as it is);
// proposed and folder get what the dialog proposed.
std::function<void(QWidget*)> ChooseInFileDialog(const QString& path, QString* proposed = nullptr,
                                                 QString* folder = nullptr);

// Ctrl+S, the save dialog answered with path; waits for the save to end.
// True when it wrote the file.
bool SaveWithKeys(StudioWindow& window, const QString& path, QString* proposed = nullptr, QString* folder = nullptr);

// What the preview shows now, as drawn on the screen.
QImage Shown(StudioWindow& window);

// Compares each pixel the preview shows of side with the picture pixel
// under it in picture, as the screen shows it (16-bit samples rounded to 8
// bits), where no label or split line covers it. Counts the pixels compared; the first difference fails with its place.
bool ShowsPicture(const PreviewCanvas& canvas, const QImage& shown, Side side, const Picture& picture, int& compared);
bool ShowsPicture(const PreviewCanvas& canvas, const QImage& shown, Side side, const TestImage& image, int& compared);

// The same at a zoom of 1 / 2^level, where each pixel shown is the mean of
// the picture's box of 2^level x 2^level pixels under it (fewer at the
// picture's right and bottom edge), each channel rounded to the nearest.
bool ShowsBoxMeans(const PreviewCanvas& canvas, const QImage& shown, Side side, const Picture& picture, int level,
                   int& compared);

// A picture file read whole with the studio's loader; null when it cannot be read.
std::shared_ptr<const Picture> ReadPicture(const std::string& path);

// The studio's settings for the classic filter with these.
StudioSettings ClassicSettings(const FilterSettings& settings);

// Runs tessaro-cli on input with these settings, writing output (its
// extension names the format); the file's bytes.
std::vector<std::uint8_t> CliBytes(const std::string& input, const StudioSettings& settings, const std::string& output);
// tessaro-cli's BMP output for input with these settings.
TestImage CliOutput(const std::string& input, const FilterSettings& settings, const std::string& output);
