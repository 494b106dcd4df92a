// Scratch files on POSIX systems. Where the file system can, the file has no
// name until it is complete (O_TMPFILE), so a killed run leaves nothing;
// elsewhere it has one from the start, and the signals that end a program
// remove it first.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <random>

#include "platform/platform.h"

namespace sfx::packer {
namespace {

bool g_nameAlways = false;

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Named scratch files, for the signal handler; changed only while the ending
// signals are held.
constexpr int kGuardSlots = 4;
char g_guardedPaths[kGuardSlots][PATH_MAX];
volatile sig_atomic_t g_guardInUse[kGuardSlots];

void RemoveGuardedFilesAndEnd(int signalNumber) {
    for (int slot = 0; slot < kGuardSlots; ++slot)
        if (g_guardInUse[slot]) unlink(g_guardedPaths[slot]);
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);  // delivered once the handler returns
}

// Holds back the ending signals while the object lives; one that comes
// meanwhile is delivered afterwards.
class EndingSignalsHeld {
public:
    EndingSignalsHeld() {
        sigset_t set;
        sigemptyset(&set);
        for (const int signalNumber : kEndingSignals) sigaddset(&set, signalNumber);
        pthread_sigmask(SIG_BLOCK, &set, &previous_);
    }
    ~EndingSignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    EndingSignalsHeld(const EndingSignalsHeld&) = delete;
    EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

private:
    sigset_t previous_;
};

// Signals the program leaves to the system get the handler; one ignored or
// handled already (nohup, a host program) is left alone.
void InstallHandlerOnce() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    for (const int signalNumber : kEndingSignals) {
        struct sigaction current {};
        if (sigaction(signalNumber, nullptr, &current) != 0 || current.sa_handler != SIG_DFL ||
            (current.sa_flags & SA_SIGINFO))
            continue;
        struct sigaction handler {};
        handler.sa_handler = RemoveGuardedFilesAndEnd;
        sigemptyset(&handler.sa_mask);
        for (const int other : kEndingSignals) sigaddset(&handler.sa_mask, other);
        sigaction(signalNumber, &handler, nullptr);
    }
}

// Call with the ending signals held.
int Guard(const std::string& path) {
    if (path.size() >= PATH_MAX) return -1;
    InstallHandlerOnce();
    for (int slot = 0; slot < kGuardSlots; ++slot) {
        if (g_guardInUse[slot]) continue;
        std::memcpy(g_guardedPaths[slot], path.c_str(), path.size() + 1);
        g_guardInUse[slot] = 1;
        return slot;
    }
    return -1;
}

void Unguard(int& slot) {
    if (slot >= 0) g_guardInUse[slot] = 0;
    slot = -1;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string ErrorText(int code) { return std::strerror(code); }

// Gives the nameless file open as `fd` a fresh name in `folder`.
bool LinkUnderFreshName(int fd, const std::string& folder, std::string& named, int& problem) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", unsigned(random()));
        named = folder + "/.sfxpack-" + suffix;
        if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, named.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
        if ((problem = errno) != EEXIST) break;
    }
    named.clear();
    return false;
}

}  // namespace

void NameScratchFilesAlways(bool always) { g_nameAlways = always; }

ScratchFile::~ScratchFile() {
    if (handle_ >= 0) close(int(handle_));
    if (path_.empty()) return;
    EndingSignalsHeld held;
    unlink(path_.c_str());
    Unguard(guardSlot_);
}

bool ScratchFile::Create(const std::string& beside, std::string& error) {
    beside_ = beside;
    const std::string folder = FolderOf(beside);
#ifdef O_TMPFILE
    // The name is given later through /proc; without it, the file is named now.
    if (!g_nameAlways && access("/proc/self/fd", X_OK) == 0) {
        const int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd >= 0) {
            handle_ = fd;
            return true;
        }
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            error = "cannot create a temporary file beside " + beside + ": " + ErrorText(errno);
            return false;
        }
    }
#endif
    std::string path = folder + "/.sfxpack-XXXXXX";
    EndingSignalsHeld held;  // no moment with a name that the handler does not know
    const int fd = mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) {
        error = "cannot create a temporary file beside " + beside + ": " + ErrorText(errno);
        return false;
    }
    handle_ = fd;
    path_ = path;
    guardSlot_ = Guard(path_);
    return true;
}

bool ScratchFile::WriteAt(std::uint64_t offset, ByteView bytes, std::string& error) {
    while (!bytes.empty()) {
        const ssize_t written = pwrite(int(handle_), bytes.data(), bytes.size(), off_t(offset));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            error = ErrorText(written < 0 ? errno : ENOSPC);
            return false;
        }
        bytes.remove_prefix(std::size_t(written));
        offset += std::uint64_t(written);
    }
    return true;
}

bool ScratchFile::Finish(bool durable, std::string& error) {
    if (durable && fsync(int(handle_)) != 0) {
        error = ErrorText(errno);
        return false;
    }
    return true;
}

bool ScratchFile::MoveTo(const std::string& path, std::string& error) {
    const int fd = int(handle_);
    int problem = 0;
    if (fchmod(fd, 0755) != 0) problem = errno;
    // A signal from here on waits until the file is in place or gone again.
    EndingSignalsHeld held;
    const bool nameless = path_.empty();
    std::string named = path_;
    // linkat replaces nothing: a fresh name first, then the rename.
    if (problem == 0 && nameless) LinkUnderFreshName(fd, FolderOf(path), named, problem);
    if (problem == 0 && rename(named.c_str(), path.c_str()) != 0) {
        problem = errno;
        if (nameless) unlink(named.c_str());
    }
    if (problem != 0) {
        error = "cannot write " + path + ": " + ErrorText(problem);
        return false;
    }
    Unguard(guardSlot_);
    path_.clear();
    close(fd);
    handle_ = -1;
    return true;
}

bool ScratchFile::PathForReading(std::string& path, std::string& error) {
    (void)error;
    path = path_.empty() ? "/proc/self/fd/" + std::to_string(handle_) : path_;
    return true;
}

}  // namespace sfx::packer
