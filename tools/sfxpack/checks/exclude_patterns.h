// The --exclude patterns of `sfxpack build --files`, as .gitignore writes
// them: `*`, `?` and `[...]` within a name, `**` across folders, a leading
// `/` (or a `/` inside) anchoring the pattern to the packed folder, a
// trailing `/` for folders only, a leading `!` taking a path back in, a
// backslash taking the next character as it is. A pattern without `/`
// matches a name at any depth. Names compare exactly, letter case included.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sfx::packer {

class ExcludePatterns {
public:
    // False with a reason for a pattern that could match nothing.
    bool Add(std::string_view pattern, std::string& error);
    // `path` is relative to the packed folder, '/' between its names. The
    // last pattern that matches decides.
    bool Excludes(std::string_view path, bool folder) const;
    bool Empty() const { return rules_.empty(); }

private:
    struct Rule {
        std::u32string glob;
        bool anchored = false;
        bool foldersOnly = false;
        bool takesBack = false;  // `!`
    };
    std::vector<Rule> rules_;
};

}  // namespace sfx::packer
