#include "nearest_name.h"

#include <algorithm>

namespace sfx::packer {
namespace {

std::string_view WithoutDashes(std::string_view name) {
    while (!name.empty() && name.front() == '-') name.remove_prefix(1);
    return name;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Edits (insert, delete, change, swap of neighbours) from `a` to `b`, letter
// case aside.
std::size_t EditDistance(std::string_view a, std::string_view b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t change = Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            if (i > 1 && j > 1 && Lower(a[i - 1]) == Lower(b[j - 2]) && Lower(a[i - 2]) == Lower(b[j - 1]))
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

bool StartsWith(std::string_view name, std::string_view start) {
    if (start.size() > name.size()) return false;
    for (std::size_t i = 0; i < start.size(); ++i)
        if (Lower(name[i]) != Lower(start[i])) return false;
    return true;
}

}  // namespace

std::string NearestName(std::string_view given, const std::vector<std::string_view>& known) {
    const std::string_view bare = WithoutDashes(given);
    if (bare.empty() || bare.size() > 64) return {};  // no typing mistake
    // The start of one name alone ("--r" for --run) is that name.
    std::string_view begun;
    std::size_t begunCount = 0;
    for (const std::string_view name : known)
        if (StartsWith(WithoutDashes(name), bare) && begun != name) {
            begun = name;
            ++begunCount;
        }
    if (begunCount == 1) return std::string(begun);
    std::string_view best;
    std::size_t bestDistance = 0;
    for (const std::string_view name : known) {
        const std::size_t distance = EditDistance(bare, WithoutDashes(name));
        // On a tie, the longer name: a long option says more than a letter.
        if (best.empty() || distance < bestDistance ||
            (distance == bestDistance && WithoutDashes(name).size() > WithoutDashes(best).size())) {
            best = name;
            bestDistance = distance;
        }
    }
    // A third of the name may be mistyped, and always one letter, but some
    // of both names must stay: "r" is not a mistyped "o".
    const std::size_t shorter = std::min(bare.size(), WithoutDashes(best).size());
    const std::size_t allowed = std::max<std::size_t>(1, shorter / 3);
    return !best.empty() && bestDistance <= allowed && bestDistance < shorter ? std::string(best) : std::string();
}

std::string DidYouMean(std::string_view given, const std::vector<std::string_view>& known) {
    const std::string nearest = NearestName(given, known);
    return nearest.empty() ? std::string() : "; did you mean " + nearest + "?";
}

}  // namespace sfx::packer
