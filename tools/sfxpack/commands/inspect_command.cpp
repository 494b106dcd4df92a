#include "commands/inspect_command.h"

#include <algorithm>
#include <cstdio>
#include <iomanip>
#include <vector>

#include "checks/archive_check.h"
#include "checks/picture_check.h"
#include "commands/build_command.h"
#include "commands/shown_text.h"
#include "commands/uninstaller_image.h"
#include "package/installer_image.h"
#include "package/package_scan.h"
#include "plans/uninstall_record.h"
#include "plans/uninstall_settings.h"
#include "platform/platform.h"
#include "signing/authenticode.h"

namespace sfx::packer {
namespace {

void PrintText(std::ostream& out, std::string_view label, ByteView value) {
    // Decoded before the search for line ends, so the splitting below works on UTF-8. An empty
    // value prints the label and colon with no space after them.
    const std::string text = DecodeCodePage936(value);
    if (text.find_first_of("\r\n") == std::string::npos) {
        out << label << ':' << (text.empty() ? "" : " ") << ShownText(text) << '\n';
        return;
    }
    // One indented line per line of the text.
    out << label << ":\n";
    // "a\r\n\r\nb" prints "a", an empty line and "b": `start` goes 0, 3, 5 and then 7, past the
    // end. A line end that closes the text adds no empty line, because `start` then equals the
    // size.
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
        out << "  " << ShownText(std::string_view(text).substr(start, end - start)) << '\n';
        // CR LF counts as one line end, a lone CR or LF also as one. On the last line `end` is the
        // size, where the comparison finds nothing and the step of 1 ends the loop.
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
}

// What the window will show of the cover and the icon, indented under their fields.
void PrintPictureReport(std::ostream& out, PackageField field, ByteView value) {
    // Called for fields of other kinds as well, for which neither branch below applies and nothing
    // is printed.
    if (value.empty()) return;
    if (field == PackageField::CoverBytes) {
        const CoverReport cover = ReportCover(value);
        if (!cover.drawn) {
            out << "  the installer will show a plain canvas: " << cover.problem << '\n';
            return;
        }
        out << "  " << PictureFormatName(cover.format) << ", " << cover.width << "x" << cover.height << " pixels, "
            << CoverFillText(cover) << '\n';
    } else if (field == PackageField::IconBytes) {
        const IconReport icon = ReportIcon(value);
        for (std::size_t index = 0; index < icon.images.size(); ++index) {
            out << "  image " << index + 1 << ": " << IconImageText(icon.images[index]);
            // One image may serve as both icons, so the two are tested apart and the wording
            // covers the three cases.
            const bool large = index == icon.large, small = index == icon.small;
            if (large || small)
                out << " (the window's " << (large && small ? "large and small icons" : large ? "large icon" : "small icon")
                    << ')';
            out << '\n';
        }
        if (!icon.problem.empty()) out << "  the window will show the installer's own icon: " << icon.problem << '\n';
    }
}

// The uninstall settings as the package-file keys that ask for them, or,
// when the installer would refuse them, the field as it is and why (false;
// also when it could not make the entry, or carries no uninstaller).
bool PrintUninstallSettings(std::ostream& out, ByteView value, ByteView softwareName, ByteView uninstaller) {
    UninstallSettings settings;
    if (!ParseUninstallSettings(value, settings)) {
        PrintText(out, KeyOfField(PackageField::UninstallSettings), value);
        out << "  the installer would refuse the package: " << kMalformedSettings << '\n';
        return false;
    }
    out << "uninstall: true\n";
    if (!settings.version.empty()) PrintText(out, "version", settings.version);
    if (!settings.publisher.empty()) PrintText(out, "publisher", settings.publisher);
    if (uninstaller.empty()) {
        out << "  the installer would refuse the package: " << kUninstallWithoutUninstaller << '\n';
        return false;
    }
    if (!softwareName.empty()) return true;
    out << "  the installer cannot make the entry: " << kUninstallWithoutName << '\n';
    return false;
}

// The signature, indented under one line (itself after `indent`); what it
// says holds only for the file's bytes (the certificate chain is not checked).
void PrintSignature(std::ostream& out, const SignatureReport& signature, const std::string& indent = "") {
    out << indent;
    if (!signature.present) {
        out << "signature: none\n";
        return;
    }
    if (!signature.problem.empty()) {
        out << "signature: unreadable: " << signature.problem << '\n';
        return;
    }
    out << "signature: Authenticode, " << signature.digestAlgorithm << '\n';
    out << indent << "  signer: " << (signature.subject.empty() ? "(its certificate is not in the signature)" : signature.subject)
        << '\n';
    out << indent;
    if (signature.timeStamp.empty())
        out << "  time stamp: none\n";
    else
        out << "  time stamp: " << signature.timeStamp << " ("
            << (signature.timeStampKind == "rfc3161" ? "RFC 3161" : "counter-signature") << ")\n";
    out << indent;
    if (!signature.hashChecked)
        out << "  signed hash: not checked (sfxpack computes sha256 and sha1)\n";
    else if (signature.hashMatches)
        out << "  signed hash: matches the file (the certificate chain is not checked: this is no trust verdict)\n";
    else
        out << "  signed hash: does not match the file: it was changed after signing"
            << (signature.hashNote.empty() ? "" : " (" + signature.hashNote + ")") << '\n';
}

// The uninstaller the installer carries, in place of its byte count: its
// size, its package and its signature; false when the installer would write
// no usable one.
bool PrintUninstaller(std::ostream& out, ByteView escaped, ByteView salt) {
    const UninstallerReport report = ReportUninstaller(escaped, salt);
    const std::string problem = UninstallerProblem(report);
    if (!report.decodes) {
        out << KeyOfField(PackageField::UninstallerImage) << ": " << report.escapedSize << " bytes, escaped\n";
    } else {
        out << KeyOfField(PackageField::UninstallerImage) << ": " << report.image.size() << " bytes\n";
        out << "  package: "
            << (report.packageProblem.empty() ? "ok, the uninstaller's (its record in " +
                                                    std::string(kUninstallRecordFileName) + ")"
                                              : "unusable: " + report.packageProblem)
            << '\n';
        PrintSignature(out, report.signature, "  ");
    }
    if (!problem.empty()) out << "  the uninstaller is unusable: " << problem << '\n';
    return problem.empty();
}

// Lists the archive; false when the installer could not install it.
bool PrintArchive(std::ostream& out, ByteView archive) {
    std::vector<ZipEntry> entries;
    std::string problem;
    if (archive.empty()) {
        out << "archive: missing\n";
        return false;
    }
    if (!ListZipEntries(archive, entries, problem)) {
        out << "archive: unreadable: " << problem << '\n';
        return false;
    }
    out << "entries: " << entries.size() << '\n';
    for (const ZipEntry& entry : entries)
        out << std::setw(12) << entry.size << "  " << ShownText(DisplayName(entry)) << '\n';
    // Looked for after the listing, so an archive that can be listed but not installed still shows
    // its entries.
    problem = FindInstallProblem(archive, entries);
    if (!problem.empty()) out << "archive: the installer would fail: " << problem << '\n';
    return problem.empty();
}

}  // namespace

std::string ArchitectureOf(ByteView image) {
    const std::uint16_t machine = ReadPeLayout(image).machine;
    if (machine == kMachineI386) return "x86";
    if (machine == kMachineAmd64) return "x64";
    char text[32];
    // The machine is a 16-bit value, so four hex digits are enough: 0xaa64 gives "unknown (machine
    // 0xaa64)", 24 characters, which fits the buffer.
    std::snprintf(text, sizeof text, "unknown (machine 0x%04x)", unsigned(machine));
    return text;
}

// `image` and `package` point into `file`'s mapping, so the caller owns `file` and must keep it
// open while using them. On failure one line has gone to `err` and the views are not to be used.
bool OpenInstallerPackage(const std::string& path, MappedFile& file, ByteView& image, ByteView& package,
                          std::ostream& err) {
    std::string error;
    if (!file.Open(path, error)) {
        err << "sfxpack: " << error << '\n';
        return false;
    }
    image = file.Bytes();
    package = LocateInstallPackage(image);
    if (package.empty()) {
        err << "sfxpack: " << path << ": no installation package found (not an sfxkit installer, or cut short)\n";
        return false;
    }
    return true;
}

bool SignatureHolds(const SignatureReport& signature) {
    return !signature.present || (signature.problem.empty() && (!signature.hashChecked || signature.hashMatches));
}

InspectResult InspectInstaller(const std::string& path, ByteView salt, std::ostream& out, std::ostream& err) {
    MappedFile file;
    ByteView image, package;
    if (!OpenInstallerPackage(path, file, image, package, err)) return kInspectUnusable;
    const PackageContents contents = ScanPackageContents(package);
    // An uninstaller's package names its record file; of its fields only those it has are shown.
    const bool uninstaller = IsUninstallerPackage(contents);
    out << "package: " << package.size() << " bytes at offset " << (package.data() - image.data()) << '\n';
    out << "architecture: " << ArchitectureOf(image) << '\n';
    ByteView archive;
    bool settingsHold = true, uninstallerHolds = true;
    for (const PackageFieldInfo& info : kPackageFields) {
        const ByteView value = contents.Field(info.field);
        if (info.field == PackageField::ArchiveBytes) archive = value;
        if (!IsFieldWritten(info, value) || (uninstaller && value.empty())) continue;
        if (info.field == PackageField::UninstallSettings) {
            settingsHold = PrintUninstallSettings(out, value, contents.Field(PackageField::SoftwareName),
                                                  contents.Field(PackageField::UninstallerImage));
            continue;
        }
        if (info.field == PackageField::UninstallerImage) {
            uninstallerHolds = PrintUninstaller(out, value, salt);
            continue;
        }
        if (info.kind == FieldKind::Text)
            PrintText(out, KeyOfField(info.field), value);
        else
            out << KeyOfField(info.field) << ": " << value.size() << " bytes\n";
        PrintPictureReport(out, info.field, value);
    }
    const bool checkHolds = contents.CheckHolds(salt);
    bool usable = true;
    if (uninstaller) {
        const std::string problem = UninstallerPackageProblem(image, salt);
        usable = problem.empty();
        if (usable)
            out << "  an uninstaller: it removes what the record in "
                << ShownText(DecodeCodePage936(contents.Field(PackageField::UninstallRecordFile)))
                << " beside it lists\n";
        else if (checkHolds)
            out << "  not the uninstaller sfxpack writes: " << problem << '\n';
    }
    out << "check: " << (checkHolds ? "ok" : "mismatch") << '\n';
    const SignatureReport signature = ReadSignature(image);
    PrintSignature(out, signature);
    // An uninstaller carries no archive: it has nothing to install.
    if (!uninstaller) usable = PrintArchive(out, archive);
    return checkHolds && usable && settingsHold && uninstallerHolds && SignatureHolds(signature) ? kInspectOk
                                                                                                  : kInspectMismatch;
}

bool IsUninstallerPackage(const PackageContents& contents) {
    return !contents.Field(PackageField::UninstallRecordFile).empty();
}

}  // namespace sfx::packer
