#include "signing/sign_command.h"

namespace sfx::packer {

std::string SignCommandProblem(std::string_view command) {
    if (command.find_first_not_of(" \t") == std::string_view::npos)
        return "the command is empty; give the signing command, with {file} where the installer's path goes";
    if (command.find(kFilePlaceholder) == std::string_view::npos)
        return "the command does not say where the installer goes: write {file} for its path, as in "
               "'signtool sign /fd sha256 {file}'";
    return {};
}

std::string UnquotablePathProblem(std::string_view path) {
    for (const char c : path) {
        if (c == '%' || c == '!')
            return std::string("cmd.exe expands ") + c + " even inside quotes, so a path holding it cannot be given " +
                   "to the command; build into a folder whose path holds no % and no !";
        if (c == '"') return "a path holding a double quote cannot be quoted for cmd.exe";
        if (static_cast<unsigned char>(c) < 0x20)
            return "a path holding a control character cannot be given to cmd.exe";
    }
    return {};
}

std::optional<std::string> QuotedPath(std::string_view path, CommandShell shell) {
    if (shell == CommandShell::WindowsCmd) {
        if (!UnquotablePathProblem(path).empty()) return std::nullopt;
        // Inside double quotes, & | < > ( ) ^ and blanks are plain characters.
        return "\"" + std::string(path) + "\"";
    }
    // Inside single quotes sh takes every character as it is but the quote itself.
    std::string quoted = "'";
    for (const char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string ExpandSignCommand(std::string_view command, std::string_view quotedPath) {
    std::string expanded;
    for (std::size_t at = 0;;) {
        const std::size_t found = command.find(kFilePlaceholder, at);
        expanded += command.substr(at, found - at);
        if (found == std::string_view::npos) return expanded;
        expanded += quotedPath;
        at = found + kFilePlaceholder.size();
    }
}

}  // namespace sfx::packer
