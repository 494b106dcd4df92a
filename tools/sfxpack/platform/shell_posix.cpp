// Commands through /bin/sh, and holding the ending signals while one runs.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "platform/platform.h"

extern char** environ;

namespace sfx::packer {
namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The mask from before the outermost wait, which commands get.
sigset_t g_maskBefore;
int g_waitDepth = 0;

sigset_t CurrentMask() {
    sigset_t mask;
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    return mask;
}

}  // namespace

EndingSignalsWait::EndingSignalsWait() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signalNumber : kEndingSignals) sigaddset(&set, signalNumber);
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &set, &before);
    if (g_waitDepth++ == 0) g_maskBefore = before;
}

EndingSignalsWait::~EndingSignalsWait() {
    // A signal that came meanwhile is delivered here.
    if (--g_waitDepth == 0) pthread_sigmask(SIG_SETMASK, &g_maskBefore, nullptr);
}

bool ShellIsWindowsCmd() { return false; }

CommandOutcome RunShellCommand(const std::string& commandLine, std::string& error) {
    CommandOutcome outcome;
    std::cout.flush();
    std::cerr.flush();
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The command gets the signals this program had before it held them.
    sigset_t mask = g_waitDepth > 0 ? g_maskBefore : CurrentMask();
    posix_spawnattr_setsigmask(&attributes, &mask);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    char shell[] = "/bin/sh", option[] = "-c";
    std::string line = commandLine;
    char* arguments[] = {shell, option, line.data(), nullptr};
    pid_t child = 0;
    const int problem = posix_spawn(&child, shell, nullptr, &attributes, arguments, environ);
    posix_spawnattr_destroy(&attributes);
    if (problem != 0) {
        error = std::string("cannot run /bin/sh: ") + std::strerror(problem);
        return outcome;
    }
    outcome.started = true;
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            error = std::string("cannot wait for the command: ") + std::strerror(errno);
            return outcome;
        }
    }
    if (WIFEXITED(status)) outcome.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) outcome.endedBySignal = WTERMSIG(status);
    return outcome;
}

}  // namespace sfx::packer
