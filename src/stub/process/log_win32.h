// The /LOG= file: the status lines of a run appended as UTF-8 with CR LF,
// between a line with the time and the installer's name and one with the
// exit code. A log that cannot be written is left out without a word.
#pragma once

#include <cstdint>

#include "utils/bytes.h"
#include "utils/win32_handles.h"

namespace sfx {

class InstallLog {
public:
    // Opens `path` for appending and writes the first line.
    void Open(ByteView path, ByteView installerName);
    // One code page 936 line.
    void Line(ByteView text);
    // The last line; nothing is written after it.
    void End(std::int32_t exitCode);

private:
    void Write(const AnsiText& utf8);
    UniqueFile file_;
};

}  // namespace sfx
