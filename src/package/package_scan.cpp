#include "package/package_scan.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "package/md5.h"

namespace sfx {
namespace {

constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();
constexpr std::size_t kFieldCount = kPackageFields.size();

// What is searched for: the first occurrence of `tag` that starts at or after
// `activeFrom` (kNever until the search it depends on has found its opening).
struct Needle {
    std::string tag;
    std::uint64_t activeFrom = kNever;
    std::uint64_t foundAt = kNever;

    bool Found() const { return foundAt != kNever; }
    bool Searching() const { return activeFrom != kNever && !Found(); }
    std::uint64_t End() const { return foundAt + tag.size(); }
};

// The first '<' in [cursor, end), or end. This runs over the whole package
// at start-up: 32 bytes a step, where the C runtime's memchr on Windows goes
// byte by byte.
const char* FindTagStart(const char* cursor, const char* end) {
#if defined(__SSE2__)
    const __m128i pattern = _mm_set1_epi8('<');
    for (; end - cursor >= 32; cursor += 32) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cursor));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cursor + 16));
        const unsigned mask = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(low, pattern))) |
                              unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(high, pattern))) << 16;
        if (mask != 0) return cursor + __builtin_ctz(mask);
    }
    while (cursor < end && *cursor != '<') ++cursor;
    return cursor;
#else
    const void* hit = std::memchr(cursor, '<', std::size_t(end - cursor));
    return hit ? static_cast<const char*>(hit) : end;
#endif
}

// Needle indexes: the two outer fields, then an opening and a closing per inner field.
enum : std::size_t { kDataOpen, kDataClose, kCheckOpen, kCheckClose, kInnerOpen, kInnerClose = kInnerOpen + kFieldCount };
constexpr std::size_t kNeedleCount = kInnerClose + kFieldCount;

class FieldScanner {
public:
    explicit FieldScanner(std::uint64_t packageStart) : needles_(kNeedleCount) {
        needles_[kDataOpen].tag = OpeningTag(tag_names::kInstallData);
        needles_[kDataClose].tag = ClosingTag(tag_names::kInstallData);
        needles_[kCheckOpen].tag = OpeningTag(tag_names::kIntegrityCheck);
        needles_[kCheckClose].tag = ClosingTag(tag_names::kIntegrityCheck);
        for (const PackageFieldInfo& info : kPackageFields) {
            needles_[kInnerOpen + std::size_t(info.field)].tag = OpeningTag(info.tagName);
            needles_[kInnerClose + std::size_t(info.field)].tag = ClosingTag(info.tagName);
        }
        needles_[kDataOpen].activeFrom = needles_[kCheckOpen].activeFrom = packageStart;
        for (const Needle& needle : needles_) {
            longestTag_ = std::max(longestTag_, needle.tag.size());
            secondBytes_[static_cast<unsigned char>(needle.tag[1])] = true;
        }
    }

    std::size_t LongestTag() const { return longestTag_; }

    // Looks at every position in [viewOffset, candidatesEnd); `view` starts at
    // viewOffset and reaches a whole tag beyond candidatesEnd (or the package end).
    void Scan(ByteView view, std::uint64_t viewOffset, std::uint64_t candidatesEnd) {
        const char* const begin = view.data();
        const char* cursor = begin;
        const char* const end = begin + (candidatesEnd - viewOffset);
        while (cursor < end) {
            const char* candidate = FindTagStart(cursor, end);
            if (candidate == end) break;
            cursor = candidate + 1;
            if (cursor == begin + view.size() || !secondBytes_[static_cast<unsigned char>(*cursor)]) continue;
            const std::uint64_t at = viewOffset + std::uint64_t(candidate - begin);
            ByteView rest = view.substr(std::size_t(candidate - begin));
            for (std::size_t index = 0; index < kNeedleCount; ++index) {
                Needle& needle = needles_[index];
                if (needle.Searching() && needle.activeFrom <= at && rest.substr(0, needle.tag.size()) == needle.tag)
                    Found(index, at);
            }
        }
    }

    // Where InstallData starts and, once known, ends (kNever until then).
    std::uint64_t DataStart() const { return needles_[kDataOpen].Found() ? needles_[kDataOpen].End() : kNever; }
    std::uint64_t DataEnd() const { return needles_[kDataClose].foundAt; }

    ByteRange Between(std::size_t open, std::size_t close) const {
        const Needle& opening = needles_[open];
        const Needle& closing = needles_[close];
        if (!opening.Found() || !closing.Found()) return {};
        return {opening.End(), closing.foundAt - opening.End()};
    }

    ByteRange InnerField(PackageField field) const {
        return Between(kInnerOpen + std::size_t(field), kInnerClose + std::size_t(field));
    }

private:
    void Found(std::size_t index, std::uint64_t at) {
        Needle& needle = needles_[index];
        needle.foundAt = at;
        const std::uint64_t valueStart = needle.End();
        if (index == kDataOpen) {
            needles_[kDataClose].activeFrom = valueStart;
            for (std::size_t field = 0; field < kFieldCount; ++field) needles_[kInnerOpen + field].activeFrom = valueStart;
        } else if (index == kCheckOpen) {
            needles_[kCheckClose].activeFrom = valueStart;
        } else if (index >= kInnerOpen && index < kInnerClose) {
            needles_[index + kFieldCount].activeFrom = valueStart;
        } else if (index == kDataClose) {
            EndInnerSearches(at);
        }
    }

    // InstallData ends at `dataEnd`: inner tags must lie wholly before it, and
    // searches still open find nothing more inside it.
    void EndInnerSearches(std::uint64_t dataEnd) {
        for (std::size_t index = kInnerOpen; index < kNeedleCount; ++index) {
            Needle& needle = needles_[index];
            if (!needle.Found() || needle.End() > dataEnd) needle = Needle{needle.tag};
        }
    }

    std::vector<Needle> needles_;
    std::size_t longestTag_ = 0;
    bool secondBytes_[256] = {};
};

}  // namespace

PackageScan ScanInstallPackage(ByteSource& source, ByteRange package, std::size_t windowSize) {
    PackageScan scan;
    FieldScanner scanner(package.offset);
    Md5 digest;
    windowSize = std::max<std::size_t>(windowSize, 1);
    const std::size_t overlap = scanner.LongestTag() - 1;
    for (std::uint64_t at = package.offset; at < package.End(); at += windowSize) {
        const std::uint64_t left = package.End() - at;
        const std::uint64_t candidatesEnd = at + std::min<std::uint64_t>(left, windowSize);
        const std::size_t length = std::size_t(std::min<std::uint64_t>(left, std::uint64_t(windowSize) + overlap));
        const ByteView view = source.View(at, length);
        if (view.size() != length) {
            scan.readable = false;
            return scan;
        }
        scanner.Scan(view, at, candidatesEnd);
        // The part of this window inside InstallData, as far as it is known.
        const std::uint64_t from = std::max(at, scanner.DataStart());
        const std::uint64_t to = std::min(candidatesEnd, scanner.DataEnd());
        if (from < to) digest.Update(view.substr(std::size_t(from - at), std::size_t(to - from)));
    }
    scan.installData = scanner.Between(kDataOpen, kDataClose);
    scan.storedCheckText = scanner.Between(kCheckOpen, kCheckClose);
    // Without its closing tag InstallData is empty, and so is every field in it.
    if (scanner.DataEnd() == kNever) {
        scan.installDataDigest = Md5Text({});
        return scan;
    }
    scan.installDataDigest = HexText(digest.Finish());
    for (const PackageFieldInfo& info : kPackageFields)
        scan.fields[std::size_t(info.field)] = scanner.InnerField(info.field);
    return scan;
}

}  // namespace sfx
