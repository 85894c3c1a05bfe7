// Input that a window was given while its thread was busy: mouse, keys,
// wheel, touch, the window menu's shortcut and the close box. Qt keeps it
// queued until the thread gets back to its event loop, where it would act
// late, on whatever the window then shows.
#pragma once

class QWidget;

// Runs the events queued so far, dropping the input aimed at window and its
// children; everything else (painting, timers, bus calls) takes its course.
void DropQueuedInput(QWidget& window);
