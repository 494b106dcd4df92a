// `sfxpack build`: package values from the command line, checked with the
// installer's own reader before anything is written.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "checks/exclude_patterns.h"
#include "checks/text_encoding.h"
#include "package/package_layout.h"
#include "utils/bytes.h"
#include "zip/build_progress.h"

namespace sfx::packer {

enum class ValueSource {
    Text,       // the argument itself, UTF-8
    TextFile,   // a file in the request's encoding; BOM dropped, lines ended with CR LF
    BytesFile,  // a file stored as it is
};

struct FieldOption {
    std::string_view name;
    PackageField field;
    ValueSource source;
};

inline constexpr std::array<FieldOption, 11> kFieldOptions = {{
    {"--name", PackageField::SoftwareName, ValueSource::Text},
    {"--licence-title", PackageField::LicenceTitle, ValueSource::Text},
    {"--licence", PackageField::LicenceText, ValueSource::TextFile},
    {"--agreement-title", PackageField::AgreementTitle, ValueSource::Text},
    {"--agreement", PackageField::AgreementText, ValueSource::TextFile},
    {"--icon", PackageField::IconBytes, ValueSource::BytesFile},
    {"--cover", PackageField::CoverBytes, ValueSource::BytesFile},
    {"--run", PackageField::RunAfterInstall, ValueSource::Text},
    {"--kill", PackageField::ProcessesToEnd, ValueSource::Text},
    {"--shortcut", PackageField::ShortcutSpec, ValueSource::Text},
    {"--help-url", PackageField::HelpPageAddress, ValueSource::Text},
}};

// The package-file key of a field, which is its option without the dashes
// (inspect names the fields so); "uninstall" for the uninstall settings (the
// key that asks for them), "uninstall-record" for a record, "uninstaller" for
// the uninstaller the installer writes, "uninstall-record-file" for the
// uninstaller's own field and "archive" for the archive.
inline std::string_view KeyOfField(PackageField field) {
    for (const FieldOption& option : kFieldOptions)
        if (option.field == field) return option.name.substr(2);
    if (field == PackageField::UninstallSettings) return "uninstall";
    if (field == PackageField::UninstallRecord) return "uninstall-record";
    if (field == PackageField::UninstallerImage) return "uninstaller";
    if (field == PackageField::UninstallRecordFile) return "uninstall-record-file";
    return "archive";
}

struct BuildRequest {
    std::string output;
    std::string stub;
    std::string filesFolder;  // exactly one of filesFolder and zipPath is set
    std::string zipPath;
    ExcludePatterns exclude;  // of filesFolder
    std::string packageFile;  // the PACKAGE.toml the options came from, if any
    // Options the package file gave: where, as "FILE:LINE: key".
    std::map<std::string, std::string, std::less<>> fromPackageFile;
    bool strictZip = false;  // refuse a --zip archive the installer cannot take as it is
    bool strict = false;     // refuse to build where the installer would not show a given picture
    std::vector<std::pair<const FieldOption*, std::string>> fields;  // option and its argument
    TextEncoding encoding = TextEncoding::Utf8;  // of the TextFile values
    bool uninstall = false;  // ask for the uninstall entry
    // --version and --publisher, UTF-8: the installer file's version resource,
    // and the uninstall entry with uninstall.
    std::optional<std::string> version;
    std::optional<std::string> publisher;
    ByteBuffer salt;
    std::optional<std::string> signCommand;  // --sign: the shell command, {file} standing for the installer
    std::optional<std::int64_t> fixedTime;  // SOURCE_DATE_EPOCH
    ProgressReport progress;                 // hears how packing --files goes, when set
};

// The option as messages name it: the package-file key when the file gave it.
std::string NameOfOption(const BuildRequest& request, std::string_view option);

struct BuildSummary {
    std::uint64_t installerSize = 0;
    std::uint64_t packageSize = 0;
    std::size_t entryCount = 0;
    std::vector<std::string> notes;     // one line each: what was done to the input
    std::vector<std::string> warnings;  // one line each, the build went on
};

// Writes the installer, or nothing at all when any check fails; `error` is
// then one line for each problem found, each naming the option at fault. The output is never one of the
// inputs, and never part of what is packed.
bool BuildInstaller(const BuildRequest& request, BuildSummary& summary, std::string& error);

}  // namespace sfx::packer
