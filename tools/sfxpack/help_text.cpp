#include "help_text.h"

namespace sfx::packer {
namespace {

// The views point at string literals, which last as long as the program, so rows own nothing.
struct CommandHelp {
    // Compared exactly, letter case included: "Build" does not find "build".
    std::string_view command;
    // Each line, the last one too, must end in a newline, because AddUsage finds the line ends by
    // it.
    std::string_view usage;    // "usage: " lines, without that word
    // Appended unchanged, so the text brings its own indentation and its closing newline.
    std::string_view details;  // options and what the command does
};

constexpr CommandHelp kCommands[] = {
    {"build",
     "sfxpack build -o OUT.exe [--stub STUB.exe] (--files DIR | --zip ARCHIVE.zip [--strict-zip]) [options]\n"
     "sfxpack build PACKAGE.toml [-o OUT.exe] [options]\n",
     "build options (TEXT is UTF-8, text FILEs as --encoding says; stored as code page 936):\n"
     "  --name TEXT             software name\n"
     "  --licence-title TEXT    licence page title\n"
     "  --licence FILE          licence text (--license and --license-title work too)\n"
     "  --agreement-title TEXT  agreement page title\n"
     "  --agreement FILE        agreement text\n"
     "  --encoding ENCODING     of the --licence and --agreement files: utf-8 (the\n"
     "                          default), gbk, or utf-16 (little-endian without a BOM)\n"
     "  --icon FILE             window icon (.ico), stored as it is; also the\n"
     "                          installer file's own icon\n"
     "  --cover FILE            cover picture (BMP, JPEG, PNG, GIF, PCX, ICO, CUR),\n"
     "                          stored as it is\n"
     "  --run TEXT              program to run after installing: PROGRAM [ARGUMENTS]\n"
     "  --kill TEXT             processes to end before installing: NAME.exe,NAME.exe\n"
     "  --shortcut TEXT         desktop shortcut: TARGET|NAME|DESCRIPTION\n"
     "  --help-url TEXT         page to open when installing fails\n"
     "  --uninstall             ask the installer for an entry in the system's list of\n"
     "                          installed programs and an uninstaller (needs --name),\n"
     "                          uninstall.exe, which the build makes and carries\n"
     "  --version TEXT          version of the installer file (its version resource,\n"
     "                          with --name and --publisher) and of the entry\n"
     "  --publisher TEXT        publisher of the installer file and of the entry\n"
     "  --exclude PATTERN       leave out of --files what PATTERN matches, as in\n"
     "                          .gitignore (*, ?, [...], **, /ANCHORED, FOLDER/, !BACK;\n"
     "                          sfxpack(1) says where it differs); may be given again\n"
     "  -o, --output OUT.exe    the installer to write, in a folder that exists\n"
     "  --stub STUB.exe         the stub (default: sfxstub.exe, the 32-bit stub\n"
     "                          installed with sfxpack); sfxstub64.exe, installed\n"
     "                          beside it, makes a 64-bit installer\n"
     "  --salt-hex HEX          package salt, 158 hex digits (default: built in)\n"
     "  --strict-zip            take the --zip archive only as it is: refuse one the\n"
     "                          installer could not install unchanged\n"
     "  --strict                refuse to build when the installer would show a plain\n"
     "                          canvas or its own icon instead of --cover or --icon\n"
     "  --quiet                 no progress line on a terminal and no notes, only\n"
     "                          warnings, errors and the last line\n"
     "  --sign COMMAND          sign the written installer: COMMAND runs in the\n"
     "                          system's shell (sh; cmd.exe on Windows) with {file}\n"
     "                          for the quoted path of the file to sign in place, e.g.\n"
     "                          'signtool sign /fd sha256 /a {file}'; the installer is\n"
     "                          put in place only once its package and signature\n"
     "                          check out (sfxpack(1) has an osslsigncode example);\n"
     "                          with --uninstall the uninstaller is signed first\n"
     "SOURCE_DATE_EPOCH, when set, replaces every file time of --files.\n"
     "A PACKAGE.toml file gives the same options as keys without the dashes (output\n"
     "for -o, true for --strict, --strict-zip, --quiet and --uninstall, a list for\n"
     "exclude), paths relative to the file; the command line wins, and its\n"
     "--exclude patterns come after the file's. sfxpack init writes one to start\n"
     "from.\n"
     "Without --strict-zip, a --zip archive the installer cannot take as it is gets\n"
     "rewritten (compressed data copied as it is): folder entries added, UTF-8 names\n"
     "stored as code page 936, data in front of it and its comment dropped.\n"},
    {"inspect", "sfxpack inspect [--json] [--salt-hex HEX] FILE.exe\n",
     "inspect options:\n"
     "  --json                  print the same as one JSON object\n"
     "  --salt-hex HEX          package salt, 158 hex digits (default: built in)\n"
     "inspect exits with 0 when the package checks out, 1 when it does not,\n"
     "2 when FILE holds no package. It reports the stub's architecture (x86 or\n"
     "x64, as a winget manifest's Architecture), the cover's format and size and\n"
     "how it fills the canvas, and the icon file's images and the ones the window takes.\n"
     "It reports the signature: its signer, its time stamp, and whether the hash it\n"
     "signs is the file's (a signed file whose hash does not match fails the check);\n"
     "the certificate chain is not checked, so a match is no trust verdict. The\n"
     "uninstaller an installer carries is reported with its size, its package and\n"
     "its signature alike (one that would not work fails the check); FILE may be an\n"
     "uninstall.exe too.\n"},
    {"extract", "sfxpack extract [--salt-hex HEX] [--force] [--all] FILE DIR\n",
     "extract options:\n"
     "  --salt-hex HEX          package salt, 158 hex digits (default: built in)\n"
     "  --force                 write into a DIR that holds files already\n"
     "  --all                   the archive into DIR/files, and into DIR the package's\n"
     "                          archive.zip, texts (UTF-8), pictures and an sfxkit.toml\n"
     "                          that builds the same installer again\n"
     "extract writes the archive of an installer FILE (after checking its package)\n"
     "or a plain ZIP archive FILE into DIR, as the installer would, and exits\n"
     "with 0 when the installer's extraction would report success. DIR must be\n"
     "empty or new unless --force is given.\n"},
    {"init", "sfxpack init [FOLDER]\n",
     "init writes FOLDER/sfxkit.toml (FOLDER: the current one), a package file\n"
     "with every key, the optional ones commented out, to start from; it never\n"
     "writes over a file that is there.\n"},
};

// The usage lines, "usage: " before the first and blanks before the others.
void AddUsage(std::string_view usage, bool& first, std::string& text) {
    // Takes one line per turn, newline included. A last line without a newline would make find
    // answer npos, which plus 1 wraps to 0; start would fall back to 0 and the loop would not end.
    for (std::size_t start = 0; start < usage.size();) {
        const std::size_t end = usage.find('\n', start) + 1;
        // Both strings are seven characters wide, so the commands line up: for build, the first
        // line gets the label and the second the blanks.
        text += first ? "usage: " : "       ";
        text += usage.substr(start, end - start);
        // The flag belongs to the caller and stays false for the rows that follow, so the full
        // help carries the label once.
        first = false;
        start = end;
    }
}

}  // namespace

std::string HelpText(std::string_view command) {
    std::string text;
    bool first = true;
    for (const CommandHelp& help : kCommands)
        if (command.empty() || command == help.command) AddUsage(help.usage, first, text);
    // AddUsage clears the flag with the first line it adds, so it is still set only when no row
    // matched. An empty command matches every row and does not end here.
    if (first) return {};  // no such command
    // Belongs to no single command, so it is written only in the full help; its blanks match those
    // of AddUsage.
    if (command.empty()) text += "       sfxpack --help | --version\n";
    // A second pass, because adding the details in the first one would put them between the usage
    // lines of different commands.
    for (const CommandHelp& help : kCommands) {
        if (!command.empty() && command != help.command) continue;
        // The text so far ends in a newline, so this one makes a blank line before each block of
        // details.
        text += "\n";
        text += help.details;
    }
    return text;
}

}  // namespace sfx::packer
