// The kernels' row loops built for AVX-512 (this file's compile flags).
#include "filter/KernelLoops.h"

namespace avx512 {
const KernelTable KernelLoopTable = kernel_loops::Table;
}
