/*
 * Builds an installer executable from a stub, a set of field values and an archive, and stops at
 * the first failure with a message. BuildInstaller fills one PackageValues: LoadValue turns each
 * option's argument into bytes, and LoadArchive packs a folder or takes a ZIP, rewriting it where
 * the installer could not use it as it is. Values that contain package tags are refused before the
 * package is built, and CheckPackage then reads the finished package back. The package is joined
 * to the stub only after that, and the output file is written last, so an earlier failure leaves
 * it untouched.
 */
#include "build_command.h"

#include "archive_check.h"
#include "folder_archive.h"
#include "package/installer_image.h"
#include "package/integrity.h"
#include "package/package_reader.h"
#include "package/package_writer.h"
#include "platform.h"
#include "text_input.h"
#include "zip_normaliser.h"

namespace sfx::packer {
namespace {

// The archive comes first because it has two possible options, and an empty zipPath means the
// folder was used. A field that no option sets falls back on its label, so a message can still
// name it.
std::string OptionOf(PackageField field, const BuildRequest& request) {
    if (field == PackageField::ArchiveBytes) return request.zipPath.empty() ? "--files" : "--zip";
    for (const FieldOption& option : kFieldOptions)
        if (option.field == field) return std::string(option.name);
    return FieldInfo(field).label;
}

// Text arguments and text files both end up as code page 936, while a bytes file goes into the
// package unchanged. On failure `error` starts with the option's name.
bool LoadValue(const FieldOption& option, const std::string& argument, ByteBuffer& value, std::string& error) {
    const std::string prefix = std::string(option.name) + ": ";
    if (option.source == ValueSource::Text) {
        TextProblem problem;
        if (ConvertToCodePage936(argument, value, problem)) return true;
        error = prefix + problem.reason;
        return false;
    }
    ByteBuffer contents;
    if (!ReadWholeFile(argument, contents, error)) {
        error = prefix + error;
        return false;
    }
    if (option.source == ValueSource::BytesFile) {
        value = std::move(contents);
        return true;
    }
    // The problem's offset counts bytes in this prepared text, not in the raw file, so the line
    // number below has to be worked out from `text` as well.
    const std::string text = PrepareTextFile(contents);
    TextProblem problem;
    if (ConvertToCodePage936(text, value, problem)) return true;
    error = prefix + argument + ", line " + std::to_string(LineOfOffset(text, problem.offset)) + ": " + problem.reason;
    return false;
}

// The --zip archive as the installer will get it: as it is when it can take
// it so (or when --strict-zip asks), else rewritten.
bool PrepareZipArchive(const BuildRequest& request, ByteBuffer& archive, BuildSummary& summary,
                       std::string& problem) {
    ZipListing listing;
    if (!ListZipEntries(archive, listing, problem)) return false;
    const std::string prefix = "--zip: " + request.zipPath + ": ";
    // This changes how the listing reads the names, not the archive's bytes. It has to come before
    // the warning below, which skips names already taken as UTF-8.
    if (!request.strictZip) ReadUnmarkedNamesAsUtf8(listing);
    if (const AnsiText name = FindUtf8LookingName(listing.entries); !name.empty())
        summary.warnings.push_back(prefix + "entry names look like UTF-8 (e.g. '" + name +
                                   "') without saying so; the installer reads them as code page 936 and would "
                                   "show them garbled");
    // The archive stays as it is on this path, so FindInstallProblem has the last word, including
    // its rules on folder order.
    if (request.strictZip || !NeedsNormalising(archive, listing)) {
        problem = FindInstallProblem(archive, listing.entries);
        summary.entryCount = listing.entries.size();
        return problem.empty();
    }
    // Tested before rewriting, because these faults lie in the entries themselves. The assignment
    // leaves `problem` empty when there are none.
    if (!(problem = FindUnfixableProblem(listing.entries)).empty()) return false;
    ByteBuffer rewritten;
    NormaliseReport report;
    if (!NormaliseZip(archive, listing, rewritten, report, problem)) return false;
    // The caller's archive is replaced only once the rewrite has succeeded. From here on `listing`
    // describes the old bytes, so LoadArchive lists the archive again to count its entries.
    archive = std::move(rewritten);
    summary.notes.push_back(prefix + report.Describe());
    return true;
}

bool LoadArchive(const BuildRequest& request, ByteBuffer& archive, BuildSummary& summary, std::string& error) {
    const bool fromFolder = request.zipPath.empty();
    const std::string prefix = fromFolder ? "--files: " : "--zip: " + request.zipPath + ": ";
    if (fromFolder) {
        if (!MakeFolderArchive(request.filesFolder, request.fixedTime, archive, summary.entryCount, error)) {
            error = "--files: " + error;
            return false;
        }
    } else if (!ReadWholeFile(request.zipPath, archive, error)) {
        error = "--zip: " + error;
        return false;
    } else if (!PrepareZipArchive(request, archive, summary, error)) {
        error = prefix + error;
        return false;
    }
    // A made or rewritten archive passes too; checking it anyway guards this program.
    std::vector<ZipEntry> entries;
    std::string problem;
    // Whichever half fails, `problem` holds the reason: the listing's own, or else the one
    // assigned from FindInstallProblem, which runs only after a good listing.
    if (!ListZipEntries(archive, entries, problem) || !(problem = FindInstallProblem(archive, entries)).empty()) {
        error = prefix + problem;
        return false;
    }
    summary.entryCount = entries.size();
    return true;
}

// A tag of the package layout whose bytes occur in `value`, or nothing.
std::optional<std::string> FindTagBytes(ByteView value) {
    // Each tag is searched for in its opening and closing form, since either one inside a value
    // could be mistaken for the package's own structure.
    std::vector<std::string> tags;
    for (const ByteView name : {tag_names::kInstallData, tag_names::kIntegrityCheck}) {
        tags.push_back(OpeningTag(name));
        tags.push_back(ClosingTag(name));
    }
    for (const PackageFieldInfo& info : kPackageFields) {
        tags.push_back(OpeningTag(info.tagName));
        tags.push_back(ClosingTag(info.tagName));
    }
    // One pass over the value, however large: every tag starts with '<'.
    for (std::size_t at = FindBytes(value, "<"); at != ByteView::npos; at = FindBytes(value, "<", at + 1))
        for (const std::string& tag : tags)
            if (value.compare(at, tag.size(), tag) == 0) return tag;
    return std::nullopt;
}

// Checks from the narrowest to the widest: single values, then the whole install data against a
// fresh build of it, then the check text. The salt must be the one the package was built with.
bool CheckPackage(ByteView package, const PackageValues& values, const BuildRequest& request, std::string& error) {
    if (std::optional<PackageField> field = FindFieldThatDoesNotReadBack(package, values)) {
        error = OptionOf(*field, request) +
                ": the value would not read back from the package (it holds a NUL byte or a package tag's bytes)";
        return false;
    }
    const ByteView installData = ReadInstallData(package);
    if (installData != BuildInstallData(values)) {
        error = "the package does not read back as it was written";
        return false;
    }
    if (!IntegrityTextMatches(installData, ReadStoredCheckText(package), request.salt)) {
        error = "the package's check text does not verify";
        return false;
    }
    return true;
}

}  // namespace

bool BuildInstaller(const BuildRequest& request, BuildSummary& summary, std::string& error) {
    ByteBuffer stub;
    if (!ReadWholeFile(request.stub, stub, error)) {
        error = "--stub: " + error;
        return false;
    }
    PackageValues values;
    for (const auto& [option, argument] : request.fields)
        if (!LoadValue(*option, argument, values[option->field], error)) return false;
    if (!LoadArchive(request, values[PackageField::ArchiveBytes], summary, error)) return false;
    // Done before the package is built, so that the message can name both the option and the tag.
    // CheckPackage would notice less precisely.
    for (const PackageFieldInfo& info : kPackageFields) {
        if (std::optional<std::string> tag = FindTagBytes(values[info.field])) {
            error = OptionOf(info.field, request) + ": the value contains the bytes of a package tag (" +
                    DecodeCodePage936(*tag) + "), so the installer would not read it back";
            return false;
        }
    }
    ByteBuffer package = BuildInstallPackage(values, request.salt);
    if (!CheckPackage(package, values, request, error)) return false;
    // Must follow CheckPackage, which compares the package with these values. Dropping them here
    // avoids holding another copy of the archive while the installer image is assembled.
    values = PackageValues();  // the package holds it all now

    std::string installer;
    if (!AssembleInstallerImage(stub, package, installer, error)) {
        error = "--stub: " + error;
        return false;
    }
    // Both sizes are taken while the buffers are still full, as the package is released on the
    // next step but one.
    summary.packageSize = package.size();
    summary.installerSize = installer.size();
    package = ByteBuffer();
    return WriteExecutableFile(request.output, installer, error);
}

}  // namespace sfx::packer
