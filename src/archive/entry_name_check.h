// Whether an entry's name may be written under the target folder. Names come
// from the archive, so they must not reach outside it, a device or a stream.
// The installer's extraction and the packer judge names with this code alone.
#pragma once

#include <cstddef>

#include "utils/bytes.h"

namespace sfx {

// The installer's name buffer holds this many bytes of a name.
constexpr std::size_t kLongestEntryName = 259;

enum class EntryNameVerdict {
    Path,             // a path under the target folder
    TargetItself,     // only "." parts (or none): nothing to write for a folder
    TooLong,          // more than kLongestEntryName bytes
    ParentComponent,  // a ".." part
    Unsafe,           // a drive, stream or device, or a part of dots and blanks
};

// Judges a code page 936 name with '/' or '\' separators. `path` gets the
// name with every "." part dropped and '\' separators (character-wise), the
// path the entry takes relative to the target folder.
EntryNameVerdict JudgeEntryName(ByteView name, AnsiText& path);

// A component (between '\' separators) that is exactly "..".
bool HasParentComponent(ByteView name);
// A colon (drive or stream), a component of only dots and blanks other than
// ".", or a component naming a device (CON, NUL, COM1, aux.txt, "LPT1 ", ...).
bool HasUnsafeComponent(ByteView name);
// Why Windows would not keep a name as it is for one file in a folder.
enum class FileNameFault {
    None,
    Empty,
    NotCodePage936,      // not well-formed code page 936
    ForbiddenCharacter,  // a separator, : * ? " < > | or a control character
    TrailingDotOrBlank,  // Windows drops them silently
    Device,              // CON, NUL, COM1, aux.txt, ...
};
FileNameFault FindFileNameFault(ByteView name);
// A name Windows keeps as it is for one file in a folder (no fault above).
bool IsPlainFileName(ByteView name);
// A path relative to a folder that stays inside it: what an entry name may
// be (JudgeEntryName gives Path), here without the "." parts that only tools
// write, and no part that Windows would change or refuse (IsPlainFileName).
bool IsPlainRelativePath(ByteView path);

// True when `fullPath` names something inside `fullFolder`, both as the
// system's full-path call gives them.
bool LiesInsideFolder(ByteView fullFolder, ByteView fullPath);

}  // namespace sfx
