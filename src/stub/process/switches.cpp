#include "stub/process/switches.h"

#include <algorithm>

#include "utils/cp936.h"

namespace sfx {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::size_t SkipBlanks(ByteView line, std::size_t at) {
    while (at < line.size() && IsBlank(line[at])) ++at;
    return at;
}

}  // namespace

std::size_t SkipProgramName(ByteView line) {
    if (!line.empty() && line[0] == '"') {
        const std::size_t closing = line.find('"', 1);
        return closing == ByteView::npos ? line.size() : closing + 1;
    }
    std::size_t at = 0;
    while (at < line.size() && !IsBlank(line[at])) ++at;
    return at;
}

namespace {

// One switch up to the next blank outside quotes, the quotes removed.
AnsiText TakeSwitch(ByteView line, std::size_t& at) {
    AnsiText taken;
    bool quoted = false;
    for (; at < line.size() && (quoted || !IsBlank(line[at])); ++at) {
        if (line[at] == '"')
            quoted = !quoted;
        else
            taken += line[at];
    }
    return taken;
}

bool HasName(ByteView taken, ByteView name) {
    return taken.size() >= name.size() && EqualIgnoringCase(taken.substr(0, name.size()), name);
}

ByteView WithoutTrailingBlanks(ByteView text) {
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

bool IsAbsoluteFolder(ByteView folder) {
    const auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (folder.size() >= 3 && isLetter(folder[0]) && folder[1] == ':' && folder[2] == '\\') return true;
    // \\server\share, but not the device namespaces \\.\ and \\?\ (\\.\CON, \\?\GLOBALROOT\...).
    const bool deviceNamespace = folder.size() >= 3 && (folder[2] == '.' || folder[2] == '?') &&
                                 (folder.size() == 3 || folder[3] == '\\');
    return folder.size() >= 3 && folder[0] == '\\' && folder[1] == '\\' && folder[2] != '\\' && !deviceNamespace;
}

InstallerSwitches ParseInstallerSwitches(ByteView commandLine) {
    InstallerSwitches switches;
    std::size_t at = SkipBlanks(commandLine, SkipProgramName(commandLine));
    while (at < commandLine.size()) {
        // /D= takes the rest of the line as it stands: blanks belong to the
        // folder. Quotes around the folder or around the whole switch go.
        const bool quotedWhole = commandLine.substr(at, 1) == "\"";
        if (HasName(commandLine.substr(at + (quotedWhole ? 1 : 0)), "/D=")) {
            ByteView folder = WithoutTrailingBlanks(commandLine.substr(at + (quotedWhole ? 4 : 3)));
            if (quotedWhole && !folder.empty() && folder.back() == '"')
                folder.remove_suffix(1);
            else if (folder.size() >= 2 && folder.front() == '"' && folder.back() == '"')
                folder = folder.substr(1, folder.size() - 2);
            if (IsAbsoluteFolder(folder))
                switches.targetFolder = AnsiText(folder);
            else
                switches.invalid = true;
            break;
        }
        // Tools put their log path in unquoted, blanks and all: it runs to the
        // next switch, quoted whole ("/D=C:\My Apps") as some tools pass it or not.
        if (HasName(commandLine.substr(at), "/LOG=") && commandLine.substr(at + 5, 1) != "\"") {
            std::size_t end = std::min(commandLine.find(" /", at), commandLine.find(" \"/", at));
            if (end == ByteView::npos) end = commandLine.size();
            const ByteView file = WithoutTrailingBlanks(commandLine.substr(at + 5, end - at - 5));
            if (file.empty())
                switches.invalid = true;
            else
                switches.logFile = AnsiText(file);
            at = SkipBlanks(commandLine, end);
            continue;
        }
        const AnsiText taken = TakeSwitch(commandLine, at);
        if (EqualIgnoringCase(taken, "/S")) {
            switches.silent = true;
        } else if (taken == "/?") {
            switches.help = true;
        } else if (HasName(taken, "/LOG=") && taken.size() > 5) {
            switches.logFile = taken.substr(5);
        } else {
            switches.invalid = true;
        }
        at = SkipBlanks(commandLine, at);
    }
    return switches;
}

}  // namespace sfx
