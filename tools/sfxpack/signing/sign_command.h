// The --sign COMMAND: a command line for the system's shell in which {file}
// stands for the installer to sign in place. The path is quoted so that no
// character of it can change what the command does.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sfx::packer {

inline constexpr std::string_view kFilePlaceholder = "{file}";

enum class CommandShell {
    PosixShell,  // /bin/sh -c COMMAND
    WindowsCmd,  // cmd.exe /d /v:off /s /c "COMMAND"
};

// Why `command` cannot be a sign command (empty, or without {file}); empty when it can.
std::string SignCommandProblem(std::string_view command);

// `path` as one word of `shell`'s command line: single quotes for sh (a quote
// inside as '\''), double quotes for cmd.exe. Nothing when cmd.exe cannot
// quote it: % expands even inside double quotes (and ! where a command turns
// on delayed expansion), and no quote or control character can be written.
std::optional<std::string> QuotedPath(std::string_view path, CommandShell shell);

// Why cmd.exe cannot be given `path`, for a message; empty when it can.
std::string UnquotablePathProblem(std::string_view path);

// The command with every {file} replaced by `quotedPath`.
std::string ExpandSignCommand(std::string_view command, std::string_view quotedPath);

}  // namespace sfx::packer
