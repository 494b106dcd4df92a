// The package's request for an uninstall entry, and the line syntax shared by
// that field and the uninstall record:
//
//   key=value CR LF, one line each, code page 936
//
// A value holds no CR, LF or NUL; the key is what comes before the first "=".
#pragma once

#include <utility>
#include <vector>

#include "utils/bytes.h"

namespace sfx {

using KeyValueLine = std::pair<ByteView, ByteView>;

// Splits `text` into its lines, as views into it. False when a line does not
// end with CR LF, holds a lone CR or LF, or has no "=" or an empty key. An
// empty text has no lines.
bool SplitKeyValueLines(ByteView text, std::vector<KeyValueLine>& lines);

// Appends "key=value" CR LF.
void AppendKeyValueLine(AnsiText& text, ByteView key, ByteView value);

// What the package asks for: the entry itself ("uninstall=1"), and the
// version and publisher the entry shows (empty when not given).
struct UninstallSettings {
    bool requested = false;
    AnsiText version;
    AnsiText publisher;
};

// The field's value as the packer writes it: "uninstall=1", then version and
// publisher when they are not empty.
AnsiText UninstallSettingsText(ByteView version, ByteView publisher);

// A value the field can carry: well-formed code page 936 without CR, LF or NUL.
bool IsUsableSettingValue(ByteView value);

// Reads the field. An empty field asks for nothing (true, not requested).
// Keys it does not know are skipped, so that a newer packer's keys do not
// stop an older installer; a malformed line, a key given twice, a value that
// is not code page 936 or a field without "uninstall=1" is damage (false).
bool ParseUninstallSettings(ByteView field, UninstallSettings& settings);

}  // namespace sfx
