// Decodes a picture file into memory on a thread of its own, with the
// project's readers (the BMP module for BMP, the formats layer for TIFF,
// PNG and JPEG; a file's first page), publishing its rows and overview as
// they arrive, then measures its screen. The window never waits for it:
// what it learns comes as signals on the thread that made the loader.
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "filter/ScreenEstimate.h"
#include "studio/Overview.h"
#include "studio/Picture.h"

class PictureLoader : public QObject {
    Q_OBJECT

public:
    explicit PictureLoader(QObject* parent = nullptr);
    ~PictureLoader() override;  // stops a decoding under way and waits for it

    // Starts decoding path; a decoding under way is stopped first.
    void Load(const QString& path);
    // Stops a decoding under way and forgets the picture.
    void Stop();

signals:
    // The file was recognised and its memory taken: rows follow.
    void Opened(std::shared_ptr<const Picture> picture, std::shared_ptr<const Overview> overview);
    // More rows are ready (at most every few tens of milliseconds).
    void RowsArrived(std::int64_t rowsReady);
    // Every row is ready, and the screen was measured.
    void Finished(const ScreenEstimate& estimate);
    // The file could not be read; message says why, for the user.
    void Failed(const QString& message);

private:
    void Decode(const QString& path, int generation);
    // Runs signal on the loader's own thread, unless another Load or Stop
    // came meanwhile.
    void Post(int generation, std::function<void()> signal);

    std::thread thread_;
    std::atomic<bool> stopping_{false};
    int generation_ = 0;  // read by the decoding thread only as its copy
};

// What the measured mode finds in a picture: its stored rows in order, as
// the image job hands them to ScreenSampler.
ScreenEstimate MeasurePicture(const Picture& picture);
