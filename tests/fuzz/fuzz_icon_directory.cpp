// Any icon bytes from a package: reading the directory, choosing the window's
// icons and checking their images must never crash or read out of bounds,
// and every image it hands on must lie inside the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "pictures/icon_directory.h"

namespace {

// What the system would be given: the check must have seen all of it.
void CheckImage(sfx::ByteView file, sfx::ByteView image) {
    if (!image.empty() && (image.data() < file.data() || image.data() + image.size() > file.data() + file.size()))
        std::abort();
    sfx::IconImageInfo info;
    if (!sfx::ReadIconImageInfo(image, info)) return;
    if (info.width <= 0 || info.height <= 0 || info.width > 1024 || info.height > 1024) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const sfx::ByteView file(reinterpret_cast<const char*>(data), size);
    const std::vector<sfx::IconDirectoryEntry> entries = sfx::ReadIconDirectory(file);
    for (const sfx::IconDirectoryEntry& entry : entries) CheckImage(file, entry.image);
    if (!entries.empty()) {
        const std::size_t large = sfx::ChooseLargeIconEntry(entries);
        const std::size_t small = sfx::ChooseSmallIconEntry(entries);
        if (large >= entries.size() || small >= entries.size()) std::abort();
    }
    // The image reader on its own, as if the whole input were one image.
    CheckImage(file, file);
    return 0;
}
