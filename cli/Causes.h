// The line tessaro-cli adds after a failed input's warnings: the cause in
// plain words, and what to do where there is something to do.
#pragma once

#include <string>

#include "job/Batch.h"

// Empty when the warnings say it all.
std::string CauseOf(const ItemReport& report);
