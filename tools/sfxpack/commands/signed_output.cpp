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
    if (outcome.endedBySignal != 0)
        return "the command was ended by signal " + std::to_string(outcome.endedBySignal);
    return "the command failed with exit code " + std::to_string(outcome.exitCode);
}

// The signed file, mapped: the package as the stub reads it, and a signature
// over this very file. `file` says which file it is, for the messages.
bool CheckSignedFile(const std::string& path, const std::string& file, const SignedFileCheck& checkPackage,
                     std::string& error) {
    MappedFile mapped;
    std::string problem;
    if (!mapped.Open(path, problem)) {
        error = "the command left no " + file + " where {file} named it: " + problem;
        return false;
    }
    if (!checkPackage(mapped.Bytes(), problem)) {
        error = "after the command, " + problem;
        return false;
    }
    const SignatureReport signature = ReadSignature(mapped.Bytes());
    if (!signature.present) {
        error = "the command did not sign the " + file + ": it carries no certificate table";
        return false;
    }
    if (!signature.problem.empty()) {
        error = "the " + file + "'s signature cannot be read: " + signature.problem;
        return false;
    }
    if (signature.hashChecked && !signature.hashMatches) {
        error = "the hash the signature carries is not the " + file + "'s" +
                (signature.hashNote.empty() ? std::string() : " (" + signature.hashNote + ")");
        return false;
    }
    return true;
}

// Runs `command` on the file at `path`, in the private folder, and checks
// what it left there; the error starts with `option`.
bool RunSignerOn(const std::string& path, const std::string& file, const std::string& command,
                 const std::string& option, const SignedFileCheck& checkPackage, std::string& error) {
    const std::string prefix = option + ": ";
    std::string problem;
    const std::optional<std::string> quoted = QuotedPath(path, SystemShell());
    if (!quoted) {
        error = prefix + UnquotablePathProblem(path);
        return false;
    }
    const CommandOutcome outcome = RunShellCommand(ExpandSignCommand(command, *quoted), problem);
    if (!outcome.started || outcome.exitCode != 0) {
        error = prefix + (outcome.started ? CommandFailure(outcome) : problem) +
                (file == "installer" ? "" : " signing the " + file) + "; no installer was written";
        return false;
    }
    if (!CheckSignedFile(path, file, checkPackage, problem)) {
        error = prefix + problem + "; no installer was written";
        return false;
    }
    return true;
}

}  // namespace

std::string SignFolderProblem(const std::string& output) {
    if (SystemShell() != CommandShell::WindowsCmd) return {};
    std::string folder, error;
    if (!FullFolderOf(output, folder, error)) return error;
    const std::string problem = UnquotablePathProblem(folder);
    return problem.empty() ? std::string() : "the installer is signed in a folder beside " + output + " (" + folder +
                                                 "), but " + problem;
}

bool SignIntoPlace(InstallerFile& installer, const std::string& command, const std::string& option,
                   const std::string& output, const SignedFileCheck& checkPackage, std::string& error) {
    // A Ctrl-C meanwhile reaches the command, and ends this program once the folder is gone.
    EndingSignalsWait wait;
    PrivateFolder folder;
    std::string problem;
    if (!folder.Make(output, problem)) {
        error = option + ": " + problem;
        return false;
    }
    const std::string path = folder.PathOf(kSignedName);
    if (!QuotedPath(path, SystemShell())) {
        error = option + ": " + UnquotablePathProblem(path);
        return false;
    }
    return installer.MoveIntoPlace(path, error) && RunSignerOn(path, "installer", command, option, checkPackage, error) &&
           ReplaceWith(path, output, error);
}

bool SignUninstallerImage(ByteBuffer& image, const std::string& command, const std::string& option,
                          const std::string& output, const SignedFileCheck& checkPackage, std::string& error) {
    EndingSignalsWait wait;
    PrivateFolder folder;
    ScratchFile file;
    std::string problem;
    const std::string path = folder.Make(output, problem) ? folder.PathOf(kUninstallerFileName) : std::string();
    if (path.empty() || !file.Create(path, problem) || !file.WriteAt(0, image, problem) ||
        !file.Finish(false, problem) || !file.MoveTo(path, problem)) {
        error = option + ": cannot write the uninstaller to sign beside " + output + ": " + problem;
        return false;
    }
    if (!RunSignerOn(path, "uninstaller", command, option, checkPackage, error)) return false;
    std::uint64_t size = 0;
    if (ReadFileUpTo(path, kLargestCopiedField, image, size, problem) != ReadOutcome::Read) {
        error = option + ": the signed uninstaller cannot be read back" +
                (size > kLargestCopiedField ? " (it grew past 64 MiB)" : ": " + problem) + "; no installer was written";
        return false;
    }
    return true;
}

}  // namespace sfx::packer
