/*
 * Tries a short, ordered list of places around the program's own folder and hands back the first
 * regular file among them.
 */
#include "commands/default_stub.h"

#include "platform/platform.h"

namespace sfx::packer {

std::vector<std::string> DefaultStubCandidates(const std::string& programFolder) {
    // The parts are joined as plain text: "/opt/bin/" gives
    // "/opt/bin/../share/sfxkit/sfxstub.exe".
    return {
        programFolder + "../share/sfxkit/sfxstub.exe",
        programFolder + "sfxstub.exe",
        // build/<preset>/tools/sfxpack/ next to build/win32/
        programFolder + "../../../win32/src/stub/sfxstub.exe",
    };
}

bool FindDefaultStub(const std::string& folder, std::string& stub, std::string& error) {
    const std::vector<std::string> candidates = DefaultStubCandidates(folder);
    // With an empty folder the candidates would be relative to the current folder, so none is
    // tried.
    if (!folder.empty())
        for (const std::string& candidate : candidates)
            if (IsRegularFile(candidate)) {
                stub = candidate;
                return true;
            }
    error = "no --stub given and no installed stub found; looked for";
    for (std::size_t i = 0; i < candidates.size(); ++i) error += (i == 0 ? " " : ", ") + candidates[i];
    if (folder.empty()) error = "no --stub given, and the program's own folder is unknown";
    return false;
}

}  // namespace sfx::packer
