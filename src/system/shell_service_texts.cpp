/*
 * Builds the path, command-line and web-address texts for the shell services from their arguments
 * alone, without system calls or shared state. OpenWebPage filters an address through
 * WebPageAddress first; if the shell then fails to open it, BrowserCommandLine puts the filtered
 * address, quoted by QuoteCommandArgument, into the registered command.
 */
#include "system/shell_service_texts.h"

#include "utils/cp936.h"

namespace sfx {

AnsiText WithTrailingSeparator(ByteView path) {
    AnsiText result(path);
    // Without the empty check, an empty path would become "\", the root of the current drive.
    if (!result.empty() && !EndsWithCharacter(result, '\\')) result += '\\';
    return result;
}

AnsiText ProgramFolderOf(ByteView program) {
    const std::size_t separator = FindLastCharacter(program, '\\');
    return AnsiText(separator == ByteView::npos ? ByteView() : program.substr(0, separator + 1));
}

AnsiText ShortcutFilePath(ByteView linkPath) {
    AnsiText result(linkPath);
    if (FindFirstCharacter(linkPath, '.') == ByteView::npos) result += ".lnk";
    return result;
}

AnsiText QuoteCommandArgument(ByteView argument) {
    AnsiText quoted = "\"";
    std::size_t backslashes = 0;
    for (std::size_t i = 0; i < argument.size();) {
        // A double-byte character is copied as a pair, so a second byte of 0x5C never counts as a
        // backslash.
        const std::size_t length = IsLeadByte(argument[i]) ? 2 : 1;
        const char byte = argument[i];
        if (length == 1 && byte == '\\') {
            // Only counted here; the backslash itself is copied below like other characters.
            ++backslashes;
        } else {
            // Backslashes only escape when a quote follows them.
            if (length == 1 && byte == '"') quoted.append(backslashes + 1, '\\');
            // With the run already copied, a\"b gains two more backslashes and becomes a\\\"b.
            backslashes = 0;
        }
        quoted.append(argument.substr(i, length));
        i += length;
    }
    quoted.append(backslashes, '\\');
    return quoted + "\"";
}

namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHostNameByte(char c) { return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '-' || c == '.' || IsLeadByte(c); }

bool StartsWithIgnoringCase(ByteView text, ByteView prefix) {
    return text.size() >= prefix.size() && EqualIgnoringCase(text.substr(0, prefix.size()), prefix);
}

// A host name with an optional port: "help.example.com", "localhost:8080".
bool IsHostWithPort(ByteView authority) {
    const std::size_t colon = authority.find(':');
    const ByteView host = authority.substr(0, colon);
    if (host.empty() || host.front() == '.' || host.front() == '-') return false;
    for (char c : host)
        if (!IsHostNameByte(c)) return false;
    if (colon == ByteView::npos) return true;
    const ByteView port = authority.substr(colon + 1);
    if (port.empty()) return false;
    for (char c : port)
        if (!IsAsciiDigit(c)) return false;
    return true;
}

}  // namespace

AnsiText WebPageAddress(ByteView address) {
    // The cast keeps bytes from 0x80 up from comparing as negative where char is signed.
    for (char c : address)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return {};
    if (StartsWithIgnoringCase(address, "http://") || StartsWithIgnoringCase(address, "https://"))
        return AnsiText(address);
    const ByteView authority = address.substr(0, address.find_first_of("/?#"));
    if (!IsHostWithPort(authority)) return {};
    return "http://" + AnsiText(address);
}

AnsiText BrowserCommandLine(ByteView registeredCommand, ByteView address) {
    std::size_t cut = FindCharacterwise(registeredCommand, "\"%1\"", 0, false);
    if (cut == ByteView::npos) cut = FindCharacterwise(registeredCommand, "%1", 0, false);
    // Without a placeholder, cut is npos and the whole command is kept; otherwise whatever follows
    // the placeholder is dropped.
    return AnsiText(registeredCommand.substr(0, cut)) + " " + QuoteCommandArgument(address);
}

}  // namespace sfx
