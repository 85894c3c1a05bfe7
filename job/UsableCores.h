// How many cores this process may use: the CPUs its affinity mask allows
// (taskset, a Slurm task's cpuset) and no more than its cgroup's CPU quota
// grants (a container started with --cpus), at least one.
#pragma once

int UsableCores();
