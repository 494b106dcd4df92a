/*
 * Turns a package back into what a build takes: the archive, text and picture files, and an
 * sfxkit.toml that points at them. ExportPackage writes the archive first, then a file or a key
 * for each field option that has a value, then the uninstall settings or version texts, and the
 * TOML last, when the files it names exist. Values found not to survive a rebuild add a note and
 * do not stop the export. A failed write does stop it, and the files written before stay in the
 * folder.
 */
#include "commands/package_export.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <toml++/toml.h>

#include "checks/picture_check.h"
#include "checks/text_input.h"
#include "commands/build_command.h"
#include "package/installer_image.h"
#include "package/tag_escape.h"
#include "pe/file_resources.h"
#include "pe/pe_image.h"
#include "plans/uninstall_settings.h"
#include "platform/platform.h"

namespace sfx::packer {
namespace {

// The extension follows the format recognised in the bytes, as the package keeps no file name
// here; bytes of no known format become cover.bin.
std::string CoverFileName(ByteView cover) {
    switch (ReportCover(cover).format) {
        case PictureFormat::Bmp: return "cover.bmp";
        case PictureFormat::Jpeg: return "cover.jpg";
        case PictureFormat::Png: return "cover.png";
        case PictureFormat::Gif: return "cover.gif";
        case PictureFormat::Icon: return "cover.ico";
        case PictureFormat::Cursor: return "cover.cur";
        case PictureFormat::Pcx: return "cover.pcx";
        case PictureFormat::None: break;
    }
    return "cover.bin";
}

// Whether `build` makes `stored` again of the UTF-8 text.
bool RebuildsTheSame(ByteView stored, const std::string& utf8, bool textFile) {
    // Tests by doing: the decoded text is converted back and compared with the stored bytes. Text
    // files pass through PrepareTextFile first, so a stored bare LF shows up as a difference,
    // while option texts are converted as they are. A failed conversion counts as different too.
    AnsiText again;
    TextProblem problem;
    return ConvertToCodePage936(textFile ? PrepareTextFile(utf8) : utf8, again, problem) && ByteView(again) == stored;
}

// The uninstall settings as the keys that ask for them.
void ExportUninstallSettings(ByteView field, toml::table& keys, std::vector<std::string>& notes) {
    UninstallSettings settings;
    // Malformed settings leave the `uninstall`, `version` and `publisher` keys all unset, and the
    // caller does not turn to the version resource instead.
    if (!ParseUninstallSettings(field, settings)) {
        notes.push_back("uninstall: the settings are malformed (the installer refuses the package); a rebuild "
                        "leaves them out");
        return;
    }
    const std::string version = DecodeCodePage936(settings.version);
    const std::string publisher = DecodeCodePage936(settings.publisher);
    keys.insert("uninstall", true);
    if (!version.empty()) keys.insert("version", version);
    if (!publisher.empty()) keys.insert("publisher", publisher);
    // Parsing may accept settings that build would word differently, so the whole field is made
    // again from the two values and compared. The same values in another order parse well, yet
    // differ here and get the note.
    AnsiText versionAgain, publisherAgain;
    TextProblem problem;
    if (!ConvertToCodePage936(version, versionAgain, problem) ||
        !ConvertToCodePage936(publisher, publisherAgain, problem) ||
        UninstallSettingsText(versionAgain, publisherAgain) != field)
        notes.push_back("uninstall: the settings are not as build writes them (other keys or order, or bytes that "
                        "are no code page 936 text); a rebuild differs");
}

// Version and publisher from the installer file's version resource, as build
// writes it (simplified Chinese), when there is one.
void ExportFileTexts(ByteView installer, toml::table& keys) {
    PeHeaders headers;
    std::vector<ResourceEntry> resources;
    std::string ignored;
    // A file that cannot be read this way adds no keys and no note, since these texts are only a
    // fallback for packages without uninstall settings.
    if (!ReadPeHeaders(installer, headers, ignored) || !ReadResources(installer, headers, resources, ignored)) return;
    for (const ResourceEntry& resource : resources) {
        VersionStrings version;
        if (resource.type.number != kResourceVersion || resource.language != kVersionLanguage ||
            !ReadVersionResource(resource.data, version))
            continue;
        // Pairs each version string with its key in sfxkit.toml; a string the resource lacks
        // leaves its key out.
        for (const auto& [string, key] : {std::pair{"ProductVersion", "version"}, std::pair{"CompanyName", "publisher"}})
            if (const auto found = version.strings.find(string); found != version.strings.end())
                keys.insert(key, Utf8OfUtf16(found->second));
        // The first resource that fits decides, and later ones are not looked at.
        return;
    }
}

// What a rebuild does not make again of the uninstaller and the signatures:
// sfxkit.toml names no signer (the sign command is in no installer), and
// build makes the uninstaller anew from the stub.
void NoteSignatures(const PackageContents& package, ByteView installer, std::vector<std::string>& notes) {
    const ByteView escaped = package.Field(PackageField::UninstallerImage);
    ByteBuffer uninstaller;
    // The image is stored escaped, so it has to be decoded before its PE layout can be read. An
    // empty field means there is no uninstaller, and neither note speaks of one.
    const bool decodes = UnescapeTagBytes(escaped, uninstaller);
    if (!escaped.empty() && !decodes)
        notes.push_back("uninstaller: its bytes do not decode (the installer refuses the package); a rebuild makes "
                        "it anew");
    // A certificate table of any size counts as signed; whether the signature holds is not
    // examined here.
    const bool installerSigned = ReadPeLayout(installer).certificateSize != 0;
    const bool uninstallerSigned = !escaped.empty() && decodes && ReadPeLayout(uninstaller).certificateSize != 0;
    if (installerSigned || uninstallerSigned)
        notes.push_back(std::string(installerSigned ? uninstallerSigned ? "the installer and its uninstaller are"
                                                                        : "the installer is"
                                                    : "the uninstaller is") +
                        " signed; sfxkit.toml names no signer, so a rebuild is signed only with --sign (by a "
                        "signature of its own)");
}

}  // namespace

// Follows the style the folder already has: `out` gives `out/name`, `C:\out` gives `C:\out\name`,
// and `out/` gets no second separator. An empty folder gives the bare name, relative to the
// current directory.
std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (folder.back() == '/' || folder.back() == '\\') return folder + name;
    return folder + (folder.find('\\') != std::string::npos ? "\\" : "/") + name;
}

bool WriteNewFile(const std::string& path, ByteView bytes, std::string& error, bool replace) {
    // Looked at only without `replace`; a file already there is then an error and keeps its
    // contents.
    if (!replace && IdentityOf(path)) {
        error = path + " is there already; it is left as it is";
        return false;
    }
    // Paths are UTF-8 throughout, which a narrow string would not be for Windows, hence u8path.
    // Binary mode keeps Windows from turning each LF into CR LF, which would ruin the archive and
    // pictures.
    std::ofstream file(std::filesystem::u8path(path), std::ios::binary);
    // The stream buffers, so a full disk may show only at the flush; without that test a cut file
    // would pass as written.
    if (!file.write(bytes.data(), std::streamsize(bytes.size())) || !file.flush()) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

bool ExportPackage(const PackageContents& package, ByteView installer, const std::string& installerName,
                   const std::string& folder, bool replace,
                   std::vector<std::string>& notes, std::string& error) {
    toml::table keys;
    keys.insert("output", installerName);
    keys.insert("zip", "archive.zip");
    keys.insert("strict-zip", true);  // the archive as it is: the same bytes
    // Written even when the archive field is empty, because the `zip` key above already names it.
    if (!WriteNewFile(JoinPath(folder, "archive.zip"), package.Field(PackageField::ArchiveBytes), error,
                      replace))
        return false;
    for (const FieldOption& option : kFieldOptions) {
        const ByteView value = package.Field(option.field);
        // An empty value gets neither key nor file, so a rebuild sees the option as not given.
        if (value.empty()) continue;
        // Drops the leading `--`, so `--icon` becomes the key `icon`; names in kFieldOptions must
        // keep those two characters.
        const std::string key(option.name.substr(2));
        // Short texts stand in sfxkit.toml itself; values of the other sources go to files, and
        // the key holds the file's name.
        if (option.source == ValueSource::Text) {
            const std::string text = DecodeCodePage936(value);
            if (!RebuildsTheSame(value, text, false))
                notes.push_back(key + ": the text holds bytes that are no code page 936 text; a rebuild differs");
            keys.insert(key, text);
            continue;
        }
        std::string file = option.field == PackageField::IconBytes    ? "icon.ico"
                           : option.field == PackageField::CoverBytes ? CoverFileName(value)
                                                                      : key + ".txt";
        std::string bytes(value);
        // Text files are written as UTF-8, while pictures keep their stored bytes.
        if (option.source == ValueSource::TextFile) {
            bytes = DecodeCodePage936(value);
            if (!RebuildsTheSame(value, bytes, true))
                notes.push_back(key + ": the text has line ends other than CR LF, or bytes that are no code page 936 "
                                      "text; a rebuild differs");
        }
        if (!WriteNewFile(JoinPath(folder, file), bytes, error, replace)) return false;
        keys.insert(key, file);
    }
    // Version and publisher come from one source only, so the two functions never compete for the
    // same keys.
    if (const ByteView settings = package.Field(PackageField::UninstallSettings); !settings.empty())
        ExportUninstallSettings(settings, keys, notes);
    else
        ExportFileTexts(installer, keys);
    NoteSignatures(package, installer, notes);
    if (!package.Field(PackageField::UninstallRecord).empty())
        notes.push_back("the package holds an uninstaller's record, which build does not write; a rebuild differs");
    std::ostringstream text;
    text << "# Written by sfxpack extract --all: `sfxpack build sfxkit.toml` makes the same\n"
            "# installer again with the same stub (--stub) and salt (--salt-hex). The\n"
            "# archive's contents are in files/ too.\n"
         << keys << '\n';
    // Comes last, so a failure further up leaves no new sfxkit.toml that names missing files.
    return WriteNewFile(JoinPath(folder, "sfxkit.toml"), text.str(), error, replace);
}

}  // namespace sfx::packer
