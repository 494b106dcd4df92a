// The registry readers bound to Windows.
#pragma once

#include <windows.h>

#include "system/registry_view.h"

namespace sfx {

// The predefined key of a root code; a code outside 1..5 ends the process.
HKEY RegistryRootKey(int rootCode);

// The real system calls, for the readers below.
RegistrySystem& WindowsRegistry();

bool IsNativeSystem64Bit();
int RegistryItemExists(int rootCode, ByteView itemPath);
ByteBuffer ReadRegistryBytes(int rootCode, ByteView itemPath);
AnsiText ReadRegistryText(int rootCode, ByteView itemPath);
// The same, but a REG_EXPAND_SZ value comes with its %NAME% references
// expanded from this process's environment, as Windows reads such paths.
AnsiText ReadRegistryExpandedText(int rootCode, ByteView itemPath);

}  // namespace sfx
