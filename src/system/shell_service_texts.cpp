#include "system/shell_service_texts.h"

#include "utils/cp936.h"

namespace sfx {

AnsiText WithTrailingSeparator(ByteView path) {
    AnsiText result(path);
    if (!result.empty() && !EndsWithCharacter(result, '\\')) result += '\\';
    return result;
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
        const std::size_t length = IsLeadByte(argument[i]) ? 2 : 1;
        const char byte = argument[i];
        if (length == 1 && byte == '\\') {
            ++backslashes;
        } else {
            // Backslashes only escape when a quote follows them.
            if (length == 1 && byte == '"') quoted.append(backslashes + 1, '\\');
            backslashes = 0;
        }
        quoted.append(argument.substr(i, length));
        i += length;
    }
    quoted.append(backslashes, '\\');
    return quoted + "\"";
}

AnsiText BrowserCommandLine(ByteView registeredCommand, ByteView address) {
    std::size_t cut = FindCharacterwise(registeredCommand, "\"%1\"", 0, false);
    if (cut == ByteView::npos) cut = FindCharacterwise(registeredCommand, "%1", 0, false);
    return AnsiText(registeredCommand.substr(0, cut)) + " " + QuoteCommandArgument(address);
}

}  // namespace sfx
