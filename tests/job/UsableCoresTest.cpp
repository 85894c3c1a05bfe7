// The cores a process may use follow its affinity mask, as taskset and a
// Slurm task's cpuset set it, not the machine's count.
#include <gtest/gtest.h>

#include <sched.h>

#include "job/UsableCores.h"

namespace {

// Narrows the calling thread's affinity for a test's length.
class AffinityScope {
public:
    explicit AffinityScope(int cpus)
    {
        sched_getaffinity(0, sizeof saved_, &saved_);
        cpu_set_t narrowed;
        CPU_ZERO(&narrowed);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < cpus; ++cpu)
            if (CPU_ISSET(cpu, &saved_)) {
                CPU_SET(cpu, &narrowed);
                ++taken;
            }
        set_ = sched_setaffinity(0, sizeof narrowed, &narrowed) == 0;
    }
    ~AffinityScope() { sched_setaffinity(0, sizeof saved_, &saved_); }
    bool Set() const { return set_; }
    int Allowed() const { return CPU_COUNT(&saved_); }

private:
    cpu_set_t saved_{};
    bool set_ = false;
};

TEST(UsableCores, FollowTheAffinityMask)
{
    const int all = UsableCores();
    EXPECT_GE(all, 1);
    {
        AffinityScope one(1);
        ASSERT_TRUE(one.Set());
        EXPECT_EQ(UsableCores(), 1);
    }
    AffinityScope two(2);
    if (two.Allowed() < 2)
        GTEST_SKIP() << "this process may use one CPU only";
    ASSERT_TRUE(two.Set());
    // A cgroup quota may grant fewer still; never more than the mask.
    EXPECT_EQ(UsableCores(), std::min(2, all));
}

}  // namespace
