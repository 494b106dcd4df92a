#include "stub/process/load_package.h"

#include "plans/install_plan.h"
#include "package/package_scan.h"
#include "utils/cp936.h"

namespace sfx {
namespace {

// Defaults of the four page texts, code page 936.
constexpr ByteView kDefaultLicenceTitle = "\xD0\xED\xBF\xC9\xD0\xAD\xD2\xE9";  // 许可协议
constexpr ByteView kDefaultLicenceText =
    "\xC8\xED\xBC\xFE\xCA\xB9\xD3\xC3\xD0\xED\xBF\xC9\xD0\xAD\xD2\xE9\xA3\xBA\xCE\xDE";  // 软件使用许可协议：无
constexpr ByteView kDefaultAgreementTitle = "\xB0\xB2\xD7\xB0";  // 安装
constexpr ByteView kDefaultAgreementText =
    "\xBB\xB6\xD3\xAD\xC8\xED\xBC\xFE\xB0\xB2\xD7\xB0\xCA\xB9\xD3\xC3\xB1\xBE\xC8\xED\xBC\xFE";  // 欢迎软件安装使用本软件

// 安装程序不完整！无法安装，请重新下载！
constexpr ByteView kIncompleteText =
    "\xB0\xB2\xD7\xB0\xB3\xCC\xD0\xF2\xB2\xBB\xCD\xEA\xD5\xFB\xA3\xA1\xCE\xDE\xB7\xA8\xB0\xB2\xD7\xB0"
    "\xA3\xAC\xC7\xEB\xD6\xD8\xD0\xC2\xCF\xC2\xD4\xD8\xA3\xA1";
// 安装程序已经损坏！无法安装，请重新下载！
constexpr ByteView kDamagedText =
    "\xB0\xB2\xD7\xB0\xB3\xCC\xD0\xF2\xD2\xD1\xBE\xAD\xCB\xF0\xBB\xB5\xA3\xA1\xCE\xDE\xB7\xA8\xB0\xB2"
    "\xD7\xB0\xA3\xAC\xC7\xEB\xD6\xD8\xD0\xC2\xCF\xC2\xD4\xD8\xA3\xA1";

AnsiText TextOrDefault(AnsiText value, ByteView fallback) {
    return value.empty() ? AnsiText(fallback) : value;
}

// Every '<' of the range followed by a NUL (see tag_escape.h), judged view
// by view without a copy.
bool IsTagEscaped(ByteSource& source, ByteRange range, std::size_t windowSize) {
    bool afterOpening = false;
    return ForEachView(source, range, windowSize,
                       [&](ByteView view) {
                           for (char c : view) {
                               if (afterOpening && c != '\0') return false;
                               afterOpening = !afterOpening && c == '<';
                           }
                           return true;
                       }) &&
           !afterOpening;
}

}  // namespace

PackageLoadResult LoadPackageInto(ByteSource& source, ByteRange package, ByteView salt, InstallerState& state,
                                  std::size_t windowSize) {
    return LoadPackageFromScan(source, ScanInstallPackage(source, package, windowSize), salt, state, windowSize);
}

PackageLoadResult LoadPackageFromScan(ByteSource& source, const PackageScan& scan, ByteView salt,
                                      InstallerState& state, std::size_t windowSize) {
    if (!ScannedCheckHolds(source, scan, salt, windowSize)) return PackageLoadResult::Incomplete;
    const ByteRange archive = scan.Field(PackageField::ArchiveBytes);
    if (archive.Empty()) return PackageLoadResult::Damaged;

    // Everything but the archive is small and copied out once; a value too
    // large to copy is damage, not a reason to run out of memory.
    std::array<ByteBuffer, kPackageFields.size()> values;
    for (const PackageFieldInfo& info : kPackageFields) {
        if (info.field == PackageField::ArchiveBytes || info.field == PackageField::UninstallRecord ||
            info.field == PackageField::UninstallerImage)
            continue;
        if (scan.Field(info.field).length > kLargestCopiedField) return PackageLoadResult::Damaged;
        ByteBuffer& value = values[std::size_t(info.field)];
        if (!CopyRange(source, scan.Field(info.field), value, windowSize)) return PackageLoadResult::Incomplete;
        if (info.kind != FieldKind::Text) continue;
        value.resize(TextOf(value).size());
        // Texts become window texts, file names and command lines: bytes
        // that are not code page 936 (an escape among them) are damage.
        if (!IsWellFormedCp936(value)) return PackageLoadResult::Damaged;
    }
    // The name and the shortcut become file names: one that Windows would
    // change, or that reaches out of its folder, is damage too.
    if (!IsUsableSoftwareName(values[std::size_t(PackageField::SoftwareName)]) ||
        !IsConfinedShortcutSpec(values[std::size_t(PackageField::ShortcutSpec)]))
        return PackageLoadResult::Damaged;
    UninstallSettings uninstall;
    if (!ParseUninstallSettings(values[std::size_t(PackageField::UninstallSettings)], uninstall))
        return PackageLoadResult::Damaged;
    // The uninstaller stays in the file too; it is copied only when written,
    // and must then be taken back whole.
    const ByteRange uninstaller = scan.Field(PackageField::UninstallerImage);
    if ((uninstall.requested && uninstaller.Empty()) || uninstaller.length > kLargestCopiedField ||
        !IsTagEscaped(source, uninstaller, windowSize))
        return PackageLoadResult::Damaged;
    auto take = [&](PackageField field) { return std::move(values[std::size_t(field)]); };
    state.ArchiveBytes = archive;
    state.LicenceTitle = TextOrDefault(take(PackageField::LicenceTitle), kDefaultLicenceTitle);
    state.LicenceText = TextOrDefault(take(PackageField::LicenceText), kDefaultLicenceText);
    state.AgreementTitle = TextOrDefault(take(PackageField::AgreementTitle), kDefaultAgreementTitle);
    state.AgreementText = TextOrDefault(take(PackageField::AgreementText), kDefaultAgreementText);
    state.IconBytes = take(PackageField::IconBytes);
    state.CoverBytes = take(PackageField::CoverBytes);
    state.RunAfterInstall = take(PackageField::RunAfterInstall);
    state.ProcessesToEnd = take(PackageField::ProcessesToEnd);
    state.ShortcutSpec = take(PackageField::ShortcutSpec);
    state.SoftwareName = take(PackageField::SoftwareName);
    state.HelpPageAddress = take(PackageField::HelpPageAddress);
    state.UninstallSettingsText = take(PackageField::UninstallSettings);
    state.Uninstall = std::move(uninstall);
    state.UninstallerImage = uninstaller;
    return PackageLoadResult::Loaded;
}

PackageLoadResult LoadPackageInto(ByteView package, ByteView salt, InstallerState& state) {
    MemoryByteSource source(package);
    return LoadPackageInto(source, {0, package.size()}, salt, state);
}

AnsiText IncompletePackageMessage(ByteView executableName) {
    return AnsiText(executableName) + "\r\n\r\n" + AnsiText(kIncompleteText);
}

AnsiText DamagedPackageMessage(ByteView executableName) {
    return AnsiText(executableName) + "\r\n\r\n" + AnsiText(kDamagedText);
}

void ReleaseInstallerState(InstallerState& state) {
    const std::uint32_t ownProcessId = state.OwnProcessId;
    state = InstallerState{};
    state.OwnProcessId = ownProcessId;
}

}  // namespace sfx
