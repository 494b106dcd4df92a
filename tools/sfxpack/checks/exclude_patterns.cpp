#include "checks/exclude_patterns.h"

namespace sfx::packer {
namespace {

// Code points of UTF-8 text; a byte that begins no sequence stands for itself,
// so that any name can be matched.
std::u32string CodePoints(std::string_view text) {
    std::u32string result;
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (length == 1 || at + length > text.size()) {
            result += char32_t(lead);
            ++at;
            continue;
        }
        char32_t codePoint = lead & (0x7F >> length);
        for (std::size_t i = 1; i < length; ++i) codePoint = (codePoint << 6) | (text[at + i] & 0x3F);
        result += codePoint;
        at += length;
    }
    return result;
}

// A `[...]` class at `p` (just past the '['): whether `c` is in it, and `p`
// moved past the ']'. False when the class does not close: '[' is then an
// ordinary character.
bool MatchClass(const std::u32string& glob, std::size_t& p, char32_t c, bool& matched) {
    std::size_t at = p;
    const bool negated = at < glob.size() && (glob[at] == '!' || glob[at] == '^');
    if (negated) ++at;
    bool found = false;
    for (bool first = true; at < glob.size() && (first || glob[at] != ']'); first = false) {
        char32_t low = glob[at++];
        if (low == '\\' && at < glob.size()) low = glob[at++];
        char32_t high = low;
        if (at + 1 < glob.size() && glob[at] == '-' && glob[at + 1] != ']') {
            high = glob[at + 1];
            at += 2;
            if (high == '\\' && at < glob.size()) high = glob[at++];
        }
        if (c >= low && c <= high) found = true;
    }
    if (at >= glob.size()) return false;
    p = at + 1;
    matched = found != negated && c != '/';
    return true;
}

bool Match(const std::u32string& glob, std::size_t p, const std::u32string& path, std::size_t s) {
    while (p < glob.size()) {
        const char32_t c = glob[p];
        if (c == '*') {
            const bool wholeName = (p == 0 || glob[p - 1] == '/') && p + 1 < glob.size() && glob[p + 1] == '*' &&
                                   (p + 2 == glob.size() || glob[p + 2] == '/');
            if (wholeName && p + 2 == glob.size()) return true;  // "**" at the end: everything below
            if (wholeName) {  // "**/": no folder or any number of them
                for (std::size_t at = s;; ++at) {
                    if (Match(glob, p + 3, path, at)) return true;
                    if ((at = path.find('/', at)) == std::u32string::npos) return false;
                }
            }
            while (p < glob.size() && glob[p] == '*') ++p;
            for (std::size_t at = s;; ++at) {  // any run of characters within one name
                if (Match(glob, p, path, at)) return true;
                if (at == path.size() || path[at] == '/') return false;
            }
        }
        if (s == path.size()) return false;
        if (c == '?') {
            if (path[s] == '/') return false;
        } else if (bool matched = false; c == '[' && MatchClass(glob, ++p, path[s], matched)) {
            if (!matched) return false;
            ++s;
            continue;
        } else if (c == '[') {
            if (path[s] != '[') return false;  // p is past the '[' already
            ++s;
            continue;
        } else {
            const char32_t literal = c == '\\' && p + 1 < glob.size() ? glob[++p] : c;
            if (path[s] != literal) return false;
        }
        ++p;
        ++s;
    }
    return s == path.size();
}

}  // namespace

bool ExcludePatterns::Add(std::string_view pattern, std::string& error) {
    Rule rule;
    std::string_view rest = pattern;
    if (!rest.empty() && rest.front() == '!') {
        rule.takesBack = true;
        rest.remove_prefix(1);
    }
    while (!rest.empty() && rest.back() == '/') {
        rule.foldersOnly = true;
        rest.remove_suffix(1);
    }
    if (!rest.empty() && rest.front() == '/') {
        rule.anchored = true;
        rest.remove_prefix(1);
    }
    if (rest.empty()) {
        error = "'" + std::string(pattern) + "' names no file or folder";
        return false;
    }
    rule.anchored = rule.anchored || rest.find('/') != std::string_view::npos;
    rule.glob = CodePoints(rest);
    rules_.push_back(std::move(rule));
    return true;
}

bool ExcludePatterns::Excludes(std::string_view path, bool folder) const {
    const std::u32string whole = CodePoints(path);
    const std::size_t slash = whole.rfind('/');
    const std::u32string name = slash == std::u32string::npos ? whole : whole.substr(slash + 1);
    bool excluded = false;
    for (const Rule& rule : rules_)
        if ((folder || !rule.foldersOnly) && Match(rule.glob, 0, rule.anchored ? whole : name, 0))
            excluded = !rule.takesBack;
    return excluded;
}

}  // namespace sfx::packer
