// Any bytes as an entry's stored name (the first byte says whether it is
// marked UTF-8): a name the checks let through must, once decoded the way the
// Windows calls get it, stay a plain path under the target. The decoded text
// is judged here on its own, in UTF-16, so a byte the checks read one way and
// the conversion another is found.
#include <iconv.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "archive/entry_name_check.h"
#include "archive/entry_name_decoding.h"
#include "utils/cp936.h"
#include "utils/wide_text.h"

namespace {

using sfx::ByteView;

constexpr char16_t kUserDefinedStandIn = u'\xE000';  // Windows maps code page 936's user-defined areas there

// One double-byte character as UTF-16; glibc knows no user-defined areas.
char16_t DecodePair(ByteView pair) {
    static const iconv_t converter = iconv_open("UTF-16LE", "CP936");
    char in[2] = {pair[0], pair[1]};
    char out[4] = {};
    char* inPointer = in;
    char* outPointer = out;
    std::size_t inLeft = 2, outLeft = sizeof out;
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    if (iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft) == std::size_t(-1) || outLeft != 2)
        return kUserDefinedStandIn;
    return char16_t(static_cast<unsigned char>(out[0]) | static_cast<unsigned char>(out[1]) << 8);
}

std::u16string Decode(ByteView text, bool& escapes) {
    std::u16string wide;
    sfx::WalkEscapedText(
        text,
        [&](ByteView run) {
            for (std::size_t i = 0; i < run.size();) {
                if (sfx::IsLeadByte(run[i])) {
                    if (i + 1 >= run.size()) std::abort();  // a well-formed name holds no lone lead byte
                    wide += DecodePair(run.substr(i, 2));
                    i += 2;
                } else {
                    wide += run[i] == '\x80' ? u'\x20AC' : char16_t(static_cast<unsigned char>(run[i]));
                    ++i;
                }
            }
        },
        [&](char16_t unit) {
            escapes = true;
            wide += unit;
        });
    return wide;
}

char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c; }

bool IsDevice(std::u16string component) {
    component = component.substr(0, component.find(u'.'));
    while (!component.empty() && component.back() == u' ') component.pop_back();
    for (char16_t& c : component) c = Upper(c);
    for (const char16_t* device : {u"CON", u"PRN", u"AUX", u"NUL", u"CONIN$", u"CONOUT$"})
        if (component == device) return true;
    return component.size() == 4 && (component.substr(0, 3) == u"COM" || component.substr(0, 3) == u"LPT") &&
           component[3] >= u'1' && component[3] <= u'9';
}

// What Windows would do with the component besides naming a file under the target.
bool IsUnsafe(const std::u16string& component) {
    if (component.find_first_of(u":\0", 0, 2) != std::u16string::npos) return true;
    if (!component.empty() && component.find_first_not_of(u". ") == std::u16string::npos && component != u".")
        return true;
    return IsDevice(component);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint32_t flags = (data[0] & 1) ? sfx::kUtf8NameFlag : 0;
    const ByteView stored(reinterpret_cast<const char*>(data + 1), size - 1);
    sfx::AnsiText name, path;
    if (!sfx::DecodeEntryName(stored, flags, ByteView(), name)) return 0;
    if (!sfx::IsWellFormedCp936(name)) std::abort();
    if (sfx::JudgeEntryName(name, path) != sfx::EntryNameVerdict::Path) return 0;
    bool escapes = false;
    const std::u16string wide = Decode(path, escapes);
    if (escapes) std::abort();  // only the installer's own texts carry escapes
    // Windows separates at '\' and '/' alike.
    for (std::size_t start = 0; start <= wide.size();) {
        std::size_t end = wide.find_first_of(u"\\/", start);
        if (end == std::u16string::npos) end = wide.size();
        if (IsUnsafe(wide.substr(start, end - start))) std::abort();
        start = end + 1;
    }
    return 0;
}
