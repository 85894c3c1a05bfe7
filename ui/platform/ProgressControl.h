// A handle on a dialog's progress bar, bound to the control when the dialog
// initialises: the range and position operations that long work drives.
#pragma once

#include <QPointer>
#include <QProgressBar>
#include <cstdint>

class ProgressControl {
public:
    void Attach(QProgressBar* bar);
    QProgressBar* Bar() const { return bar_; }

    // The full range goes to the bar: no narrowing to 16 bits, which would
    // wrap for ranges past 32,767. An empty or reversed range shows an empty
    // bar at every position. The position is kept, brought into the range.
    void SetRange(std::int64_t lower, std::int64_t upper);

    // Positions outside the range are taken as its nearer end. The bar is
    // repainted at once, so it moves while the caller keeps the thread busy.
    void SetPos(std::int64_t position);

private:
    void Show();

    QPointer<QProgressBar> bar_;
    int lower_ = 0;
    int upper_ = 100;
    int position_ = 0;
};
