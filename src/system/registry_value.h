// A value to write into a registry key, as portable code decides it.
#pragma once

#include <cstdint>

#include "utils/bytes.h"

namespace sfx {

struct RegistryValue {
    enum class Kind {
        Text,    // REG_SZ from code page 936 text
        Number,  // REG_DWORD
        Absent,  // removed when the key has it (left from an earlier write)
    };
    const char* name = "";  // ASCII
    Kind kind = Kind::Text;
    AnsiText text;
    std::uint32_t number = 0;
};

}  // namespace sfx
