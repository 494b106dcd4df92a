/*
 * Runs the user's signing command on a file in a private folder and uses the result only after
 * reading it back. Both entry points go the same way: put the file there under a fixed name, call
 * RunSigner, then CheckSignedBytes, then hand the result on. A signed uninstaller returns to the
 * caller's buffer and a signed installer replaces the output, so the uninstaller has to be signed
 * before the installer that carries it is written.
 */
#include "commands/signed_output.h"

#include "commands/installer_file.h"
#include "commands/installer_resources.h"
#include "package/package_layout.h"
#include "platform/platform.h"
#include "signing/authenticode.h"
#include "signing/private_folder.h"
#include "signing/sign_command.h"

namespace sfx::packer {
namespace {

// The name the installer has while it is signed: one the shell takes as it is.
constexpr const char* kSignedName = "installer.exe";

CommandShell SystemShell() { return ShellIsWindowsCmd() ? CommandShell::WindowsCmd : CommandShell::PosixShell; }

std::string CommandFailure(const CommandOutcome& outcome) {
    // Asked first, because a command ended by a signal has no exit code of its own to report.
    if (outcome.endedBySignal != 0)
        return "the command was ended by signal " + std::to_string(outcome.endedBySignal);
    return "the command failed with exit code " + std::to_string(outcome.exitCode);
}

// False, with `problem` as the reason the build stopped.
bool Stopped(const std::string& option, const std::string& problem, std::string& error) {
    error = option + ": " + problem + "; no installer was written";
    return false;
}

// The signed file's bytes: the package as the stub reads it, and a signature
// over these very bytes. `file` says which file it is, for the messages.
bool CheckSignedBytes(ByteView bytes, const std::string& file, const SignedFileCheck& checkPackage,
                      std::string& problem) {
    // The package comes before the signature, so a command that damaged the file is reported as
    // that and not as a signature fault.
    if (!checkPackage(bytes, problem)) {
        problem = "after the command, " + problem;
        return false;
    }
    // The tests build on each other: without a table there is nothing to read, and hashMatches has
    // a meaning only when hashChecked is set. Each branch but the last sets `problem` and ends at
    // the false below.
    const SignatureReport signature = ReadSignature(bytes);
    if (!signature.present)
        problem = "the command did not sign the " + file + ": it carries no certificate table";
    else if (!signature.problem.empty())
        problem = "the " + file + "'s signature cannot be read: " + signature.problem;
    else if (signature.hashChecked && !signature.hashMatches)
        problem = "the hash the signature carries is not the " + file + "'s" +
                  (signature.hashNote.empty() ? std::string() : " (" + signature.hashNote + ")");
    else
        return true;
    return false;
}

// Runs `command` on the file at `path`, in the private folder; `signing`
// follows a failure's reason ("" for the installer).
bool RunSigner(const std::string& path, const std::string& command, const std::string& option,
               const std::string& signing, std::string& error) {
    // Quoted for the very shell that will run the command; if the path cannot be quoted, nothing
    // is run.
    const std::optional<std::string> quoted = QuotedPath(path, SystemShell());
    if (!quoted) {
        error = option + ": " + UnquotablePathProblem(path);
        return false;
    }
    std::string problem;
    const CommandOutcome outcome = RunShellCommand(ExpandSignCommand(command, *quoted), problem);
    // A command that never started has its reason in `problem`, one that ran has it in the
    // outcome. With `signing` added, a message reads `--sign: the command failed with exit code 2
    // signing the uninstaller; no installer was written`.
    if (!outcome.started || outcome.exitCode != 0)
        return Stopped(option, (outcome.started ? CommandFailure(outcome) : problem) + signing, error);
    return true;
}

}  // namespace

std::string SignFolderProblem(const std::string& output) {
    if (SystemShell() != CommandShell::WindowsCmd) return {};
    std::string folder, error;
    // The full path matters, not the one given: a plain `setup.exe` may lie in a folder whose name
    // cmd.exe cannot quote.
    if (!FullFolderOf(output, folder, error)) return error;
    const std::string problem = UnquotablePathProblem(folder);
    return problem.empty() ? std::string() : "the installer is signed in a folder beside " + output + " (" + folder +
                                                 "), but " + problem;
}

bool SignIntoPlace(InstallerFile& installer, const std::string& command, const std::string& option,
                   const std::string& output, const SignedFileCheck& checkPackage, std::string& error) {
    // A Ctrl-C meanwhile reaches the command, and ends this program once the folder is gone.
    EndingSignalsWait wait;
    // Declared after `wait` and so destroyed before it: the folder is removed while ending signals
    // are still held back.
    PrivateFolder folder;
    std::string problem;
    if (!folder.Make(output, problem)) {
        error = option + ": " + problem;
        return false;
    }
    const std::string path = folder.PathOf(kSignedName);
    // The move also drops the installer's mapping, so the command finds a file it can change or
    // replace. From here on installer.Bytes() is empty.
    if (!installer.MoveIntoPlace(path, error) || !RunSigner(path, command, option, "", error)) return false;
    {
        // Opened anew by path, as the command may have put another file there. The block ends the
        // mapping before ReplaceWith, since Windows renames no mapped file.
        MappedFile file;
        if (!file.Open(path, problem))
            return Stopped(option, "the command left no installer where {file} named it: " + problem, error);
        if (!CheckSignedBytes(file.Bytes(), "installer", checkPackage, problem)) return Stopped(option, problem, error);
    }
    return ReplaceWith(path, output, error);
}

bool SignUninstallerImage(ByteBuffer& image, const std::string& command, const std::string& option,
                          const std::string& output, const SignedFileCheck& checkPackage, std::string& error) {
    EndingSignalsWait wait;
    PrivateFolder folder;
    // Declared after the folder, so that it is let go before the folder is removed.
    ScratchFile file;
    std::string problem;
    // An empty path stands for a folder that could not be made. The chain below stops at the first
    // step that fails, so `problem` is always that step's reason.
    const std::string path = folder.Make(output, problem) ? folder.PathOf(kUninstallerFileName) : std::string();
    if (path.empty() || !file.Create(path, problem) || !file.WriteAt(0, image, problem) ||
        !file.Finish(false, problem) || !file.MoveTo(path, problem)) {
        error = option + ": cannot write the uninstaller to sign beside " + output + ": " + problem;
        return false;
    }
    if (!RunSigner(path, command, option, " signing the uninstaller", error)) return false;
    // Read once: the bytes checked are the bytes the installer carries.
    ByteBuffer signedImage;
    std::uint64_t size = 0;
    // Signing makes the image larger, so one that fitted before may now exceed the limit. The
    // shift by 20 turns the limit's bytes into MiB: 1048576 would read as 1.
    switch (ReadFileUpTo(path, kLargestCopiedField, signedImage, size, problem)) {
        case ReadOutcome::Read: break;
        case ReadOutcome::Failed:
            return Stopped(option, "the command left no uninstaller where {file} named it: " + problem, error);
        case ReadOutcome::TooLarge:
            return Stopped(option, "the signed uninstaller is " + std::to_string(size) + " bytes, more than the " +
                                       "installer takes (" + std::to_string(kLargestCopiedField >> 20) + " MiB)",
                           error);
    }
    if (!CheckSignedBytes(signedImage, "uninstaller", checkPackage, problem)) return Stopped(option, problem, error);
    // The caller's image changes only here, after all checks; on a failure it still holds the
    // unsigned bytes.
    image = std::move(signedImage);
    return true;
}

}  // namespace sfx::packer
