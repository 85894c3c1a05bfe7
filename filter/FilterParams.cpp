// The process-wide filter parameters.
#include "filter/FilterParams.h"

FilterParameters FilterParams = DefaultFilterParams;
