// A run of the batch engine on a thread of its own, for saving one picture
// or processing a folder while the window stays usable: what the run does
// comes as signals on the thread that started it, and Stop() ends it as
// soon as the images under way can drop their unfinished outputs.
#pragma once

#include <QObject>
#include <atomic>
#include <thread>
#include <vector>

#include "job/Batch.h"

class EngineRun : public QObject {
    Q_OBJECT

public:
    explicit EngineRun(QObject* parent = nullptr);
    ~EngineRun() override;  // stops a run under way and waits for it

    // False when a run is under way already.
    bool Start(std::vector<BatchItem> items, const BatchOptions& options);
    void Stop();
    bool Running() const { return thread_.joinable() && !ended_; }
    bool Stopped() const { return stop_; }

signals:
    // How far the whole run is, 0..1 (at most every few tens of milliseconds).
    void Progress(double fraction);
    void ItemFinished(const ItemReport& report);
    void Finished(const BatchSummary& summary);

private:
    class Observer;

    std::thread thread_;
    std::atomic<bool> stop_{false};
    bool ended_ = true;
};
