#include "GIF_AvailableThreads.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <limits>
#include <sstream>
#include <thread>
#include <vector>

namespace {

// The whole file, or empty when it cannot be read.
std::string fileText(const std::string &path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return in ? text.str() : std::string();
}

// A whole number of at least 1 that is all of the word, else 0.
long long positive(const std::string &word)
{
    if (word.empty() || word[0] < '0' || word[0] > '9')
        return 0;
    char *end = nullptr;
    errno = 0;
    const long long value = std::strtoll(word.c_str(), &end, 10);
    return errno == 0 && *end == '\0' && value > 0 ? value : 0;
}

int cpusOfQuota(long long quota, long long period)
{
    if (quota <= 0 || period <= 0)
        return 0;
    const long long cpus = quota / period + (quota % period != 0 ? 1 : 0);
    return int(std::min<long long>(cpus, std::numeric_limits<int>::max()));
}

// The calling thread's mask, which a process started under a mask gives
// every thread it starts; standard streams only, so /proc's text rather
// than the system call.
int affinityCpus()
{
    for (const char *path : {"/proc/thread-self/status", "/proc/self/status"}) {
        std::ifstream in(path);
        std::string line;
        const std::string key = "Cpus_allowed_list:";
        while (std::getline(in, line))
            if (line.compare(0, key.size(), key) == 0)
                return GIF_cpusOfAllowedList(line.substr(key.size()));
    }
    return 0;
}

// The control group paths of this process from /proc/self/cgroup: the
// unified hierarchy's ("0::/PATH") and the v1 cpu controller's.
void ownGroups(std::string &unified, std::string &cpu)
{
    std::ifstream in("/proc/self/cgroup");
    std::string line;
    while (std::getline(in, line)) {
        const size_t first = line.find(':');
        const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        if (controllers.empty())
            unified = path;
        std::istringstream names(controllers);
        std::string name;
        while (std::getline(names, name, ','))
            if (name == "cpu")
                cpu = path;
    }
}

// The folder and each of its parents up to the root of the mount, the
// group's own first: a quota anywhere above a group bounds it too. A
// container sees its own group as the root.
std::vector<std::string> groupFolders(const std::string &mount, std::string path)
{
    std::vector<std::string> folders;
    while (!path.empty() && path != "/") {
        folders.push_back(mount + path);
        const size_t slash = path.find_last_of('/');
        path.erase(slash == std::string::npos ? 0 : slash);
    }
    folders.push_back(mount);
    return folders;
}

int quotaCpus()
{
    std::string unified;
    std::string cpu;
    ownGroups(unified, cpu);
    int smallest = 0;
    const auto take = [&smallest](int cpus) {
        if (cpus > 0 && (smallest == 0 || cpus < smallest))
            smallest = cpus;
    };
    for (const std::string &folder : groupFolders("/sys/fs/cgroup", unified))
        take(GIF_cpusOfCgroupMax(fileText(folder + "/cpu.max")));
    for (const char *mount : {"/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu,cpuacct"})
        for (const std::string &folder : groupFolders(mount, cpu))
            take(GIF_cpusOfCfsQuota(fileText(folder + "/cpu.cfs_quota_us"),
                                    fileText(folder + "/cpu.cfs_period_us")));
    return smallest;
}

std::string trimmed(const std::string &text)
{
    const size_t end = text.find_last_not_of(" \t\n");
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

}  // namespace

int GIF_cpusOfCgroupMax(const std::string &text)
{
    std::istringstream words(text);
    std::string quota;
    std::string period;
    std::string more;
    if (!(words >> quota >> period) || (words >> more))
        return 0;
    return cpusOfQuota(positive(quota), positive(period));
}

int GIF_cpusOfCfsQuota(const std::string &quota, const std::string &period)
{
    return cpusOfQuota(positive(trimmed(quota)), positive(trimmed(period)));
}

int GIF_cpusOfAllowedList(const std::string &text)
{
    // A CPU's number, which may be 0; -1 for anything else.
    const auto number = [](const std::string &word) -> long long {
        if (word == "0")
            return 0;
        const long long value = positive(word);
        return value > 0 ? value : -1;
    };
    std::istringstream ranges(
        trimmed(text.substr(std::min(text.find_first_not_of(" \t"), text.size()))));
    std::string range;
    long long cpus = 0;
    while (std::getline(ranges, range, ',')) {
        const size_t dash = range.find('-');
        const long long first = number(range.substr(0, dash));
        const long long last = dash == std::string::npos ? first : number(range.substr(dash + 1));
        if (first < 0 || last < first)
            return 0;
        cpus += last - first + 1;
    }
    return int(std::min<long long>(cpus, std::numeric_limits<int>::max()));
}

int GIF_availableThreads()
{
    const int machine = int(std::min<unsigned>(std::thread::hardware_concurrency(),
                                               unsigned(std::numeric_limits<int>::max())));
    // The encoder never throws: text that memory cannot hold counts as
    // unread.
    try {
        int cpus = affinityCpus();
        if (cpus == 0)
            cpus = machine;
        const int quota = quotaCpus();
        if (quota > 0 && (cpus == 0 || quota < cpus))
            cpus = quota;
        return std::max(cpus, 1);
    } catch (const std::exception &) {
        return std::max(machine, 1);
    }
}
