/*
 * Turns the package's bytes into the installer's state, or says why that cannot be done. The
 * install data is checked against the stored check text first, then the archive field must not be
 * empty, and only then are fields copied into the state. The message functions build the texts for
 * the two failures, and ReleaseInstallerState empties the record again.
 */
#include "installer/load_package.h"

#include "package/integrity.h"
#include "package/package_reader.h"

namespace sfx {
namespace {

// Defaults of the four page texts, code page 936.
constexpr ByteView kDefaultLicenceTitle = "\xD0\xED\xBF\xC9\xD0\xAD\xD2\xE9";  // 许可协议
// Written as byte escapes, so the text stays code page 936 whatever the encoding of the source
// file.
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

// An empty field counts as absent, so a package cannot ask for a blank title or text.
AnsiText TextOrDefault(ByteView value, ByteView fallback) {
    return AnsiText(value.empty() ? fallback : value);
}

}  // namespace

// The state is left untouched unless the result is Loaded.
PackageLoadResult LoadPackageInto(ByteView package, ByteView salt, InstallerState& state) {
    const ByteView storedCheckText = ReadStoredCheckText(package);
    const ByteView installData = ReadInstallData(package);
    // Checked before any inner field is read, so a mismatch is reported as Incomplete even if the
    // archive is empty too.
    if (!IntegrityTextMatches(installData, storedCheckText, salt)) return PackageLoadResult::Incomplete;
    const ByteView archive = ReadInnerField(installData, PackageField::ArchiveBytes);
    if (archive.empty()) return PackageLoadResult::Damaged;

    // For fields without a default: an empty one stays empty in the state.
    auto text = [&](PackageField field) { return AnsiText(ReadInnerField(installData, field)); };
    state.ArchiveBytes = archive;
    state.LicenceTitle = TextOrDefault(ReadInnerField(installData, PackageField::LicenceTitle), kDefaultLicenceTitle);
    state.LicenceText = TextOrDefault(ReadInnerField(installData, PackageField::LicenceText), kDefaultLicenceText);
    state.AgreementTitle =
        TextOrDefault(ReadInnerField(installData, PackageField::AgreementTitle), kDefaultAgreementTitle);
    state.AgreementText =
        TextOrDefault(ReadInnerField(installData, PackageField::AgreementText), kDefaultAgreementText);
    state.IconBytes = ReadInnerField(installData, PackageField::IconBytes);
    state.CoverBytes = ReadInnerField(installData, PackageField::CoverBytes);
    state.RunAfterInstall = text(PackageField::RunAfterInstall);
    state.ProcessesToEnd = text(PackageField::ProcessesToEnd);
    state.ShortcutSpec = text(PackageField::ShortcutSpec);
    state.SoftwareName = text(PackageField::SoftwareName);
    state.HelpPageAddress = text(PackageField::HelpPageAddress);
    return PackageLoadResult::Loaded;
}

// The executable's name, a blank line, then the reason, in code page 936 like the other texts.
AnsiText IncompletePackageMessage(ByteView executableName) {
    return AnsiText(executableName) + "\r\n\r\n" + AnsiText(kIncompleteText);
}

AnsiText DamagedPackageMessage(ByteView executableName) {
    return AnsiText(executableName) + "\r\n\r\n" + AnsiText(kDamagedText);
}

void ReleaseInstallerState(InstallerState& state) {
    // The id describes the process, not the package, and the reset below would set it to 0. All
    // other fields return to their defaults, so a second release changes nothing.
    const std::uint32_t ownProcessId = state.OwnProcessId;
    state = InstallerState{};
    state.OwnProcessId = ownProcessId;
}

}  // namespace sfx
