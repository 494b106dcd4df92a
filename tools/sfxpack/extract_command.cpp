/*
 * Extracts a file that is either an installer or a plain ZIP archive into a folder and answers
 * with a process exit status. Both paths are first turned into code page 936, the form the archive
 * code takes. If an install package is located in the file, its check text is compared and its
 * archive bytes go into a temporary file, which then replaces the input as the source; otherwise
 * the input itself is extracted. The package views point into the mapped file, so the mapping has
 * to outlive them.
 */
#include "extract_command.h"

#include <algorithm>

#include "archive/archive_file_system.h"
#include "archive/zip_extraction.h"
#include "package/installer_image.h"
#include "package/integrity.h"
#include "package/package_reader.h"
#include "platform.h"

namespace sfx::packer {
namespace {

constexpr int kDone = 0, kFailed = 1;
constexpr int kBarWidth = 40;

// The archive code's spelling of a path: code page 936, '\' separators.
bool ToAnsiPath(const std::string& utf8, AnsiText& ansi, std::ostream& err) {
    std::optional<AnsiText> encoded = EncodeCodePage936(utf8);
    if (!encoded) {
        err << "sfxpack: " << utf8 << ": the path has characters outside code page 936\n";
        return false;
    }
    ansi = *encoded;
    // Works byte by byte: '/' (0x2F) lies below the trail bytes of code page 936, which begin at
    // 0x40, so no half of a two-byte character is changed.
    std::replace(ansi.begin(), ansi.end(), '/', '\\');
    return true;
}

// The installer always extracts into an absolute folder, so folders then come
// only from folder entries; a relative DIR is completed the same way.
bool MakeAbsolute(AnsiText& folder) {
    const bool absolute = (!folder.empty() && folder[0] == '\\') || (folder.size() >= 2 && folder[1] == ':');
    AnsiText current;
    if (absolute) return true;
    if (!archive_fs::CurrentFolder(current)) return false;
    // With C:\work as the current folder, a DIR of out becomes C:\work\out.
    folder = current + '\\' + folder;
    return true;
}

class ProgressBar : public ExtractionProgressHandler {
public:
    ProgressBar(std::ostream& out, bool visible) : out_(out), visible_(visible) {}
    ~ProgressBar() {
        // Ends the line that the bar kept redrawing, so that the next message starts on a line of
        // its own.
        if (drawn_) out_ << '\n';
    }
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    ProgressAnswer OnExtractionProgress(std::int32_t percentage) override {
        if (visible_ && percentage != last_) {
            // The clamp keeps both string lengths from going negative; 37 percent gives 37 * 40 /
            // 100 = 14 marks and 26 blanks.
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
    // Differs from 0, so that a first report of 0 percent is drawn.
    std::int32_t last_ = -1;
};

// Writes an installer's archive beside the target folder for the run; the
// file goes again when the object does.
class StagedArchive {
public:
    ~StagedArchive() {
        if (!path_.empty()) archive_fs::DeleteFileAt(path_.c_str());
    }
    bool Write(const AnsiText& path, ByteView bytes) {
        if (archive_fs::PathExists(path.c_str())) return false;
        archive_fs::WritableFile file;
        if (!file.Create(path.c_str(), archive_fs::kNormalAttribute)) return false;
        // Set only once Create has succeeded, so the destructor leaves a file that was there
        // before alone, yet ahead of the write, so that a half-written file is removed too.
        path_ = path;
        return file.Write(bytes.data(), bytes.size());
    }

private:
    AnsiText path_;
};

}  // namespace

int ExtractInstallerOrArchive(const ExtractRequest& request, std::ostream& out, std::ostream& err) {
    AnsiText file, folder;
    if (!ToAnsiPath(request.file, file, err) || !ToAnsiPath(request.folder, folder, err)) return kFailed;
    if (!MakeAbsolute(folder)) {
        err << "sfxpack: cannot tell the current folder\n";
        return kFailed;
    }

    MappedFile mapped;
    std::string ignored;
    // A file that cannot be opened counts as one without a package: it goes on as a plain archive,
    // and the outcome is left to the extraction result.
    const ByteView package = mapped.Open(request.file, ignored) ? LocateInstallPackage(mapped.Bytes()) : ByteView();
    StagedArchive staged;
    AnsiText archivePath = file;
    if (!package.empty()) {
        const ByteView installData = ReadInstallData(package);
        if (!IntegrityTextMatches(installData, ReadStoredCheckText(package), request.salt)) {
            err << "sfxpack: " << request.file << ": the package does not check out; nothing extracted\n";
            return kFailed;
        }
        const ByteView archive = ReadInnerField(installData, PackageField::ArchiveBytes);
        if (archive.empty()) {
            err << "sfxpack: " << request.file << ": the package carries no archive\n";
            return kFailed;
        }
        archivePath = folder;
        while (!archivePath.empty() && archivePath.back() == '\\') archivePath.pop_back();
        archivePath += ".sfxpack-archive.zip";
        if (!staged.Write(archivePath, archive)) {
            err << "sfxpack: cannot write the archive to " << DecodeCodePage936(archivePath)
                << " (it exists already, or the folder is not writable)\n";
            return kFailed;
        }
    }

    std::int32_t result = 0;
    {
        // The inner block destroys the bar, and so ends its line, before a message below is
        // written.
        ProgressBar bar(out, request.showProgress);
        ZipArchiveComponent component(&bar);
        result = component.ExtractZipToFolder(archivePath.c_str(), folder.c_str());
    }
    if (result != 1) {
        err << "sfxpack: extracting " << request.file << " into " << request.folder << " failed with result " << result
            << '\n';
        return kFailed;
    }
    out << "extracted " << request.file << " into " << request.folder << '\n';
    return kDone;
}

}  // namespace sfx::packer
