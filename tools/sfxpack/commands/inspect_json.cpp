#include "commands/inspect_json.h"

#include <cstdio>
#include <vector>

#include <toml++/toml.h>

#include "checks/archive_check.h"
#include "checks/picture_check.h"
#include "commands/build_command.h"
#include "commands/inspect_command.h"
#include "commands/uninstaller_image.h"
#include "signing/sha.h"
#include "package/installer_image.h"
#include "package/package_scan.h"
#include "plans/uninstall_settings.h"
#include "platform/platform.h"
#include "signing/authenticode.h"

namespace sfx::packer {
namespace {

// The entry's MS-DOS time as written, without a zone: "2023-11-14T22:13:20".
std::string DosTimeText(std::uint32_t dosDateTime) {
    // The high half is the date (7 bits of years since 1980, 4 of month, 5 of day), the low half
    // the time (5 bits of hours, 6 of minutes, 5 of two-second steps). 0x576EB1AA splits into
    // 0x576E, 43/11/14, and 0xB1AA, 22/13/10, which gives 2023-11-14T22:13:20. Fields out of
    // range, such as month 0, are printed as they stand.
    const unsigned date = dosDateTime >> 16, time = dosDateTime & 0xFFFF;
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u", 1980 + (date >> 9), (date >> 5) & 15, date & 31,
                  time >> 11, (time >> 5) & 63, (time & 31) * 2);
    return text;
}

toml::table ArchiveObject(ByteView archive) {
    toml::table object;
    std::vector<ZipEntry> entries;
    std::string problem;
    // The first of three tests to fail names the problem: no archive, a directory that cannot be
    // read, then entries the installer could not install. In the last case the entries are still
    // listed beside the problem.
    if (archive.empty()) {
        problem = "missing";
    } else if (!ListZipEntries(archive, entries, problem)) {
        problem = "unreadable: " + problem;
    } else {
        problem = FindInstallProblem(archive, entries);
    }
    toml::array list;
    for (const ZipEntry& entry : entries)
        list.push_back(toml::table{
            {"name", DecodeCodePage936(entry.name)},
            {"size", std::int64_t(entry.size)},
            {"compressed_size", std::int64_t(entry.compressedSize)},
            {"method", std::int64_t(entry.method)},
            {"crc32", std::int64_t(entry.crc)},
            {"time", DosTimeText(entry.dosDateTime)},
            {"folder", IsFolderEntry(entry.externalAttributes)},
        });
    // An empty problem text is what counts as installable, so this has to follow all the tests.
    // InspectInstallerAsJson reads the key back for its result.
    object.insert("installable", problem.empty());
    if (!problem.empty()) object.insert("problem", problem);
    object.insert("entries", std::move(list));
    return object;
}

// The cover's or the icon's report beside its size and digest.
void AddPictureReport(toml::table& object, PackageField field, ByteView value) {
    // An empty picture keeps just the size and digest its caller has put in.
    if (value.empty()) return;
    if (field == PackageField::CoverBytes) {
        const CoverReport cover = ReportCover(value);
        object.insert("format", PictureFormatName(cover.format));
        object.insert("drawn", cover.drawn);
        // A cover that is not drawn has a reason in place of its measures, so readers must look at
        // "drawn" before they expect a width.
        if (!cover.drawn) {
            object.insert("problem", cover.problem);
            return;
        }
        object.insert("width", std::int64_t(cover.width));
        object.insert("height", std::int64_t(cover.height));
        object.insert("fill", CoverFillText(cover));
    } else if (field == PackageField::IconBytes) {
        const IconReport icon = ReportIcon(value);
        toml::array images;
        for (const IconImageReport& image : icon.images) {
            // An unusable image still takes its place in the array, or the image numbers given
            // below would point at the wrong one: number 2 is the second element, whatever the
            // first is.
            toml::table entry{{"usable", image.usable}};
            if (image.usable) {
                entry.insert("width", std::int64_t(image.width));
                entry.insert("height", std::int64_t(image.height));
                entry.insert("bits", std::int64_t(image.bitCount));
                entry.insert("png", image.png);
            }
            images.push_back(std::move(entry));
        }
        object.insert("images", std::move(images));
        // Numbered from 1, as the text report numbers them.
        if (icon.large) object.insert("large_icon_image", std::int64_t(*icon.large + 1));
        if (icon.small) object.insert("small_icon_image", std::int64_t(*icon.small + 1));
        if (!icon.problem.empty()) object.insert("problem", icon.problem);
    }
}

// What the installer will make of the uninstall settings; the field as it
// is when it would refuse them, and why it can make no entry.
toml::table UninstallObject(ByteView value, ByteView softwareName, ByteView uninstaller) {
    UninstallSettings settings;
    if (!ParseUninstallSettings(value, settings))
        return toml::table{{"entry", false}, {"problem", kMalformedSettings}, {"text", DecodeCodePage936(value)}};
    const bool unwritable = settings.requested && uninstaller.empty();
    const bool nameless = settings.requested && softwareName.empty();
    toml::table object{{"entry", settings.requested && !nameless && !unwritable}};
    if (unwritable)
        object.insert("problem", kUninstallWithoutUninstaller);
    else if (nameless)
        object.insert("problem", kUninstallWithoutName);
    if (!settings.version.empty()) object.insert("version", DecodeCodePage936(settings.version));
    if (!settings.publisher.empty()) object.insert("publisher", DecodeCodePage936(settings.publisher));
    return object;
}

// The settings among the fields as the package-file keys that ask for them
// (uninstall, version, publisher); nothing when the installer would refuse them.
void AddUninstallKeys(toml::table& fields, ByteView value) {
    UninstallSettings settings;
    // Silent on malformed settings, because UninstallObject reports them under "uninstall".
    if (!ParseUninstallSettings(value, settings) || !settings.requested) return;
    fields.insert("uninstall", true);
    if (!settings.version.empty()) fields.insert("version", DecodeCodePage936(settings.version));
    if (!settings.publisher.empty()) fields.insert("publisher", DecodeCodePage936(settings.publisher));
}

// The signature as inspect reports it; "hash" is "matches", "mismatch" or
// "not checked", and "chain_verified" is always false: sfxpack judges no trust.
toml::table SignatureObject(const SignatureReport& signature) {
    toml::table object{{"present", signature.present}};
    if (!signature.present) return object;
    if (!signature.problem.empty()) {
        object.insert("problem", signature.problem);
        return object;
    }
    object.insert("digest_algorithm", signature.digestAlgorithm);
    if (!signature.subject.empty()) object.insert("signer", signature.subject);
    if (!signature.timeStamp.empty()) {
        object.insert("time_stamp", signature.timeStamp);
        object.insert("time_stamp_kind", signature.timeStampKind);
    }
    object.insert("signed_digest", LowerHex(signature.signedDigest));
    if (signature.hashChecked) object.insert("file_digest", LowerHex(signature.fileDigest));
    object.insert("hash", !signature.hashChecked ? "not checked" : signature.hashMatches ? "matches" : "mismatch");
    if (!signature.hashNote.empty()) object.insert("hash_note", signature.hashNote);
    object.insert("chain_verified", false);
    return object;
}

// The uninstaller the installer carries, in place of the escaped bytes' size
// and digest: the decoded file's (what the installer writes as
// uninstall.exe), its package and its signature.
toml::table UninstallerObject(ByteView escaped, ByteView salt, bool& holds) {
    const UninstallerReport report = ReportUninstaller(escaped, salt);
    const std::string problem = UninstallerProblem(report);
    holds = problem.empty();
    toml::table object{{"decodes", report.decodes}};
    if (report.decodes) {
        object.insert("size", std::int64_t(report.image.size()));
        object.insert("sha256", Sha256Hex(report.image));
        object.insert("package", report.packageProblem.empty() ? std::string("ok") : report.packageProblem);
        object.insert("signed", report.signature.present);
        object.insert("signature", SignatureObject(report.signature));
    } else {
        object.insert("escaped_size", std::int64_t(report.escapedSize));
    }
    object.insert("usable", holds);
    if (!holds) object.insert("problem", problem);
    return object;
}

}  // namespace

InspectResult InspectInstallerAsJson(const std::string& path, ByteView salt, std::ostream& out, std::ostream& err) {
    MappedFile file;
    ByteView image, package;
    if (!OpenInstallerPackage(path, file, image, package, err)) return kInspectUnusable;
    const PackageContents contents = ScanPackageContents(package);
    const bool uninstaller = IsUninstallerPackage(contents);
    toml::table fields;
    ByteView archive, settings;
    bool uninstallerHolds = true;
    for (const PackageFieldInfo& info : kPackageFields) {
        const ByteView value = contents.Field(info.field);
        if (info.field == PackageField::ArchiveBytes) archive = value;
        if (!IsFieldWritten(info, value) || (uninstaller && value.empty())) continue;
        if (info.field == PackageField::UninstallSettings) {
            settings = value;
            AddUninstallKeys(fields, value);
            continue;
        }
        if (info.field == PackageField::UninstallerImage)
            fields.insert(KeyOfField(info.field), UninstallerObject(value, salt, uninstallerHolds));
        else if (info.kind == FieldKind::Text)
            fields.insert(KeyOfField(info.field), DecodeCodePage936(value));
        else {
            toml::table object{{"size", std::int64_t(value.size())}, {"sha256", Sha256Hex(value)}};
            AddPictureReport(object, info.field, value);
            fields.insert(KeyOfField(info.field), std::move(object));
        }
    }
    const bool checkHolds = contents.CheckHolds(salt);
    const SignatureReport signature = ReadSignature(image);
    toml::table root{
        {"package", toml::table{{"offset", std::int64_t(package.data() - image.data())},
                                {"size", std::int64_t(package.size())}}},
        {"kind", uninstaller ? "uninstaller" : "installer"},
        {"architecture", ArchitectureOf(image)},
        {"signed", signature.present},
        {"signature", SignatureObject(signature)},
        {"check", checkHolds ? "ok" : "mismatch"},
    };
    bool usable = true, settingsHold = true;
    if (uninstaller) {
        // No archive and no entry: it removes what its record file lists.
        const std::string problem = UninstallerPackageProblem(image, salt);
        usable = problem.empty();
        if (!usable) root.insert("problem", problem);
        root.insert("fields", std::move(fields));
    } else {
        toml::table archiveObject = ArchiveObject(archive);
        usable = archiveObject["installable"].value_or(false);
        toml::table uninstallObject = UninstallObject(settings, contents.Field(PackageField::SoftwareName),
                                                         contents.Field(PackageField::UninstallerImage));
        settingsHold = !uninstallObject.contains("problem");
        root.insert("fields", std::move(fields));
        root.insert("archive", std::move(archiveObject));
        root.insert("uninstall", std::move(uninstallObject));
    }
    out << toml::json_formatter{root} << '\n';
    return checkHolds && usable && settingsHold && uninstallerHolds && SignatureHolds(signature) ? kInspectOk
                                                                                                  : kInspectMismatch;
}

}  // namespace sfx::packer
