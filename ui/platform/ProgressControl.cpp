// Progress bar handle.
#include "ui/platform/ProgressControl.h"

#include <algorithm>
#include <limits>

namespace {

// Holds a range and position clamped from 64 bits to int, and mirrors them on a progress bar.
// Every change ends in Show, which does nothing without a bar, so values set early appear once
// Attach runs.
int ClampToInt(std::int64_t value)
{
    return static_cast<int>(
        std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

void ProgressControl::Attach(QProgressBar* bar)
{
    bar_ = bar;
    Show();
}

void ProgressControl::SetRange(std::int64_t lower, std::int64_t upper)
{
    lower_ = ClampToInt(lower);
    upper_ = ClampToInt(upper);
    // std::max keeps the bounds in order for a reversed range: 10 to 5 puts the position at 10.
    position_ = std::clamp(position_, lower_, std::max(lower_, upper_));
    Show();
}

void ProgressControl::SetPos(std::int64_t position)
{
    // Clamped before narrowing: 5,000,000,000 in a range of 0 to 100 gives 100.
    position_ = ClampToInt(std::clamp<std::int64_t>(position, lower_, std::max(lower_, upper_)));
    Show();
    if (bar_)
        bar_->repaint();
}

void ProgressControl::Show()
{
    if (!bar_)
        return;
    // A bar whose ends meet is Qt's busy indicator; an empty bar is meant.
    if (upper_ > lower_) {
        bar_->setRange(lower_, upper_);
        bar_->setValue(position_);
    } else {
        bar_->setRange(0, 1);
        bar_->setValue(0);
    }
}
