/*
 * Reads and writes the key=value lines that both the settings field and the uninstall record are
 * made of, and parses the settings themselves. SplitKeyValueLines checks only the form of lines;
 * which keys may appear, and in what order, is left to its callers. ParseUninstallSettings takes
 * keys in any order but none twice.
 */
#include "plans/uninstall_settings.h"

#include <algorithm>

#include "utils/cp936.h"

namespace sfx {
namespace {

constexpr ByteView kLineEnd = "\r\n";

}  // namespace

bool SplitKeyValueLines(ByteView text, std::vector<KeyValueLine>& lines) {
    lines.clear();
    // CR, LF and "=" are below 0x40, so none is ever the second byte of a
    // double-byte character: a byte search finds only the characters.
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = FindBytes(text, kLineEnd, start);
        // The last line needs its CR LF too. Empty text has no lines and succeeds.
        if (end == ByteView::npos) return false;
        const ByteView line = text.substr(start, end - start);
        const std::size_t equals = line.find('=');
        // The first "=" ends the key, so "version=1=2" has the value "1=2". A lone CR or LF inside
        // a line is refused.
        if (equals == 0 || equals == ByteView::npos || line.find_first_of("\r\n") != ByteView::npos) return false;
        lines.emplace_back(line.substr(0, equals), line.substr(equals + 1));
        start = end + kLineEnd.size();
    }
    return true;
}

void AppendKeyValueLine(AnsiText& text, ByteView key, ByteView value) {
    text.append(key.data(), key.size());
    text += '=';
    text.append(value.data(), value.size());
    text.append(kLineEnd.data(), kLineEnd.size());
}

AnsiText UninstallSettingsText(ByteView version, ByteView publisher) {
    AnsiText text;
    AppendKeyValueLine(text, "uninstall", "1");
    if (!version.empty()) AppendKeyValueLine(text, "version", version);
    if (!publisher.empty()) AppendKeyValueLine(text, "publisher", publisher);
    return text;
}

bool IsUsableSettingValue(ByteView value) {
    // The length 3 is given explicitly because the NUL would otherwise end the literal and not be
    // searched for.
    return (value.empty() || IsWellFormedCp936(value)) && value.find_first_of(ByteView("\r\n\0", 3)) == ByteView::npos;
}

bool ParseUninstallSettings(ByteView field, UninstallSettings& settings) {
    settings = UninstallSettings{};
    std::vector<KeyValueLine> lines;
    // An empty field is valid and asks for nothing: true, with `requested` false.
    if (field.empty()) return true;
    if (!SplitKeyValueLines(field, lines) || !IsWellFormedCp936(field)) return false;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const ByteView key = lines[index].first;
        const auto sameKey = [&](const KeyValueLine& line) { return line.first == key; };
        // Each key is compared with those before it, so a repeated unknown key fails as well.
        if (std::any_of(lines.begin(), lines.begin() + std::ptrdiff_t(index), sameKey)) return false;
    }
    // Unknown keys are passed over. A false return from here can leave a version or publisher
    // already set, so callers must go by the result.
    for (const auto& [key, value] : lines) {
        if (key == "uninstall") {
            if (value != "1") return false;
            settings.requested = true;
        } else if (key == "version") {
            settings.version = AnsiText(value);
        } else if (key == "publisher") {
            settings.publisher = AnsiText(value);
        }
    }
    // Lines without uninstall=1 are refused, unlike an empty field.
    if (!settings.requested) settings = UninstallSettings{};
    return settings.requested;
}

}  // namespace sfx
