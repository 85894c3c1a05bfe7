// The kernels' row loops built for AVX2 (this file's compile flags).
#include "filter/KernelLoops.h"

namespace avx2 {
const KernelTable KernelLoopTable = kernel_loops::Table;
}
