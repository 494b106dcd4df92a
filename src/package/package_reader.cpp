/*
 * Finds fields by searching for their tag bytes and returns views into the caller's buffer, so
 * that buffer must outlive every result.
 */
#include "package/package_reader.h"

namespace sfx {

const PackageFieldInfo& FieldInfo(PackageField field) {
    for (const PackageFieldInfo& info : kPackageFields)
        if (info.field == field) return info;
    return kPackageFields.back();  // unreachable: every enumerator is listed
}

ByteView ReadPackageField(ByteView scope, ByteView openingTag, ByteView closingTag) {
    const std::size_t opening = FindBytes(scope, openingTag);
    if (opening == ByteView::npos) return {};
    const std::size_t valueStart = opening + openingTag.size();
    // Searching from valueStart skips a closing tag that precedes the opening one. In "<a>xy</a>"
    // the value starts at 3 and closes at 5, giving two bytes.
    const std::size_t closing = FindBytes(scope, closingTag, valueStart);
    if (closing == ByteView::npos) return {};
    return scope.substr(valueStart, closing - valueStart);
}

static ByteView ReadNamedField(ByteView scope, ByteView name) {
    // The temporary tag strings may die after this call because the result points into scope, not
    // into them.
    return ReadPackageField(scope, OpeningTag(name), ClosingTag(name));
}

ByteView ReadInstallData(ByteView package) { return ReadNamedField(package, tag_names::kInstallData); }

ByteView ReadStoredCheckText(ByteView package) {
    return TextOf(ReadNamedField(package, tag_names::kIntegrityCheck));
}

ByteView ReadInnerField(ByteView installData, PackageField field) {
    const PackageFieldInfo& info = FieldInfo(field);
    const ByteView value = ReadNamedField(installData, info.tagName);
    return info.kind == FieldKind::Text ? TextOf(value) : value;
}

}  // namespace sfx
