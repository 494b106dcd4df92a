#include "package/package_scan.h"

#include <algorithm>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "package/integrity.h"
#include "package/md5.h"

namespace sfx {
namespace {

constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();
constexpr std::size_t kFieldCount = kPackageFields.size();

// What is searched for: the first occurrence of the tag `<name>` (`</name>`
// when closing) that starts at or after `activeFrom` (kNever until the search
// it depends on has found its opening).
struct Needle {
    ByteView name;
    bool closing = false;
    std::uint64_t activeFrom = kNever;
    std::uint64_t foundAt = kNever;

    bool Found() const { return foundAt != kNever; }
    bool Searching() const { return activeFrom != kNever && !Found(); }
    std::size_t Size() const { return name.size() + (closing ? 3 : 2); }
    std::uint64_t End() const { return foundAt + Size(); }
    // The tag's bytes but the '<' are at `at` + 1.., of which `available` bytes (the '<' counted) may be read.
    bool MatchesAt(const char* at, std::size_t available) const {
        if (available < Size() || (closing && at[1] != '/')) return false;
        const char* const nameAt = at + (closing ? 2 : 1);
        return std::memcmp(nameAt, name.data(), name.size()) == 0 && nameAt[name.size()] == '>';
    }
    // The byte at `offset` of the tag, for 0 < offset < Size().
    unsigned char ByteAt(std::size_t offset) const {
        if (closing && offset == 1) return '/';
        const std::size_t inName = offset - (closing ? 2 : 1);
        return static_cast<unsigned char>(inName < name.size() ? name[inName] : '>');
    }
};

// Needle indexes: the two outer fields, then an opening and a closing per inner field.
enum : std::size_t { kDataOpen, kDataClose, kCheckOpen, kCheckClose, kInnerOpen, kInnerClose = kInnerOpen + kFieldCount };
constexpr std::size_t kNeedleCount = kInnerClose + kFieldCount;
using NeedleSet = std::uint64_t;  // one bit per needle
static_assert(kNeedleCount <= 64, "a needle set holds every needle");

// Where a tag may start: a '<' followed by a byte that some tag has second.
// Every tag name starts with a code page 936 lead byte and the lead bytes of
// the names lie close together, so `</` and `<` + a byte of that range are
// all that passes; in random bytes that is one position in about 2,000.
class TagStartFilter {
public:
    // `low`..`high`: the range of the tags' second bytes other than '/'.
    TagStartFilter(unsigned char low, unsigned char high) : low_(low), span_(static_cast<unsigned char>(high - low)) {}

    bool MaySecond(unsigned char c) const { return c == '/' || static_cast<unsigned char>(c - low_) <= span_; }

    // The first candidate in [cursor, end); `viewEnd` (beyond end) bounds the
    // bytes that may be read. A candidate has a byte after its '<'.
    const char* Next(const char* cursor, const char* end, const char* viewEnd) const {
#if defined(__SSE2__)
        // 64 positions a step, where the C runtime's memchr on Windows goes
        // byte by byte; the second bytes are looked at only after a '<'.
        while (end - cursor >= 64 && viewEnd - cursor > 64) {
            if (AnyOpening(cursor)) {
                if (const unsigned candidates = Candidates(cursor)) return cursor + __builtin_ctz(candidates);
                if (const unsigned candidates = Candidates(cursor + 32)) return cursor + 32 + __builtin_ctz(candidates);
            }
            cursor += 64;
        }
        if (end - cursor >= 32 && viewEnd - cursor > 32) {
            if (const unsigned candidates = Candidates(cursor)) return cursor + __builtin_ctz(candidates);
            cursor += 32;
        }
#endif
        for (; cursor < end; ++cursor)
            if (*cursor == '<' && cursor + 1 < viewEnd && MaySecond(static_cast<unsigned char>(cursor[1])))
                return cursor;
        return end;
    }

private:
#if defined(__SSE2__)
    static __m128i Load(const char* bytes) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)); }
    static __m128i Openings(const char* bytes) { return _mm_cmpeq_epi8(Load(bytes), _mm_set1_epi8('<')); }

    // A '<' among the 64 bytes.
    static bool AnyOpening(const char* bytes) {
        const __m128i any = _mm_or_si128(_mm_or_si128(Openings(bytes), Openings(bytes + 16)),
                                         _mm_or_si128(Openings(bytes + 32), Openings(bytes + 48)));
        return _mm_movemask_epi8(any) != 0;
    }

    // Bit i: bytes[i] may be a tag's second byte.
    unsigned SecondBytes(const char* bytes) const {
        const __m128i v = Load(bytes);
        const __m128i offset = _mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(low_)));
        const __m128i inRange = _mm_cmpeq_epi8(_mm_min_epu8(offset, _mm_set1_epi8(static_cast<char>(span_))), offset);
        const __m128i slash = _mm_cmpeq_epi8(v, _mm_set1_epi8('/'));
        return unsigned(_mm_movemask_epi8(_mm_or_si128(inRange, slash)));
    }

    // Bit i: a candidate at bytes + i, for 32 positions (33 bytes are read).
    unsigned Candidates(const char* bytes) const {
        const unsigned openings = unsigned(_mm_movemask_epi8(Openings(bytes))) |
                                  unsigned(_mm_movemask_epi8(Openings(bytes + 16))) << 16;
        if (openings == 0) return 0;
        return openings & (SecondBytes(bytes + 1) | SecondBytes(bytes + 17) << 16);
    }
#endif

    unsigned char low_;
    unsigned char span_;
};

class FieldScanner {
public:
    explicit FieldScanner(std::uint64_t packageStart) : filter_(SecondByteRange()) {
        for (std::size_t index = 0; index < kNeedleCount; ++index) {
            Needle& needle = needles_[index];
            needle.name = NameOf(index);
            needle.closing = index == kDataClose || index == kCheckClose || index >= kInnerClose;
            longestTag_ = std::max(longestTag_, needle.Size());
            // Every tag has a name, so a third byte.
            secondByteNeedles_[needle.ByteAt(1)] |= NeedleSet(1) << index;
            thirdByteNeedles_[needle.ByteAt(2)] |= NeedleSet(1) << index;
        }
        needles_[kDataOpen].activeFrom = needles_[kCheckOpen].activeFrom = packageStart;
    }

    std::size_t LongestTag() const { return longestTag_; }

    // Looks at every position in [viewOffset, candidatesEnd); `view` starts at
    // viewOffset and reaches a whole tag beyond candidatesEnd (or the package end).
    void Scan(ByteView view, std::uint64_t viewOffset, std::uint64_t candidatesEnd) {
        const char* const begin = view.data();
        const char* const viewEnd = begin + view.size();
        const char* const end = begin + (candidatesEnd - viewOffset);
        for (const char* at = begin;; ++at) {
            at = filter_.Next(at, end, viewEnd);  // one call: it is inlined once
            if (at == end) return;
            if (viewEnd - at < 3) continue;  // no tag is shorter
            NeedleSet maybe = secondByteNeedles_[static_cast<unsigned char>(at[1])] &
                              thirdByteNeedles_[static_cast<unsigned char>(at[2])];
            if (maybe == 0) continue;
            const std::uint64_t position = viewOffset + std::uint64_t(at - begin);
            // In needle order: a find may start or end the searches of later needles.
            for (; maybe != 0; maybe &= maybe - 1) {
                const std::size_t index = std::size_t(__builtin_ctzll(maybe));
                const Needle& needle = needles_[index];
                if (needle.Searching() && needle.activeFrom <= position &&
                    needle.MatchesAt(at, std::size_t(viewEnd - at)))
                    Found(index, position);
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
    static ByteView NameOf(std::size_t index) {
        if (index == kDataOpen || index == kDataClose) return tag_names::kInstallData;
        if (index == kCheckOpen || index == kCheckClose) return tag_names::kIntegrityCheck;
        const std::size_t field = index < kInnerClose ? index - kInnerOpen : index - kInnerClose;
        return FieldInfo(PackageField(field)).tagName;
    }

    // The range of the names' first bytes: an opening tag's second byte.
    static TagStartFilter SecondByteRange() {
        unsigned char low = 0xFF, high = 0;
        for (std::size_t index = 0; index < kNeedleCount; ++index) {
            const unsigned char first = static_cast<unsigned char>(NameOf(index)[0]);
            low = std::min(low, first);
            high = std::max(high, first);
        }
        return TagStartFilter(low, high);
    }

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
            if (!needle.Found() || needle.End() > dataEnd) needle.activeFrom = needle.foundAt = kNever;
        }
    }

    std::array<Needle, kNeedleCount> needles_;
    TagStartFilter filter_;
    std::size_t longestTag_ = 0;
    // The needles whose tag has the byte second (third).
    NeedleSet secondByteNeedles_[256] = {};
    NeedleSet thirdByteNeedles_[256] = {};
};

}  // namespace

PackageScan ScanInstallPackage(ByteSource& source, ByteRange package, std::size_t windowSize) {
    PackageScan scan;
    scan.package = package;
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
        for (std::uint64_t block = at; block < candidatesEnd; block += kScanBlockSize) {
            const std::uint64_t blockEnd = std::min<std::uint64_t>(candidatesEnd, block + kScanBlockSize);
            scanner.Scan(view.substr(std::size_t(block - at)), block, blockEnd);
            // The part of this block inside InstallData, as far as it is known:
            // a tag starting in the block has just been found.
            const std::uint64_t from = std::max(block, scanner.DataStart());
            const std::uint64_t to = std::min(blockEnd, scanner.DataEnd());
            if (from < to) digest.Update(view.substr(std::size_t(from - at), std::size_t(to - from)));
        }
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

bool ScannedCheckHolds(ByteSource& source, const PackageScan& scan, ByteView salt, std::size_t windowSize) {
    // One byte more than a check text: a longer stored text never matches.
    ByteRange prefix = scan.storedCheckText;
    prefix.length = std::min<std::uint64_t>(prefix.length, kIntegrityTextSize + 1);
    ByteBuffer stored;
    return scan.readable && CopyRange(source, prefix, stored, windowSize) &&
           IntegrityTextOfDigest(scan.installDataDigest, salt) == TextOf(stored);
}

bool PackageContents::CheckHolds(ByteView salt) const {
    return IntegrityTextOfDigest(installDataDigest, salt) == storedCheckText;
}

PackageContents ScanPackageContents(ByteView package) {
    MemoryByteSource source(package);
    const PackageScan scan = ScanInstallPackage(source, {0, package.size()});
    const auto view = [&](ByteRange range) { return package.substr(std::size_t(range.offset), std::size_t(range.length)); };
    PackageContents contents;
    contents.installData = view(scan.installData);
    contents.storedCheckText = TextOf(view(scan.storedCheckText));
    contents.installDataDigest = scan.installDataDigest;
    for (const PackageFieldInfo& info : kPackageFields) {
        const ByteView value = view(scan.Field(info.field));
        contents.fields[std::size_t(info.field)] = info.kind == FieldKind::Text ? TextOf(value) : value;
    }
    return contents;
}

}  // namespace sfx
