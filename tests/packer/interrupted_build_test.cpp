// A real sfxpack run stopped by a signal in the middle of a build, a
// signing or an extraction: nothing new is left beside the output, and an
// earlier output stays as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <algorithm>
#include <filesystem>
#include <random>
#include <thread>

#include "packer_test_support.h"
#include "support/pe_image_builder.h"

namespace sfx::packer::testing {
namespace {

namespace fs = std::filesystem;

// Random bytes deflate slowly and do not shrink: the build takes a while.
std::string RandomBytes(std::size_t size) {
    std::mt19937_64 random(20);
    std::string bytes(size, '\0');
    for (std::size_t at = 0; at + 8 <= size; at += 8) {
        const std::uint64_t value = random();
        std::memcpy(&bytes[at], &value, 8);
    }
    return bytes;
}

// Whether process `pid` holds a file open in `folder` other than `except`.
bool HoldsFileIn(pid_t pid, const std::string& folder, const std::string& except) {
    std::error_code failed;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", failed)) {
        const std::string target = fs::read_symlink(fd.path(), failed).string();
        if (!failed && target.rfind(folder + "/", 0) == 0 && target != except) return true;
    }
    return false;
}

// Starts sfxpack with `args`, its signals as a terminal would deliver them
// (a test started in the background inherits SIGINT ignored).
bool Start(const std::vector<std::string>& args, pid_t& pid) {
    const std::string program = SFXPACK_PROGRAM;
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, signalNumber);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return spawned == 0;
}

// Starts sfxpack and waits until it holds a file open in `folder` other than
// `except`. False when it ended before.
bool StartAndWaitForScratchFile(const std::vector<std::string>& args, const std::string& folder,
                                const std::string& except, pid_t& pid) {
    if (!Start(args, pid)) return false;
    int status = 0;
    while (!HoldsFileIn(pid, folder, except)) {
        if (waitpid(pid, &status, WNOHANG) == pid) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Stops `pid` with `signalNumber`; whether it ended by that signal.
bool StopWith(pid_t pid, int signalNumber) {
    kill(pid, signalNumber);
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFSIGNALED(status) && WTERMSIG(status) == signalNumber;
}

class InterruptedBuild : public ::testing::TestWithParam<int> {};

TEST_P(InterruptedBuild, LeavesNothingBesideTheOutput) {
    TempFolder temp;
    fs::create_directories(FsPath(temp.Path("src")));
    fs::create_directories(FsPath(temp.Path("out")));
    WriteFile(temp.Path("stub.exe"), sfx::test::MakePeImage());
    WriteFile(temp.Path("src/data.bin"), RandomBytes(48u << 20));
    WriteFile(temp.Path("out/setup.exe"), "an earlier installer");

    const std::string output = temp.Path("out/setup.exe");
    pid_t pid = 0;
    ASSERT_TRUE(StartAndWaitForScratchFile(
        {"build", "-o", output, "--stub", temp.Path("stub.exe"), "--files", temp.Path("src")}, temp.Path("out"),
        output, pid))
        << "sfxpack finished before it could be stopped";
    EXPECT_TRUE(StopWith(pid, GetParam()));

    std::vector<std::string> left;
    for (const auto& item : fs::directory_iterator(FsPath(temp.Path("out")))) left.push_back(item.path().string());
    EXPECT_EQ(left, std::vector<std::string>{output});
    EXPECT_EQ(ReadFile(output), "an earlier installer");
}

// extract stages an installer's archive beside the target folder.
TEST_P(InterruptedBuild, AnExtractionLeavesNothingBesideItsFolder) {
    TempFolder temp;
    fs::create_directories(FsPath(temp.Path("src")));
    fs::create_directories(FsPath(temp.Path("work")));
    WriteFile(temp.Path("stub.exe"), sfx::test::MakePeImage());
    WriteFile(temp.Path("src/data.bin"), RandomBytes(16u << 20));
    const std::string installer = temp.Path("work/setup.exe");
    ASSERT_EQ(RunCli({"build", "-o", installer, "--stub", temp.Path("stub.exe"), "--files", temp.Path("src")}).status,
              0);
    pid_t pid = 0;
    ASSERT_TRUE(StartAndWaitForScratchFile({"extract", installer, temp.Path("work/out")}, temp.Path("work"),
                                           installer, pid))
        << "sfxpack finished before it could be stopped";
    EXPECT_TRUE(StopWith(pid, GetParam()));
    std::vector<std::string> left;
    for (const auto& item : fs::directory_iterator(FsPath(temp.Path("work"))))
        left.push_back(item.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_TRUE(left == std::vector<std::string>{"setup.exe"} ||
                left == (std::vector<std::string>{"out", "setup.exe"}))
        << "left: " << ::testing::PrintToString(left);
}

// A signal while the sign command runs waits for the command, then the
// folder it ran in goes with what it wrote there, and then sfxpack ends by
// that signal: while it signs the installer, and while it signs the
// uninstaller (with --uninstall, the command's first run).
TEST_P(InterruptedBuild, ASigningLeavesNothingBesideTheOutput) {
    for (const std::vector<std::string>& extra : {std::vector<std::string>{}, {"--name", "App", "--uninstall"}}) {
        SCOPED_TRACE(extra.empty() ? "the installer" : "the uninstaller");
        TempFolder temp;
        fs::create_directories(FsPath(temp.Path("src")));
        fs::create_directories(FsPath(temp.Path("out")));
        WriteFile(temp.Path("stub.exe"), sfx::test::MakePeImage());
        WriteFile(temp.Path("src/data.txt"), "data");
        WriteFile(temp.Path("out/setup.exe"), "an earlier installer");
        const std::string output = temp.Path("out/setup.exe"), started = temp.Path("signer started");
        std::vector<std::string> args = {"build", "-o", output, "--stub", temp.Path("stub.exe"), "--files",
                                         temp.Path("src"), "--sign",
                                         "cp {file} {file}.signed && touch '" + started + "' && sleep 1"};
        args.insert(args.end(), extra.begin(), extra.end());
        pid_t pid = 0;
        ASSERT_TRUE(Start(args, pid));
        int status = 0;
        while (!Exists(started)) {
            ASSERT_NE(waitpid(pid, &status, WNOHANG), pid) << "sfxpack ended before its sign command started";
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_TRUE(StopWith(pid, GetParam()));
        std::vector<std::string> left;
        for (const auto& item : fs::directory_iterator(FsPath(temp.Path("out")))) left.push_back(item.path().string());
        EXPECT_EQ(left, std::vector<std::string>{output});
        EXPECT_EQ(ReadFile(output), "an earlier installer");
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedBuild, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

}  // namespace
}  // namespace sfx::packer::testing
