#pragma once

#include <string>

// How many CPUs this process may keep busy at once: the CPUs of its affinity
// mask, fewer when its control group's CPU quota allows less time than that
// (a quota of 1.5 CPUs counts as 2), and at least 1. A render farm's slot
// pins a job to a few cores, or gives its container a quota, on a machine
// of many more; the machine's own count would oversubscribe the slot.
int ZR_availableCpus();

// The CPUs that a cgroup v2 "cpu.max" file's text ("QUOTA PERIOD", both in
// microseconds, or "max PERIOD") allows, rounded up; 0 for no limit or text
// that is not of that form.
int ZR_cpusOfCgroupMax(const std::string &text);

// The same for cgroup v1's cpu.cfs_quota_us and cpu.cfs_period_us texts: a
// quota of -1 is no limit.
int ZR_cpusOfCfsQuota(const std::string &quota, const std::string &period);
