#include "commands/init_command.h"

#include "commands/package_export.h"
#include "platform/platform.h"

namespace sfx::packer {

std::string_view StarterPackageFile() {
    return R"(# sfxkit package file: `sfxpack build sfxkit.toml` writes the installer it
# describes. Paths are relative to this file; an option given on the command
# line wins over its key. Keys left commented out take the installer's choice.

# The installer to write (its folder must exist).
output = "setup.exe"
# The folder to install, or instead a ZIP archive (with strict-zip = true
# taken only as it is, never rewritten). The installer puts what it holds
# straight into the folder the user picks, so keep the software in one
# folder named after it: dist/Example/Example.exe and so on.
files = "dist"
# zip = "dist.zip"
# strict-zip = false
# What to leave out of files, as in .gitignore.
# exclude = [".git/", ".DS_Store", "*~"]

# The software's name: it names the default folder, the program NAME\NAME.exe
# and the desktop link.
# name = "Example"
# The licence page and the folder page: titles, and texts from files (UTF-8,
# or as encoding says: utf-8, gbk or utf-16).
# licence-title = "Licence"
# licence = "licence.txt"
# agreement-title = "Before you install"
# agreement = "agreement.txt"
# encoding = "utf-8"
# The window icon (.ico) and the cover picture (BMP, PNG, JPEG, GIF, PCX, ICO, CUR).
# icon = "app.ico"
# cover = "cover.png"
# strict = false
# The program to start once installed, relative to the target folder, and its arguments.
# run = "Example\\Example.exe --first-run"
# Programs to end before installing, comma-separated.
# kill = "Example.exe,helper.exe"
# The desktop shortcut: TARGET|NAME|DESCRIPTION.
# shortcut = "Example\\Example.exe|Example|Edits examples"
# The page opened when installing fails.
# help-url = "https://example.com/help"
# An entry in the system's list of installed programs, with an uninstaller
# (it needs name); version and publisher describe the installer file (its
# version resource, with name) and are what the entry shows.
# uninstall = false
# version = "1.0"
# publisher = "Example Ltd."

# A command that signs the installer in place, run by the system's shell
# (sh, or cmd.exe on Windows) once it is written; {file} is its quoted path.
# With uninstall it signs the uninstaller the installer carries first.
# sign = "osslsigncode sign -certs cert.pem -key key.pem -in {file} -out {file}.signed && mv {file}.signed {file}"
# sign = "signtool sign /fd sha256 /a {file}"

# The stub (default: the one installed with sfxpack), and no notes or progress.
# stub = "sfxstub.exe"
# quiet = false
)";
}

int WriteStarterPackageFile(const std::string& folder, std::ostream& out, std::ostream& err) {
    // An empty folder means the current one. The same "." has to be used in the test below, or the
    // folder checked and the folder written to would differ.
    const std::string path = JoinPath(folder.empty() ? "." : folder, "sfxkit.toml");
    // Tested first so that a missing folder gets this plain message and not the write's error.
    if (!IsFolder(folder.empty() ? "." : folder)) {
        err << "sfxpack: init: " << folder << ": no such folder (sfxpack creates no folders)\n";
        return 1;
    }
    std::string error;
    // An existing sfxkit.toml makes this fail, which keeps a package file someone has edited; the
    // reason is passed on with status 1.
    if (!WriteNewFile(path, StarterPackageFile(), error)) {
        err << "sfxpack: init: " << error << '\n';
        return 1;
    }
    out << "wrote " << path << ": set files and output, then run sfxpack build " << path << '\n';
    return 0;
}

}  // namespace sfx::packer
