// Tessaro Studio's icon: a 64 x 64, a 32 x 32 and a 16 x 16 image.
#pragma once

#include <QIcon>

QIcon StudioIcon();
