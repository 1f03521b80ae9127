#pragma once

#include <string>

// The threads this process may run at once: the CPUs of its affinity mask,
// fewer when its control group's CPU quota, or that of a group above it,
// allows less time than that (a quota of 1.5 CPUs counts as 2), and at
// least 1. A render farm's slot pins a job to a few cores, or gives its
// container a quota, on a machine of many more; the machine's own count
// would oversubscribe the slot. This is the encoder's thread count where
// its caller asks for 0. Read from /proc and /sys at each call; where they
// cannot be read, the machine's count.
int GIF_availableThreads();

// The CPUs that a cgroup v2 "cpu.max" file's text ("QUOTA PERIOD", both in
// microseconds, or "max PERIOD") allows, rounded up; 0 for no limit or text
// that is not of that form.
int GIF_cpusOfCgroupMax(const std::string &text);

// The same for cgroup v1's cpu.cfs_quota_us and cpu.cfs_period_us texts: a
// quota of -1 is no limit.
int GIF_cpusOfCfsQuota(const std::string &quota, const std::string &period);

// The CPUs of an affinity list as /proc's status files write it
// ("0-3,8,10-11"); 0 for text that is not of that form.
int GIF_cpusOfAllowedList(const std::string &text);
