#include "checks/exclude_patterns.h"

#include <optional>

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

// The POSIX classes git's wildmatch knows, for ASCII characters only; an
// unknown name gives nothing.
std::optional<bool> InPosixClass(std::u32string_view name, char32_t c) {
    const bool ascii = c < 0x80;
    const bool upper = c >= 'A' && c <= 'Z', lower = c >= 'a' && c <= 'z', digit = c >= '0' && c <= '9';
    const bool print = c >= 0x20 && c <= 0x7E, alnum = upper || lower || digit;
    const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r';  // as git counts them
    if (name == U"alnum") return alnum;
    if (name == U"alpha") return upper || lower;
    if (name == U"blank") return c == ' ' || c == '\t';
    if (name == U"cntrl") return ascii && !print;
    if (name == U"digit") return digit;
    if (name == U"graph") return print && c != ' ';
    if (name == U"lower") return lower;
    if (name == U"print") return print;
    if (name == U"punct") return print && c != ' ' && !alnum;
    if (name == U"space") return space;
    if (name == U"upper") return upper;
    if (name == U"xdigit") return digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    return std::nullopt;
}

enum class ClassEnd { Closed, Unclosed, UnknownName };

// A `[...]` set at `p` (just past the '['), read as git's wildmatch reads it:
// `!` or `^` first negates, a `]` first is a member, `a-z` a range (a `-`
// first, last or right after a range or a class is a member), `[:digit:]` a
// POSIX class, `\` takes the next character as it is. Whether `c` is in it
// (never '/'), and `p` moved past the ']'. Unclosed, `p` stays.
ClassEnd MatchClass(std::u32string_view glob, std::size_t& p, char32_t c, bool& matched,
                    std::u32string* unknownName = nullptr) {
    std::size_t at = p;
    const bool negated = at < glob.size() && (glob[at] == '!' || glob[at] == '^');
    if (negated) ++at;
    bool found = false;
    char32_t previous = 0;  // what a '-' may start a range from; 0 after a range or class
    for (bool first = true;; first = false) {
        if (at >= glob.size()) return ClassEnd::Unclosed;
        char32_t member = glob[at];
        if (member == ']' && !first) break;
        if (member == '\\') {
            if (++at >= glob.size()) return ClassEnd::Unclosed;
            member = glob[at++];
            found = found || c == member;
        } else if (member == '-' && previous != 0 && at + 1 < glob.size() && glob[at + 1] != ']') {
            char32_t high = glob[at + 1];
            at += 2;
            if (high == '\\') {
                if (at >= glob.size()) return ClassEnd::Unclosed;
                high = glob[at++];
            }
            found = found || (c >= previous && c <= high);
            member = 0;
        } else if (member == '[' && at + 1 < glob.size() && glob[at + 1] == ':') {
            const std::size_t close = glob.find(']', at + 2);
            if (close == std::u32string_view::npos) return ClassEnd::Unclosed;
            if (close < at + 3 || glob[close - 1] != ':') {  // no "[:name:]": an ordinary '['
                found = found || c == '[';
                ++at;
            } else {
                const std::u32string_view name = glob.substr(at + 2, close - 1 - (at + 2));
                const std::optional<bool> in = InPosixClass(name, c);
                if (!in) {
                    if (unknownName) *unknownName = name;
                    return ClassEnd::UnknownName;
                }
                found = found || *in;
                member = 0;
                at = close + 1;
            }
        } else {
            found = found || c == member;
            ++at;
        }
        previous = member;
    }
    p = at + 1;
    matched = found != negated && c != '/';
    return ClassEnd::Closed;
}

// The run of stars at `p` stands for folders ("**"): two or more of them,
// the whole name between slashes.
bool IsFolderRun(std::u32string_view glob, std::size_t p, std::size_t end) {
    return end - p >= 2 && (p == 0 || glob[p - 1] == '/') && (end == glob.size() || glob[end] == '/');
}

bool Match(std::u32string_view glob, std::size_t p, std::u32string_view path, std::size_t s) {
    while (p < glob.size()) {
        const char32_t c = glob[p];
        if (c == '*') {
            std::size_t end = p;
            while (end < glob.size() && glob[end] == '*') ++end;
            if (IsFolderRun(glob, p, end)) {
                if (end == glob.size()) return true;  // "**" at the end: everything below
                for (std::size_t at = s;; ++at) {     // "**/": no folder or any number of them
                    if (Match(glob, end + 1, path, at)) return true;
                    if ((at = path.find('/', at)) == std::u32string_view::npos) return false;
                }
            }
            for (std::size_t at = s;; ++at) {  // any run of characters within one name
                if (Match(glob, end, path, at)) return true;
                if (at == path.size() || path[at] == '/') return false;
            }
        }
        if (s == path.size()) return false;
        if (c == '?') {
            if (path[s] == '/') return false;
        } else if (bool matched = false; c == '[' && MatchClass(glob, ++p, path[s], matched) == ClassEnd::Closed) {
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

// The line without its trailing blanks, as git reads a .gitignore line: a
// blank escaped with '\' stays, and those before it.
std::string_view WithoutTrailingBlanks(std::string_view line) {
    std::size_t end = 0;  // past the last character that stays
    for (std::size_t at = 0; at < line.size(); ++at) {
        if (line[at] == '\\' && at + 1 < line.size()) end = ++at + 1;
        else if (line[at] != ' ') end = at + 1;
    }
    return line.substr(0, end);
}

// Whether `text` ends in a '\' that takes no character.
bool EndsInLoneBackslash(std::string_view text) {
    std::size_t backslashes = 0;
    while (backslashes < text.size() && text[text.size() - 1 - backslashes] == '\\') ++backslashes;
    return backslashes % 2 == 1;
}

std::string Utf8Of(std::u32string_view text) {
    std::string utf8;
    for (const char32_t c : text) {
        if (c < 0x80) {
            utf8 += char(c);
        } else if (c < 0x800) {
            utf8 += char(0xC0 | (c >> 6));
            utf8 += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            utf8 += char(0xE0 | (c >> 12));
            utf8 += char(0x80 | ((c >> 6) & 0x3F));
            utf8 += char(0x80 | (c & 0x3F));
        } else {
            utf8 += char(0xF0 | (c >> 18));
            utf8 += char(0x80 | ((c >> 12) & 0x3F));
            utf8 += char(0x80 | ((c >> 6) & 0x3F));
            utf8 += char(0x80 | (c & 0x3F));
        }
    }
    return utf8;
}

// A set naming a class git does not know: git's pattern then matches nothing.
bool FindUnknownClass(std::u32string_view glob, std::string& name) {
    for (std::size_t p = 0; p < glob.size(); ++p) {
        if (glob[p] == '\\') {
            ++p;
        } else if (glob[p] == '[') {
            std::size_t at = p + 1;
            bool matched = false;
            std::u32string unknown;
            if (MatchClass(glob, at, 'a', matched, &unknown) == ClassEnd::UnknownName) {
                name = Utf8Of(unknown);
                return true;
            }
        }
    }
    return false;
}

}  // namespace

bool ExcludePatterns::Add(std::string_view pattern, std::string& error) {
    const std::string quoted = "'" + std::string(pattern) + "'";
    Rule rule;
    std::string_view rest = WithoutTrailingBlanks(pattern);
    if (!rest.empty() && rest.front() == '#') {
        error = quoted + " begins with '#', which makes it a comment in .gitignore that leaves out nothing; "
                "write '\\" + std::string(rest) + "' for names that begin with '#'";
        return false;
    }
    if (!rest.empty() && rest.front() == '!') {
        rule.takesBack = true;
        rest.remove_prefix(1);
    }
    if (!rest.empty() && rest.back() == '/') {  // one slash, as git takes it
        rule.foldersOnly = true;
        rest.remove_suffix(1);
    }
    if (!rest.empty() && rest.front() == '/') {
        rule.anchored = true;
        rest.remove_prefix(1);
    }
    if (rest.empty()) {
        error = quoted + " names no file or folder";
        return false;
    }
    if (rest.find("//") != std::string_view::npos || rest.front() == '/' || rest.back() == '/') {
        error = quoted + " has two slashes in a row, an empty name between them, so it matches nothing (as in "
                ".gitignore); one slash is enough";
        return false;
    }
    if (EndsInLoneBackslash(rest)) {
        error = quoted + " ends in a '\\' that takes no character, so it matches nothing (as in .gitignore)";
        return false;
    }
    rule.anchored = rule.anchored || rest.find('/') != std::string_view::npos;
    rule.glob = CodePoints(rest);
    if (std::string name; FindUnknownClass(rule.glob, name)) {
        error = quoted + ": [:" + name + ":] is no character class, so it matches nothing (as in .gitignore); the "
                "classes are alnum, alpha, blank, cntrl, digit, graph, lower, print, punct, space, upper and xdigit";
        return false;
    }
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
