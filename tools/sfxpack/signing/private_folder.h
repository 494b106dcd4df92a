// The folder a sign command works in: made beside the output, so that the
// signed installer is renamed into place, and removed with all the command
// left in it (a "{file}.signed" among them) whatever happens.
#pragma once

#include <string>

namespace sfx::packer {

class PrivateFolder {
public:
    PrivateFolder() = default;
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    bool Make(const std::string& beside, std::string& error);
    // The absolute path of `name` inside the folder.
    std::string PathOf(const std::string& name) const;

private:
    std::string path_;
};

// Removes `folder` with everything in it; links inside are removed as links,
// never followed. False with the first problem.
bool RemoveFolderTree(const std::string& folder, std::string& error);

}  // namespace sfx::packer
