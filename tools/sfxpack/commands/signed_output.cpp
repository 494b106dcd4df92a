#include "commands/signed_output.h"

#include "commands/installer_file.h"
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

// The signed file, mapped: the package as the installer reads it, and a
// signature over this very file.
bool CheckSignedFile(const std::string& path, const std::function<bool(ByteView, std::string&)>& checkPackage,
                     std::string& error) {
    MappedFile file;
    std::string problem;
    if (!file.Open(path, problem)) {
        error = "the command left no installer where {file} named it: " + problem;
        return false;
    }
    if (!checkPackage(file.Bytes(), problem)) {
        error = "after the command, " + problem;
        return false;
    }
    const SignatureReport signature = ReadSignature(file.Bytes());
    if (!signature.present) {
        error = "the command did not sign the installer: it carries no certificate table";
        return false;
    }
    if (!signature.problem.empty()) {
        error = "the installer's signature cannot be read: " + signature.problem;
        return false;
    }
    if (signature.hashChecked && !signature.hashMatches) {
        error = "the hash the signature carries is not the installer's" +
                (signature.hashNote.empty() ? std::string() : " (" + signature.hashNote + ")");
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
                   const std::string& output, const std::function<bool(ByteView, std::string&)>& checkPackage,
                   std::string& error) {
    const std::string prefix = option + ": ";
    // A Ctrl-C meanwhile reaches the command, and ends this program once the folder is gone.
    EndingSignalsWait wait;
    PrivateFolder folder;
    std::string problem;
    if (!folder.Make(output, problem)) {
        error = prefix + problem;
        return false;
    }
    const std::string path = folder.PathOf(kSignedName);
    const std::optional<std::string> quoted = QuotedPath(path, SystemShell());
    if (!quoted) {
        error = prefix + UnquotablePathProblem(path);
        return false;
    }
    if (!installer.MoveIntoPlace(path, error)) return false;
    const CommandOutcome outcome = RunShellCommand(ExpandSignCommand(command, *quoted), problem);
    if (!outcome.started || outcome.exitCode != 0) {
        error = prefix + (outcome.started ? CommandFailure(outcome) : problem) + "; no installer was written";
        return false;
    }
    if (!CheckSignedFile(path, checkPackage, problem)) {
        error = prefix + problem + "; no installer was written";
        return false;
    }
    return ReplaceWith(path, output, error);
}

}  // namespace sfx::packer
