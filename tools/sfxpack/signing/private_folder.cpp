/*
 * Makes a working folder and deletes it with its contents when the PrivateFolder object goes away.
 * RemoveFolderTree works depth first and keeps going after a failure.
 */
#include "signing/private_folder.h"

#include <vector>

#include "platform/platform.h"

namespace sfx::packer {

bool RemoveFolderTree(const std::string& folder, std::string& error) {
    std::vector<FolderItem> items;
    if (!ListFolder(folder, items, error)) return false;
    bool ok = true;
    for (const FolderItem& item : items) {
        const std::string path = folder + kPathSeparator + item.name;
        std::string problem;
        // Only real folders are entered: ListFolder reports a link as Other.
        if (item.kind == ItemKind::Folder ? !RemoveFolderTree(path, problem) : !RemoveEntry(path, problem)) {
            // Later failures do not replace the first error.
            if (ok) error = problem;
            ok = false;
        }
    }
    std::string problem;
    if (!RemoveEntry(folder, problem) && ok) {
        error = problem;
        ok = false;
    }
    return ok;
}

PrivateFolder::~PrivateFolder() {
    std::string unused;
    // An empty path_ means there is no folder to remove. A destructor cannot return the error, so
    // it is dropped.
    if (!path_.empty()) RemoveFolderTree(path_, unused);
}

bool PrivateFolder::Make(const std::string& beside, std::string& error) {
    return MakePrivateFolder(beside, path_, error);
}

// Meaningful only after Make has succeeded.
std::string PrivateFolder::PathOf(const std::string& name) const { return path_ + kPathSeparator + name; }

}  // namespace sfx::packer
