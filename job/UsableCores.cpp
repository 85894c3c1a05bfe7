// Cores from the affinity mask and the cgroup v2 CPU quota.
#include "job/UsableCores.h"

#include <algorithm>
#include <fstream>
#include <sched.h>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

// The quota's cores, rounded up; 0 where there is no quota to read.
int QuotaCores()
{
    std::ifstream file("/sys/fs/cgroup/cpu.max");
    std::string quota;
    long long period = 0;
    if (!(file >> quota >> period) || quota == "max" || period <= 0)
        return 0;
    try {
        const long long microseconds = std::stoll(quota);
        return microseconds > 0 ? static_cast<int>((microseconds + period - 1) / period) : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace

int UsableCores()
{
    int cores = static_cast<int>(std::thread::hardware_concurrency());
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        cores = CPU_COUNT(&allowed);
    if (const int quota = QuotaCores(); quota > 0)
        cores = std::min(cores, quota);
    return std::max(cores, 1);
}
