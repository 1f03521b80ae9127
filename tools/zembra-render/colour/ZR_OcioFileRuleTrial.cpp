#include "ZR_OcioFileRuleTrial.h"

#include "ZR_PrintableText.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace OCIO = OCIO_NAMESPACE;

namespace {

// What the child reports after the index of each rule it tries.
constexpr uint32_t finished = UINT32_MAX;

// A child that stops without taking processor time (it never should) is
// ended on the clock. The kernel bounds its processor time; the clock only
// catches a child that waits, so it leaves room for one that a loaded
// machine runs rarely (ten seconds were seen to pass for a trial of
// microseconds on two cores shared by four sanitizer test runs).
constexpr int backstopMilliseconds = ZR_maxOcioFileRuleSeconds * 60 * 1000;

void report(int fd, uint32_t value)
{
    const char *bytes = reinterpret_cast<const char *>(&value);
    for (size_t done = 0; done < sizeof value;) {
        const ssize_t wrote = write(fd, bytes + done, sizeof value - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return;
        done += size_t(wrote);
    }
}

// The one rule at index alone, before the default rule: whether it matches
// does not depend on the others.
OCIO::FileRulesRcPtr alone(const OCIO::ConstFileRulesRcPtr &rules, size_t index)
{
    OCIO::FileRulesRcPtr one = OCIO::FileRules::Create();
    const char *name = rules->getName(index);
    if (std::strcmp(name, OCIO::FileRules::FilePathSearchRuleName) == 0)
        one->insertPathSearchRule(0);
    else if (*rules->getRegex(index))
        one->insertRule(0, name, rules->getColorSpace(index), rules->getRegex(index));
    else
        one->insertRule(0, name, rules->getColorSpace(index), rules->getPattern(index),
                        rules->getExtension(index));
    return one;
}

// In the child, which takes no lock another thread of the renderer may have
// held and leaves by _exit: nothing of the renderer's runs there again.
[[noreturn]] void trial(const OCIO::ConstConfigRcPtr &config, const std::string &path, int fd,
                        pid_t renderer)
{
    signal(SIGXCPU, SIG_DFL);
    sigset_t limit;
    sigemptyset(&limit);
    sigaddset(&limit, SIGXCPU);
    pthread_sigmask(SIG_UNBLOCK, &limit, nullptr);
    // SIGXCPU at the limit, SIGKILL a second later; a lower limit of the
    // user's stays.
    rlimit cpu;
    getrlimit(RLIMIT_CPU, &cpu);
    cpu.rlim_max = std::min(cpu.rlim_max, rlim_t(ZR_maxOcioFileRuleSeconds + 1));
    cpu.rlim_cur =
        std::min(cpu.rlim_cur, std::min(cpu.rlim_max, rlim_t(ZR_maxOcioFileRuleSeconds)));
    setrlimit(RLIMIT_CPU, &cpu);
    // A renderer stopped by a signal takes the trial with it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != renderer)
        _exit(0);
    try {
        const OCIO::ConfigRcPtr tried = config->createEditableCopy();
        const OCIO::ConstFileRulesRcPtr rules = config->getFileRules();
        for (size_t i = 0; i + 1 < rules->getNumEntries(); ++i) {
            report(fd, uint32_t(i));
            tried->setFileRules(alone(rules, i));
            size_t index = 0;
            tried->getColorSpaceFromFilepath(path.c_str(), index);
            if (index == 0)
                break;
        }
    } catch (const std::exception &) {
    }
    report(fd, finished);
    _exit(0);
}

}  // namespace

bool ZR_tryOcioFileRules(const OCIO::ConstConfigRcPtr &config, const std::string &path,
                         std::string &problem)
{
    try {
        const OCIO::ConstFileRulesRcPtr rules = config->getFileRules();
        if (rules->getNumEntries() < 2)
            return true;
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) {
            problem = "its file rules cannot be tried: " + std::string(std::strerror(errno));
            return false;
        }
        const pid_t renderer = getpid();
        const pid_t child = fork();
        if (child < 0) {
            problem = "its file rules cannot be tried: " + std::string(std::strerror(errno));
            close(ends[0]);
            close(ends[1]);
            return false;
        }
        if (child == 0) {
            close(ends[0]);
            trial(config, path, ends[1], renderer);
        }
        close(ends[1]);

        uint32_t last = finished, value = 0;
        size_t have = 0;
        bool done = false, late = false;
        for (;;) {
            pollfd ready{ends[0], POLLIN, 0};
            const int polled = poll(&ready, 1, backstopMilliseconds);
            if (polled < 0 && errno == EINTR)
                continue;
            if (polled == 0) {
                late = true;
                kill(child, SIGKILL);
                break;
            }
            const ssize_t got =
                read(ends[0], reinterpret_cast<char *>(&value) + have, sizeof value - have);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            have += size_t(got);
            if (have < sizeof value)
                continue;
            have = 0;
            if (value == finished)
                done = true;
            else
                last = value;
        }
        close(ends[0]);
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        if (done)
            return true;
        if (last >= rules->getNumEntries()) {
            problem = "its file rules cannot be tried: the process that tries them ended "
                      "before it began";
            return false;
        }
        const std::string rule = "its file rule \"" + ZR_printable(rules->getName(last)) + "\"";
        const int signalled = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        if (late || signalled == SIGXCPU || signalled == SIGKILL)
            problem = rule + " takes more than " + std::to_string(ZR_maxOcioFileRuleSeconds) +
                      " s to match " + ZR_quotedPath(path);
        else
            problem = rule + " cannot be matched against " + ZR_quotedPath(path) +
                      ": the match ended with " +
                      (signalled ? "signal " + std::to_string(signalled)
                                 : "exit status " + std::to_string(WEXITSTATUS(status)));
        return false;
    } catch (const std::exception &e) {
        problem = "its file rules cannot be tried: " + ZR_printable(e.what());
    }
    return false;
}
