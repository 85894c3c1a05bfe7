// Sizes the platform decides: the size of a window's large icon.
#pragma once

#include <QSize>

QSize SystemIconSize();
