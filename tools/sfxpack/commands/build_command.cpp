#include "commands/build_command.h"

#include <functional>
#include <map>
#include <memory>
#include <tuple>

#include "checks/archive_check.h"
#include "checks/package_value_check.h"
#include "checks/picture_check.h"
#include "checks/text_encoding.h"
#include "checks/text_input.h"
#include "commands/installer_file.h"
#include "commands/installer_resources.h"
#include "commands/signed_output.h"
#include "commands/uninstaller_image.h"
#include "package/installer_image.h"
#include "package/integrity.h"
#include "package/package_scan.h"
#include "package/package_writer.h"
#include "package/tag_escape.h"
#include "pe/pe_image.h"
#include "plans/uninstall_record.h"
#include "plans/uninstall_settings.h"
#include "platform/platform.h"
#include "utils/cp936.h"
#include "zip/file_output.h"
#include "zip/folder_archive.h"
#include "zip/zip64_end_records.h"
#include "zip/zip_normaliser.h"

namespace sfx::packer {
namespace {

std::string OptionOf(PackageField field, const BuildRequest& request) {
    if (field == PackageField::ArchiveBytes)
        return NameOfOption(request, request.zipPath.empty() ? "--files" : "--zip");
    if (field == PackageField::UninstallSettings || field == PackageField::UninstallerImage)
        return NameOfOption(request, "--uninstall");
    for (const FieldOption& option : kFieldOptions)
        if (option.field == field) return NameOfOption(request, option.name);
    return FieldInfo(field).label;
}

// False, with the lines as one error.
bool JoinLines(const std::vector<std::string>& lines, std::string& error) {
    error.clear();
    for (const std::string& line : lines) error += (error.empty() ? "" : "\n") + line;
    return false;
}

// Each line of `lines` (one problem each) after `prefix`.
std::string PrefixLines(const std::string& prefix, const std::string& lines) {
    std::string prefixed;
    for (std::size_t start = 0; start <= lines.size();) {
        const std::size_t end = std::min(lines.find('\n', start), lines.size());
        prefixed += (prefixed.empty() ? "" : "\n") + prefix + lines.substr(start, end - start);
        start = end + 1;
    }
    return prefixed;
}

// The largest file a field's value can come from: a text file's UTF-8 may
// be longer than its code page 936 form by half at most (three bytes for
// two), its UTF-16 twice as long (two bytes for one), and a BOM.
std::uint64_t LargestSourceFile(const FieldOption& option, TextEncoding encoding) {
    if (option.source == ValueSource::BytesFile) return kLargestCopiedField;
    return encoding == TextEncoding::Utf16 ? kLargestCopiedField * 2 + 2 : kLargestCopiedField / 2 * 3 + 3;
}

std::string TooLargeValue(const std::string& label, const std::string& size) {
    return label + ": the value is " + size + " bytes; the installer takes at most " +
           std::to_string(kLargestCopiedField) + " (" + std::to_string(kLargestCopiedField >> 20) + " MiB)";
}

// A TEXT argument as code page 936; the error names where it cannot be.
bool ConvertText(const std::string& label, const std::string& argument, AnsiText& value, std::string& error) {
    TextProblem problem;
    if (ConvertToCodePage936(argument, value, problem)) return true;
    const bool oneLine = argument.find_first_of("\r\n") == std::string::npos;
    error = label + ": " + PositionText(argument, problem.offset, !oneLine) + ": " + problem.reason;
    return false;
}

bool LoadValue(const FieldOption& option, const std::string& label, const std::string& argument,
               TextEncoding encoding, ByteBuffer& value, std::string& error) {
    const std::string prefix = label + ": ";
    if (option.source == ValueSource::Text) return ConvertText(label, argument, value, error);
    ByteBuffer contents;
    std::uint64_t foundSize = 0;
    switch (ReadFileUpTo(argument, LargestSourceFile(option, encoding), contents, foundSize, error)) {
        case ReadOutcome::Read: break;
        case ReadOutcome::Failed: error = prefix + error; return false;
        case ReadOutcome::TooLarge:
            error = option.source == ValueSource::BytesFile
                        ? TooLargeValue(label, std::to_string(foundSize))
                        : prefix + argument + " is " + std::to_string(foundSize) +
                              " bytes, more than a text the installer takes can come from (at most " +
                              std::to_string(LargestSourceFile(option, encoding)) + ")";
            return false;
    }
    if (option.source == ValueSource::BytesFile) {
        value = std::move(contents);
        return true;
    }
    std::string decoded, reason;
    if (!DecodeTextFile(contents, encoding, decoded, reason)) {
        error = prefix + argument + ", " + reason;
        return false;
    }
    const std::string text = PrepareTextFile(decoded);
    TextProblem problem;
    if (ConvertToCodePage936(text, value, problem)) return true;
    error = prefix + argument + ", " + PositionText(text, problem.offset) + ": " + problem.reason;
    return false;
}

// The texts that describe the installer file (its version resource), and the
// uninstall settings field: empty unless --uninstall asks for the entry. A
// text that cannot be converted stops the build, as for the other values; a
// value the file or the entry cannot carry joins the other problems.
bool LoadFileTexts(const BuildRequest& request, const PackageValues& values, FileTexts& texts, ByteBuffer& settings,
                   ValueProblems& problems, std::string& error) {
    if (!values[PackageField::SoftwareName].empty()) texts.name = values[PackageField::SoftwareName];
    for (const auto& [option, given, converted] : {std::tuple{"--version", &request.version, &texts.version},
                                                   std::tuple{"--publisher", &request.publisher, &texts.publisher}}) {
        if (!*given) continue;
        const std::string label = NameOfOption(request, option);
        AnsiText text;
        if (!ConvertText(label, **given, text, error)) return false;
        if (text.empty())
            problems.errors.push_back(label + ": the value is empty; leave it out instead");
        else if (!IsUsableSettingValue(text))
            problems.errors.push_back(label + ": the value must be one line: no line break");
        *converted = std::move(text);
    }
    settings.clear();
    if (request.uninstall)
        settings = UninstallSettingsText(texts.version.value_or(AnsiText()), texts.publisher.value_or(AnsiText()));
    return true;
}

// Refuses an output that is one of the inputs, by whatever name: replacing
// it with the installer would destroy it.
bool CheckOutputIsNoInput(const BuildRequest& request, std::string& error) {
    const std::optional<FileIdentity> output = IdentityOf(request.output);
    if (!output) return true;  // nothing there yet
    std::vector<std::pair<std::string, std::string>> inputs = {
        {"--stub", request.stub}, {"--zip", request.zipPath}, {"--files", request.filesFolder}};
    for (const auto& [option, argument] : request.fields)
        if (option->source != ValueSource::Text) inputs.emplace_back(option->name, argument);
    inputs.emplace_back("the package file", request.packageFile);
    for (const auto& [what, path] : inputs) {
        if (!path.empty() && IdentityOf(path) == output) {
            error = "-o: " + request.output + " is " + what + " " + path +
                    "; the installer would replace it, so give another output";
            return false;
        }
    }
    return true;
}

// The archive the installer gets, as a view of a file: the --zip input
// mapped, or the archive made or rewritten into a scratch file beside the
// output.
struct ArchiveFile {
    ScratchFile scratch;
    std::unique_ptr<MappedFile> mapped;  // goes before the scratch file
    std::vector<ZipEntry> entries;       // as listed once checked

    ByteView Bytes() const { return mapped ? mapped->Bytes() : ByteView(); }
    bool Map(const std::string& path, std::string& error) {
        mapped = std::make_unique<MappedFile>();
        return mapped->Open(path, error);
    }
    bool MapScratch(std::string& error) {
        mapped = std::make_unique<MappedFile>();
        return mapped->Open(scratch, error);
    }
};

std::string Counted(std::size_t count, const std::string& thing) {
    return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

std::string TooLargeArchive() {
    return "the archive grew past " + SizeText(kLargestInstallerSize) +
           " while it was being made; an installer must stay below 4 GiB";
}

// Has `write` make an archive (and count its entries) through minizip file
// functions over a scratch file beside the output, then maps what it wrote.
using ArchiveMaker = std::function<bool(zlib_filefunc64_def, std::size_t& entryCount, std::string& error)>;
bool WriteArchiveFile(const std::string& output, ArchiveFile& file, const ArchiveMaker& write, std::string& error) {
    if (!file.scratch.Create(output, error)) return false;
    std::string problem;
    bool ok;
    {
        FileOutput out(file.scratch, kLargestInstallerSize);
        std::size_t entryCount = 0;
        ok = write(ZipStreamFunctions(out), entryCount, problem) && CompleteZip64EndRecords(out, entryCount) &&
             out.Flush();
        if (out.TooLarge()) problem = TooLargeArchive();
        else if (out.Failed()) problem = "cannot write the archive beside " + output + ": " + out.Error();
    }
    if (ok && !file.scratch.Finish(false, problem)) {
        problem = "cannot write the archive beside " + output + ": " + problem;
        ok = false;
    }
    if (!ok) {
        error = problem;
        return false;
    }
    return file.MapScratch(error);
}

// Two file entries that Windows takes for one name (the second is installed
// over the first), as UTF-8; empty when there are none.
std::pair<std::string, std::string> FindCaseTwins(const std::vector<ZipEntry>& entries) {
    std::map<std::string, std::string> seen;  // case key: name
    for (const ZipEntry& entry : entries) {
        if (!entry.nameReadable || entry.name.empty() || entry.name.back() == '/') continue;
        const std::string name = DecodeCodePage936(entry.name);
        const auto [at, added] = seen.emplace(FileNameCaseKey(name), name);
        if (!added && at->second != name) return {at->second, name};
    }
    return {};
}

// The mapped --zip archive as the installer will get it: as it is when it can
// take it so (or when --strict-zip asks; `asGiven` then), else rewritten.
bool PrepareZipArchive(const BuildRequest& request, ArchiveFile& input, ArchiveFile& archive, BuildSummary& summary,
                       bool& asGiven, std::string& problem) {
    ZipListing listing;
    if (!ListZipEntries(input.Bytes(), listing, problem)) return false;
    const std::string prefix = "--zip: " + request.zipPath + ": ";
    if (!request.strictZip) ReadUnmarkedNamesAsUtf8(listing);
    if (const AnsiText name = FindUtf8LookingName(listing.entries); !name.empty())
        summary.warnings.push_back(prefix + "entry names look like UTF-8 (e.g. '" + name +
                                   "') without saying so; the installer reads them as code page 936 and would "
                                   "show them garbled");
    // Every entry that cannot be carried, and every name Windows would not keep, at once.
    std::vector<std::string> unusable = FindEntryProblems(listing.entries);
    for (std::string& name : FindNamesWindowsCannotKeep(listing.entries)) unusable.push_back(std::move(name));
    if (!unusable.empty()) return JoinLines(unusable, problem);
    if (const auto [first, second] = FindCaseTwins(listing.entries); !first.empty())
        summary.warnings.push_back(prefix + "the entries '" + first + "' and '" + second +
                                   "' differ only in letter case; Windows installs the second over the first");
    const std::string asItIs = FindInstallProblem(input.Bytes(), listing.entries);
    // Every entry's data is read through the installer's own reader as well:
    // a rewrite copies it unchanged, so damage there would reach the user.
    if (request.strictZip || !NeedsNormalising(listing, asItIs)) {
        problem = asItIs.empty() ? FindDamagedEntryData(input.Bytes(), listing.entries) : asItIs;
        summary.entryCount = listing.entries.size();
        archive.entries = std::move(listing.entries);
        archive.mapped = std::move(input.mapped);
        asGiven = true;
        return problem.empty();
    }
    if (!(problem = FindUnfixableProblem(listing.entries)).empty() ||
        !(problem = FindDamagedEntryData(input.Bytes(), listing.entries)).empty())
        return false;
    NormaliseReport report;
    const auto rewrite = [&](zlib_filefunc64_def output, std::size_t& entryCount, std::string& error) {
        const bool done = NormaliseZip(input.Bytes(), listing, output, report, error);
        entryCount = report.entryCount;
        return done;
    };
    if (!WriteArchiveFile(request.output, archive, rewrite, problem)) return false;
    summary.notes.push_back(prefix + report.Describe());
    return true;
}

bool LoadArchive(const BuildRequest& request, ArchiveFile& archive, BuildSummary& summary, std::string& error) {
    const bool fromFolder = request.zipPath.empty();
    const std::string prefix = fromFolder ? "--files: " : "--zip: " + request.zipPath + ": ";
    if (fromFolder) {
        // Listed before the scratch file exists beside the output, which may be in the folder.
        FolderContents contents;
        const auto pack = [&](zlib_filefunc64_def output, std::size_t& entryCount, std::string& problem) {
            return WriteFolderArchive(contents, request.fixedTime, output, entryCount, problem, request.progress);
        };
        if (!CollectFolder(request.filesFolder, request.output, request.exclude, contents, error) ||
            !WriteArchiveFile(request.output, archive, pack, error)) {
            error = PrefixLines("--files: ", error);
            return false;
        }
        for (const std::string& name : contents.leftOut)
            summary.notes.push_back("--files: left out " + name + ", the output of an earlier build");
        if (!request.exclude.Empty())
            summary.notes.push_back(NameOfOption(request, "--exclude") + ": left out " +
                                    Counted(contents.excludedFiles, "file") + " and " +
                                    Counted(contents.excludedFolders, "folder") + " with all they hold");
    } else if (ArchiveFile input; !input.Map(request.zipPath, error)) {
        error = "--zip: " + error;
        return false;
    } else if (bool asGiven = false; !PrepareZipArchive(request, input, archive, summary, asGiven, error)) {
        error = PrefixLines(prefix, error);
        return false;
    } else if (asGiven) {
        return true;  // checked as it is already
    }
    // A made or rewritten archive passes too; checking it anyway guards this program.
    std::string problem;
    if (!ListZipEntries(archive.Bytes(), archive.entries, problem) ||
        !(problem = FindInstallProblem(archive.Bytes(), archive.entries)).empty()) {
        error = prefix + problem;
        return false;
    }
    summary.entryCount = archive.entries.size();
    return true;
}

// A tag of the package layout whose bytes occur in `value`, or nothing.
std::optional<std::string> FindTagBytes(ByteView value) {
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

// The written installer, read back: the package where it was planned, every
// field as given, InstallData as long as planned, and a check text that the
// installer's own code verifies. A signed file may be longer: its
// certificate table follows the trailer.
bool CheckInstaller(ByteView installer, const InstallerLayout& layout, const PackageViews& values,
                    const BuildRequest& request, bool signedFile, std::string& error) {
    const ByteView package = LocateInstallPackage(installer);
    const std::uint64_t packageAt = layout.installerSize - kTrailerSize - layout.packageSize;
    const bool sizeHolds =
        signedFile ? installer.size() >= layout.installerSize : installer.size() == layout.installerSize;
    if (package.size() != layout.packageSize || !sizeHolds ||
        std::uint64_t(package.data() - installer.data()) != packageAt) {
        error = "the installer does not read back as it was written";
        return false;
    }
    const PackageContents contents = ScanPackageContents(package);
    for (const PackageFieldInfo& info : kPackageFields) {
        if (contents.Field(info.field) != values[info.field]) {
            error = OptionOf(info.field, request) +
                    ": the value would not read back from the package (it holds a NUL byte or a package tag's bytes)";
            return false;
        }
    }
    if (contents.installData.size() != layout.installDataSize) {
        error = "the package does not read back as it was written";
        return false;
    }
    if (!contents.CheckHolds(request.salt)) {
        error = "the package's check text does not verify";
        return false;
    }
    return true;
}

}  // namespace

bool BuildInstaller(const BuildRequest& request, BuildSummary& summary, std::string& error) {
    if (!CheckOutputIsNoInput(request, error)) return false;
    if (request.signCommand && !(error = SignFolderProblem(request.output)).empty()) {
        error = NameOfOption(request, "--sign") + ": " + error;
        return false;
    }
    ByteBuffer stub;
    std::uint64_t stubSize = 0;
    switch (ReadFileUpTo(request.stub, kLargestInstallerSize, stub, stubSize, error)) {
        case ReadOutcome::Read: break;
        case ReadOutcome::Failed: error = "--stub: " + error; return false;
        case ReadOutcome::TooLarge:
            error = "--stub: the stub is " + SizeText(stubSize) + "; an installer must stay below 4 GiB";
            return false;
    }
    PackageValues values;
    for (const auto& [option, argument] : request.fields) {
        const std::string label = NameOfOption(request, option->name);
        if (!LoadValue(*option, label, argument, request.encoding, values[option->field], error)) return false;
        if (values[option->field].size() > kLargestCopiedField) {
            error = TooLargeValue(label, std::to_string(values[option->field].size()));
            return false;
        }
    }
    const FieldLabel label = [&request](PackageField field) { return OptionOf(field, request); };
    ValueProblems problems;
    FileTexts fileTexts;
    if (!LoadFileTexts(request, values, fileTexts, values[PackageField::UninstallSettings], problems, error))
        return false;
    CheckValueForms(values, label, problems);
    CheckPictures(values, label, request.strict, problems);
    if (!problems.errors.empty()) return JoinLines(problems.errors, error);
    ArchiveFile archive;
    if (!LoadArchive(request, archive, summary, error)) return false;
    CheckValuesAgainstArchive(values, archive.entries, label, problems);
    if (!problems.errors.empty()) return JoinLines(problems.errors, error);
    PackageViews views;
    for (const PackageFieldInfo& info : kPackageFields) views[info.field] = values[info.field];
    views[PackageField::ArchiveBytes] = archive.Bytes();

    // The stub refusals of the installer image (not a PE image, signed, carrying a package).
    std::string unused;
    if (!AssembleInstallerImage(stub, ByteView(), unused, error)) {
        error = "--stub: " + error;
        return false;
    }
    std::vector<ResourceEntry> resources;
    if (PeHeaders headers; !ReadPeHeaders(stub, headers, error)) {
        error = "--stub: " + error;
        return false;
    }
    // The uninstaller the installer will write: the stub with resources of
    // its own and a package that sends it to its record file.
    ByteBuffer uninstallerImage, uninstaller;
    if (!values[PackageField::UninstallSettings].empty() &&
        !MakeUninstallerImage(request, stub, values[PackageField::IconBytes], fileTexts, uninstallerImage, error))
        return false;
    if (!PrepareStubFile(request, StubFileRole::Installer, values[PackageField::IconBytes], fileTexts, stub,
                         resources, error))
        return false;
    InstallerLayout layout;
    // Plans the installer with the uninstaller as it is now; false when it would be too large.
    const auto plan = [&] {
        if (!uninstallerImage.empty()) uninstaller = EscapeTagBytes(uninstallerImage);
        views[PackageField::UninstallerImage] = uninstaller;
        layout = PlanInstaller(stub, views);
        if (uninstaller.size() > kLargestCopiedField)
            error = TooLargeValue(OptionOf(PackageField::UninstallerImage, request), std::to_string(uninstaller.size()));
        else if (layout.installerSize > kLargestInstallerSize)
            error = "the installer would be " + SizeText(layout.installerSize) +
                    ", but Windows does not start an executable of 4 GiB or more (at most " +
                    SizeText(kLargestInstallerSize) + ")";
        else
            return true;
        return false;
    };
    if (!plan()) return false;
    for (const PackageFieldInfo& info : kPackageFields) {
        if (std::optional<std::string> tag = FindTagBytes(views[info.field])) {
            error = OptionOf(info.field, request) + ": the value contains the bytes of a package tag (" +
                    DecodeCodePage936(*tag) + "), so the installer would not read it back";
            return false;
        }
    }
    // The uninstaller is signed first: the installer's package, and so its signature, holds it signed.
    if (request.signCommand && !uninstallerImage.empty()) {
        const auto checkSigned = [&](ByteView signedFile, std::string& problem) {
            problem = UninstallerPackageProblem(signedFile, request.salt);
            if (!problem.empty()) problem = "the uninstaller does not read back: " + problem;
            return problem.empty();
        };
        if (!SignUninstallerImage(uninstallerImage, *request.signCommand, NameOfOption(request, "--sign"),
                                  request.output, checkSigned, error) ||
            !plan())
            return false;
    }
    InstallerFile installer;
    if (!installer.Write(request.output, stub, views, request.salt, error) ||
        !CheckInstaller(installer.Bytes(), layout, views, request, false, error) ||
        !CheckInstallerImage(installer.Bytes(), resources, error))
        return false;
    summary.packageSize = layout.packageSize;
    summary.installerSize = layout.installerSize;
    if (request.signCommand) {
        const auto checkSigned = [&](ByteView signedFile, std::string& problem) {
            summary.installerSize = signedFile.size();
            return CheckInstaller(signedFile, layout, views, request, true, problem);
        };
        if (!SignIntoPlace(installer, *request.signCommand, NameOfOption(request, "--sign"), request.output,
                           checkSigned, error))
            return false;
    } else if (!installer.MoveIntoPlace(request.output, error)) {
        return false;
    }
    // Only a build that succeeded warns about its values: a refusal says only what stopped it.
    summary.warnings.insert(summary.warnings.end(), problems.warnings.begin(), problems.warnings.end());
    return true;
}

std::string NameOfOption(const BuildRequest& request, std::string_view option) {
    const auto given = request.fromPackageFile.find(option);
    return given == request.fromPackageFile.end() ? std::string(option) : given->second;
}

}  // namespace sfx::packer
