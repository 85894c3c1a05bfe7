// The progress bar as a job drives it: the range and positions the job
// sets, drawn at once (the job keeps the thread busy) but only when what the
// bar shows changes.
#pragma once

#include <cstdint>

class QProgressBar;

class JobProgress {
public:
    explicit JobProgress(QProgressBar* bar);

    // The full range goes to the bar, past 16 bits too. An empty or reversed
    // range shows an empty bar at every position, not Qt's busy indicator.
    // The position is kept, brought into the range.
    void SetRange(std::int64_t lower, std::int64_t upper);

    // Positions outside the range are taken as its nearer end. The bar takes
    // a position that fills a different number of its pixels, or an end of
    // the range, and is repainted; other positions are passed over.
    void SetPosition(std::int64_t position);

private:
    std::int64_t PixelsFilled(int position) const;
    void Show();

    QProgressBar* bar_;
    int lower_;
    int upper_;
    int position_;
};
