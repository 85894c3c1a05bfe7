// Job progress bar.
#include "ui/JobProgress.h"

#include <QProgressBar>
#include <algorithm>
#include <limits>

namespace {

int ClampToInt(std::int64_t value)
{
    return static_cast<int>(
        std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

JobProgress::JobProgress(QProgressBar* bar)
    : bar_(bar), lower_(bar->minimum()), upper_(bar->maximum()), position_(bar->value())
{
}

void JobProgress::SetRange(std::int64_t lower, std::int64_t upper)
{
    lower_ = ClampToInt(lower);
    upper_ = ClampToInt(upper);
    position_ = std::clamp(position_, lower_, std::max(lower_, upper_));
    Show();
}

void JobProgress::SetPosition(std::int64_t position)
{
    const int next = ClampToInt(std::clamp<std::int64_t>(position, lower_, std::max(lower_, upper_)));
    const bool atEnd = next == lower_ || next == upper_;
    if (next == position_ || (!atEnd && PixelsFilled(next) == PixelsFilled(position_)))
        return;
    position_ = next;
    Show();
    bar_->repaint();
}

// Of the bar's width in device pixels, an upper bound on what it can show.
std::int64_t JobProgress::PixelsFilled(int position) const
{
    if (upper_ <= lower_)
        return 0;
    const std::int64_t pixels = std::max(1, static_cast<int>(bar_->width() * bar_->devicePixelRatioF() + 0.5));
    return (std::int64_t{position} - lower_) * pixels / (std::int64_t{upper_} - lower_);
}

void JobProgress::Show()
{
    // A bar whose ends meet is Qt's busy indicator; an empty bar is meant.
    if (upper_ > lower_) {
        bar_->setRange(lower_, upper_);
        bar_->setValue(position_);
    } else {
        bar_->setRange(0, 1);
        bar_->setValue(0);
    }
}
