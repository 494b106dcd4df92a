#include "commands/extract_command.h"

#include <algorithm>
#include <filesystem>

#include "archive/archive_file_system.h"
#include "archive/zip_entries.h"
#include "archive/zip_extraction.h"
#include "checks/archive_check.h"
#include "checks/text_input.h"
#include "commands/package_export.h"
#include "commands/shown_text.h"
#include "package/installer_image.h"
#include "package/package_scan.h"
#include "platform/platform.h"

namespace sfx::packer {
namespace {

constexpr int kDone = 0, kFailed = 1, kUnusable = 2;
constexpr int kBarWidth = 40;

// The archive code's spelling of a path: code page 936, '\' separators.
bool ToAnsiPath(const std::string& utf8, AnsiText& ansi, std::ostream& err) {
    std::optional<AnsiText> encoded = EncodeCodePage936(utf8);
    if (!encoded) {
        err << "sfxpack: " << utf8 << ": the path has characters outside code page 936\n";
        return false;
    }
    ansi = *encoded;
    // Replacing byte by byte cannot split a character: the second byte of a code page 936
    // character is 0x40 or higher, and '/' is 0x2F.
    std::replace(ansi.begin(), ansi.end(), '/', '\\');
    return true;
}

// The installer always extracts into an absolute folder, so folders then come
// only from folder entries; a relative DIR is completed the same way.
bool MakeAbsolute(AnsiText& folder) {
    // Runs after ToAnsiPath, so testing for '\' covers '/' too: "/tmp/x" arrives as "\tmp\x" and
    // "D:/x" as "D:\x", and both stay as they are. "out" becomes the current folder followed by
    // "\out", and so does an empty folder, with nothing after the separator.
    const bool absolute = (!folder.empty() && folder[0] == '\\') || (folder.size() >= 2 && folder[1] == ':');
    AnsiText current;
    if (absolute) return true;
    if (!archive_fs::CurrentFolder(current)) return false;
    folder = current + '\\' + folder;
    return true;
}

// One line on the terminal, redrawn in place by starting with a carriage return. It holds a
// reference to the stream, so the stream must outlive it, and it cannot be copied, since a copy
// would end the line a second time.
class ProgressBar : public ExtractionProgressHandler {
public:
    ProgressBar(std::ostream& out, bool visible) : out_(out), visible_(visible) {}
    // Ends the bar's line so that the next message starts on its own. Nothing is written if no bar
    // was drawn, which keeps quiet runs free of an empty line.
    ~ProgressBar() {
        if (drawn_) out_ << '\n';
    }
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    ProgressAnswer OnExtractionProgress(std::int32_t percentage) override {
        // A repeated percentage is not drawn again. `last_` starts at -1, so a first report of 0
        // still draws an empty bar.
        if (visible_ && percentage != last_) {
            // 37 percent gives 37 * 40 / 100 = 14 marks and 26 spaces. The clamp keeps both counts
            // between 0 and 40; a negative one would turn into a huge length in the cast to
            // size_t. The number printed after the bar is the one reported, unclamped.
            const int filled = std::clamp(percentage, 0, 100) * kBarWidth / 100;
            out_ << "\r[" << std::string(std::size_t(filled), '#') << std::string(std::size_t(kBarWidth - filled), ' ')
                 << "] " << percentage << '%' << std::flush;
            drawn_ = true;
            last_ = percentage;
        }
        return ProgressAnswer::Nothing;
    }

private:
    std::ostream& out_;
    bool visible_;
    bool drawn_ = false;
    std::int32_t last_ = -1;
};

// The texts begin with a verb because FailureReason puts them straight after the entry's number
// and name. A code without a text of its own is shown as a number, so it can still be looked up.
std::string EntryReason(std::uint32_t code) {
    switch (code) {
        case kZipEntryMethodUnsupported:
            return "uses a compression method the installer cannot read (only stored and deflate)";
        case kZipEntryEncrypted: return "is encrypted; the installer cannot decrypt it";
        case kZipEntryNameUnreadable: return "has a UTF-8 name that code page 936 cannot hold";
        case kZipEntryDirectoryDamaged:
            return "cannot be read: the central directory disagrees with its end record (the archive is damaged)";
        case kZipEntryLocalHeaderRefused: return "has a local header that does not match the central directory";
        case kZipEntryLocalExtraUnreadable: return "has a local extra field that cannot be read";
        case kZipEntryCannotCreateFile: return "cannot be written: its file cannot be created or replaced";
        case kZipEntryDataFailed:
            return "cannot be written: its data cannot be read or inflated, fails its CRC-32 check, or the file "
                   "cannot be written";
        default: return "cannot be read (code " + std::to_string(code) + ")";
    }
}

// Why the run did not give 1, naming the entry where there is one.
std::string FailureReason(const ExtractionFailure& failure) {
    using Kind = ExtractionFailure::Kind;
    // A name refused as unreadable is UTF-8 that code page 936 cannot hold, so decoding it as code
    // page 936 would garble it. It is shown as it stands if it is valid UTF-8; other names are
    // decoded.
    const bool utf8Name = failure.entryCode == kZipEntryNameUnreadable && IsValidUtf8(failure.entryName);
    // The index counts from 0 and people count from 1: index 0 is told as "entry 1". An empty name
    // leaves just the number.
    std::string entry = "entry " + std::to_string(failure.entryIndex + 1);
    if (!failure.entryName.empty())
        entry += " '" + (utf8Name ? failure.entryName : DecodeCodePage936(failure.entryName)) + "'";
    // There is no default case: None, and a kind without a case here, end at the last return.
    switch (failure.kind) {
        case Kind::None: break;
        case Kind::ArchiveMissing: return "nothing is at the archive's path";
        case Kind::TargetFolder: return "the target folder cannot be created";
        case Kind::Signature:
            return "the file does not begin with a ZIP entry whose name is 1 to 32767 bytes long "
                   "(data in front of the archive?)";
        case Kind::Open: return "it has no readable ZIP central directory";
        case Kind::Count: return "out of memory while counting the entries";
        case Kind::EntryUnreadable:
        case Kind::EntryFile: return entry + " " + EntryReason(failure.entryCode);
        case Kind::EntryName: return entry + " " + NameVerdictReason(failure.nameVerdict);
        case Kind::EntryPathUnusable:
            return entry + " gives no usable path (too long, or a name that is not code page 936 text)";
        case Kind::EntryOutside: return entry + " would be written outside the target folder";
        case Kind::FolderEntry: return entry + ": its folder cannot be created";
    }
    return "unknown failure";
}

// Both separators count, whatever the platform: "a/b\c.exe" gives "c.exe".
std::string FileNameOf(const std::string& path) {
    const std::size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

}  // namespace

int ExtractInstallerOrArchive(const ExtractRequest& request, std::ostream& out, std::ostream& err) {
    AnsiText file, folder;
    const std::string target = request.all ? JoinPath(request.folder, "files") : request.folder;
    if (!ToAnsiPath(request.file, file, err) || !ToAnsiPath(target, folder, err)) return kUnusable;
    if (!MakeAbsolute(folder)) {
        err << "sfxpack: cannot tell the current folder\n";
        return kFailed;
    }
    // The extraction replaces files without a word, as the installer does.
    std::vector<FolderItem> present;
    std::string ignored;
    if (!request.force && IsFolder(request.folder) && ListFolder(request.folder, present, ignored) &&
        !present.empty()) {
        err << "sfxpack: " << request.folder << " is not empty, and extract would write over what is there; "
            << "give an empty or new folder, or --force\n";
        return kUnusable;
    }

    // A file that cannot be read is told as inspect tells it, not as the
    // extraction's "nothing is at the archive's path".
    MappedFile mapped;
    std::string openError;
    if (!mapped.Open(request.file, openError)) {
        err << "sfxpack: " << openError << '\n';
        return kFailed;
    }
    const ByteView package = LocateInstallPackage(mapped.Bytes());
    // A Windows program without a whole package is no archive either: say
    // so as inspect does, not what the extraction makes of it.
    if (package.empty() && mapped.Bytes().substr(0, 2) == ByteView("MZ")) {
        err << "sfxpack: " << request.file
            << ": no installation package found (not an sfxkit installer, or cut short)\n";
        return kUnusable;
    }
    // An installer's archive goes to a scratch file beside the target folder
    // for the run, as the installer writes it to a file of its own.
    ScratchFile staged;
    PackageContents contents;
    AnsiText archivePath = file;
    if (!package.empty()) {
        contents = ScanPackageContents(package);
        if (!contents.CheckHolds(request.salt)) {
            err << "sfxpack: " << request.file << ": the package does not check out; nothing extracted\n";
            return kFailed;
        }
        const ByteView archive = contents.Field(PackageField::ArchiveBytes);
        if (archive.empty()) {
            const ByteView recordFile = contents.Field(PackageField::UninstallRecordFile);
            err << "sfxpack: " << request.file
                << (recordFile.empty() ? ": the package carries no archive"
                                       : ": an uninstaller carries no archive: it removes what the record in " +
                                             ShownText(DecodeCodePage936(recordFile)) + " beside it lists")
                << '\n';
            return kFailed;
        }
        // The folder and those above it are made as for a plain archive, so
        // the scratch file has a place beside it.
        std::error_code made;
        std::filesystem::create_directories(std::filesystem::u8path(request.folder), made);
        std::string beside = request.folder, stagedPath, problem;
        while (beside.size() > 1 && (beside.back() == '/' || beside.back() == '\\')) beside.pop_back();
        if (made) {
            err << "sfxpack: cannot make the folder " << request.folder << ": " << made.message() << '\n';
            return kFailed;
        }
        if (!staged.Create(beside, problem) || !staged.WriteAt(0, archive, problem) ||
            !staged.Finish(false, problem) || !staged.PathForReading(stagedPath, problem)) {
            err << "sfxpack: cannot write the archive: " << problem << '\n';
            return kFailed;
        }
        if (!ToAnsiPath(stagedPath, archivePath, err)) return kFailed;
    } else if (request.all) {
        err << "sfxpack: --all: " << request.file << " is no installer; its archive is all there is to extract\n";
        return kUnusable;
    }
    std::error_code created;
    if (request.all) std::filesystem::create_directories(std::filesystem::u8path(request.folder), created);

    // Held open as a running installer holds its own file: no entry may
    // replace it (a plain archive is held by its reader).
    archive_fs::ReadableFile held;
    held.Open(file.c_str());
    std::int32_t result = 0;
    ExtractionFailure failure;
    {
        ProgressBar bar(UnescapedStream(out), request.showProgress);
        ZipArchiveComponent component(&bar);
        result = component.ExtractZipToFolder(archivePath.c_str(), folder.c_str(), &failure);
    }
    if (result != 1) {
        err << "sfxpack: extracting " << request.file << " into " << request.folder << " failed with result " << result
            << ": " << FailureReason(failure) << '\n';
        return kFailed;
    }
    if (request.all) {
        std::vector<std::string> notes;
        std::string problem;
        if (!ExportPackage(contents, mapped.Bytes(), FileNameOf(request.file), request.folder, request.force, notes,
                           problem)) {
            err << "sfxpack: " << problem << '\n';
            return kFailed;
        }
        for (const std::string& note : notes) err << "sfxpack: warning: " << note << '\n';
        out << "extracted " << request.file << " into " << target << ", and its package with sfxkit.toml into "
            << request.folder << '\n';
        return kDone;
    }
    out << "extracted " << request.file << " into " << request.folder << '\n';
    return kDone;
}

}  // namespace sfx::packer
