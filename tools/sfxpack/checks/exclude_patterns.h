// The --exclude patterns of `sfxpack build --files`, read as git reads a
// .gitignore line: `*`, `?` and `[...]` (POSIX classes such as `[:digit:]`
// among its members) within a name, `**` (any run of two or more stars that
// is a whole name) across folders, a leading `/` (or a `/` inside) anchoring
// the pattern to the packed folder, a trailing `/` for folders only, a
// leading `!` taking a path back in, a backslash taking the next character
// as it is, unescaped trailing blanks dropped. A pattern without `/` matches
// a name at any depth. Names compare exactly, letter case included.
// Where git's reading is an accident of its implementation, this one keeps
// what people expect (docs/sfxpack.1 names them): `?` and a set take one
// character, not one byte of its UTF-8, and a `[` that no `]` closes is an
// ordinary character. A line git would read as a comment or as matching
// nothing (`#x`, `d//`, a trailing lone `\`, an unknown class) is refused.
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
