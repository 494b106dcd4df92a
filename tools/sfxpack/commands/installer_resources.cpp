/*
 * Gives a stub the package's icon and a version resource made from name, version and publisher.
 * PrepareStubFile gathers the new entries in `written` and the types they displace in a second
 * list, then passes both to ReplaceResources in one call. The stub is exchanged only after that
 * call succeeds, so a failure leaves it as it came, though `written` may already hold entries by
 * then.
 */
#include "commands/installer_resources.h"

#include "pe/file_resources.h"
#include "pe/pe_image.h"
#include "pictures/picture_format.h"
#include "platform/platform.h"

namespace sfx::packer {
namespace {

constexpr std::uint16_t kDefaultLanguage = 0x0409;  // windres's, when the stub has no icon group

// Cuts after the last separator of either kind: `out/setup.exe` gives `setup.exe`, and a path
// without one comes back whole.
std::string FileNameOf(const std::string& path) {
    const std::size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::u16string Utf16OfCp936(const AnsiText& text) { return Utf16OfUtf8(DecodeCodePage936(text)); }

// The language of the stub's own icon group, which the new one replaces.
std::uint16_t IconLanguageOf(ByteView stub) {
    PeHeaders headers;
    std::vector<ResourceEntry> resources;
    std::string ignored;
    if (ReadPeHeaders(stub, headers, ignored) && ReadResources(stub, headers, resources, ignored))
        for (const ResourceEntry& resource : resources)
            if (resource.type.number == kResourceGroupIcon && resource.type.name.empty()) return resource.language;
    // Also the answer when the headers or resources cannot be read, so finding the language never
    // fails the build.
    return kDefaultLanguage;
}

}  // namespace

bool PrepareStubFile(const BuildRequest& request, StubFileRole role, ByteView icon, const FileTexts& texts,
                     ByteBuffer& stub, std::vector<ResourceEntry>& written, std::string& error) {
    const bool uninstaller = role == StubFileRole::Uninstaller;
    // Entries left from an earlier call would defeat the empty test below and be put in again.
    written.clear();
    std::vector<std::uint16_t> replacedTypes;
    const PictureFormat format = RecognisePictureFormat(icon);
    if (format == PictureFormat::Icon || format == PictureFormat::Cursor) {
        std::string problem;
        if (!MakeIconResources(icon, IconLanguageOf(stub), written, problem)) {
            error = NameOfOption(request, "--icon") + ": Windows would not take it as the installer file's icon: " +
                    problem;
            return false;
        }
        // Both types go together: a group refers to its images by number, so old images left
        // behind could clash with the new ones.
        replacedTypes = {kResourceIcon, kResourceGroupIcon};
    }
    if (texts.name || texts.version || texts.publisher) {
        VersionStrings version;
        if (texts.name) {
            version.strings["ProductName"] = Utf16OfCp936(*texts.name);
            // The suffix is code page 936 like the name, so it is joined on before the conversion:
            // `Demo` becomes `Demo 卸载程序`.
            version.strings["FileDescription"] =
                Utf16OfCp936(uninstaller ? *texts.name + AnsiText(kUninstallerDescription) : *texts.name);
        }
        if (texts.version) {
            version.fileVersion = ParseVersionNumbers(TextOf(*texts.version));
            version.strings["ProductVersion"] = version.strings["FileVersion"] = Utf16OfCp936(*texts.version);
        }
        if (texts.publisher) version.strings["CompanyName"] = Utf16OfCp936(*texts.publisher);
        version.strings["OriginalFilename"] =
            Utf16OfUtf8(uninstaller ? std::string(kUninstallerFileName) : FileNameOf(request.output));
        ByteBuffer resource = MakeVersionResource(version);
        if (resource.empty()) {
            error = "the version resource would be larger than 64 KiB: shorten " +
                    NameOfOption(request, texts.name ? "--name" : "--publisher");
            return false;
        }
        replacedTypes.push_back(kResourceVersion);
        // Number 1 is where Windows looks for a file's version resource. ExportFileTexts in
        // package_export.cpp finds it again by this type and language, so the two must stay in
        // step.
        written.push_back({{kResourceVersion, {}}, {1, {}}, kVersionLanguage, 0, std::move(resource)});
    }
    // With nothing to put in, the stub stays byte for byte the same and its layout need not allow
    // rewriting.
    if (written.empty()) return true;
    ByteBuffer rewritten;
    if (!ReplaceResources(stub, replacedTypes, written, rewritten, error)) {
        error = NameOfOption(request, "--stub") + ": cannot give the " + (uninstaller ? "uninstaller" : "installer") +
                " its own icon and version: " + error;
        return false;
    }
    stub = std::move(rewritten);
    return true;
}

}  // namespace sfx::packer
