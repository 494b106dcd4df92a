#include "package_file.h"

#include <array>

#include <toml++/toml.h>

#include "nearest_name.h"
#include "platform/platform.h"

namespace sfx::packer {
namespace {

// Text is passed on as written; the file and folder kinds are resolved against the package file's
// folder, and the input kinds must also exist. A Switch takes a boolean, a TextList one string or
// several.
enum class KeyKind { Text, TextList, InputFile, InputFolder, OutputFile, Switch };

struct PackageKey {
    const char* key;
    const char* option;
    KeyKind kind;
};

constexpr std::array<PackageKey, 26> kPackageKeys = {{
    {"name", "--name", KeyKind::Text},
    {"licence-title", "--licence-title", KeyKind::Text},
    {"licence", "--licence", KeyKind::InputFile},
    {"agreement-title", "--agreement-title", KeyKind::Text},
    {"agreement", "--agreement", KeyKind::InputFile},
    {"encoding", "--encoding", KeyKind::Text},
    {"icon", "--icon", KeyKind::InputFile},
    {"cover", "--cover", KeyKind::InputFile},
    {"run", "--run", KeyKind::Text},
    {"kill", "--kill", KeyKind::Text},
    {"shortcut", "--shortcut", KeyKind::Text},
    {"help-url", "--help-url", KeyKind::Text},
    {"uninstall", "--uninstall", KeyKind::Switch},
    {"version", "--version", KeyKind::Text},
    {"publisher", "--publisher", KeyKind::Text},
    {"files", "--files", KeyKind::InputFolder},
    {"exclude", "--exclude", KeyKind::TextList},
    {"zip", "--zip", KeyKind::InputFile},
    {"output", "-o", KeyKind::OutputFile},
    {"strict-zip", "--strict-zip", KeyKind::Switch},
    {"strict", "--strict", KeyKind::Switch},
    {"quiet", "--quiet", KeyKind::Switch},
    {"stub", "--stub", KeyKind::InputFile},
    {"sign", "--sign", KeyKind::Text},
    {"license", "--licence", KeyKind::InputFile},
    {"license-title", "--licence-title", KeyKind::Text},
}};

const PackageKey* FindKey(std::string_view key) {
    for (const PackageKey& known : kPackageKeys)
        if (key == known.key) return &known;
    return nullptr;
}

bool IsAbsolute(const std::string& path) {
    if (!path.empty() && (path[0] == '/' || path[0] == '\\')) return true;
    // A drive letter counts only with a separator after the colon: C:\dist is absolute, C:dist is
    // not.
    return path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
}

std::string FolderOf(const std::string& path) {
    const std::size_t separator = path.find_last_of("/\\");
    // Keeps the separator so that a relative path can simply be appended: pkg/app.toml gives pkg/,
    // and app.toml gives an empty string.
    return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

std::string Where(const std::string& path, const toml::source_region& source) {
    return path + ":" + std::to_string(source.begin.line) + ": ";
}

// A list of strings (or one string), one option each.
bool ReadTextList(const toml::node& node, const PackageKey& key, const std::string& where,
                  std::vector<OptionValue>& options, std::string& error) {
    if (const auto* one = node.as_string()) {
        options.push_back({key.option, one->get(), where + key.key});
        return true;
    }
    const auto* list = node.as_array();
    bool strings = list != nullptr;
    // Checks every element before one is added, so a list with a wrong element adds nothing. An
    // empty list is accepted and gives no options.
    for (std::size_t i = 0; strings && i < list->size(); ++i) strings = list->get(i)->is_string();
    if (!strings) {
        error = where + key.key + ": expected a list of strings";
        return false;
    }
    for (const toml::node& item : *list) options.push_back({key.option, *item.value<std::string>(), where + key.key});
    return true;
}

}  // namespace

std::vector<std::string_view> PackageFileKeys() {
    std::vector<std::string_view> keys;
    for (const PackageKey& key : kPackageKeys) {
        bool otherSpelling = false;
        // Looks only at the rows before this one, stopping at the row's own address. "license"
        // finds --licence in an earlier row and is left out; 23 of the 25 keys remain.
        for (std::size_t i = 0; &kPackageKeys[i] != &key; ++i)
            otherSpelling = otherSpelling || std::string_view(kPackageKeys[i].option) == key.option;
        if (!otherSpelling) keys.push_back(key.key);
    }
    return keys;
}

bool ReadPackageFile(const std::string& path, std::vector<OptionValue>& options, std::string& error) {
    ByteBuffer text;
    if (!ReadWholeFile(path, text, error)) return false;
    toml::table table;
    try {
        table = toml::parse(text, path);
    } catch (const toml::parse_error& problem) {
        error = Where(path, problem.source()) + "not valid TOML: " + std::string(problem.description());
        return false;
    }
    const std::string folder = FolderOf(path);
    // A toml::table iterates in the order of its keys, not of the file's lines, so with several
    // faults the one reported need not be the topmost.
    for (const auto& [name, node] : table) {
        const PackageKey* key = FindKey(name.str());
        const std::string where = Where(path, name.source());
        if (!key) {
            std::vector<std::string_view> known;
            // Alternative spellings take part too, unlike in PackageFileKeys. For "coverr" the
            // message ends in "did you mean cover?".
            for (const PackageKey& each : kPackageKeys) known.push_back(each.key);
            error = where + "unknown key " + std::string(name.str()) + DidYouMean(name.str(), known);
            return false;
        }
        // Two spellings of one key.
        for (const OptionValue& given : options) {
            // Compares option names, so "license" after "licence" is caught although the keys
            // differ. It runs before this key adds anything, so the repeated options of one list
            // do not clash. Options already in the caller's list count as well.
            if (given.name == key->option) {
                error = where + std::string(name.str()) + ": given already as " + given.origin;
                return false;
            }
        }
        if (key->kind == KeyKind::Switch) {
            const auto* on = node.as_boolean();
            if (!on) {
                error = where + key->key + ": expected true or false";
                return false;
            }
            // False adds nothing and so equals leaving the key out.
            if (on->get()) options.push_back({key->option, std::string(), where + key->key});
            continue;
        }
        if (key->kind == KeyKind::TextList) {
            if (!ReadTextList(node, *key, where, options, error)) return false;
            continue;
        }
        const auto* value = node.as_string();
        if (!value) {
            error = where + key->key + ": expected a string";
            return false;
        }
        std::string resolved = value->get();
        // In pkg/app.toml, a files value of "dist" becomes pkg/dist, whatever the current folder
        // is.
        if (key->kind != KeyKind::Text && !IsAbsolute(resolved)) resolved = folder + resolved;
        // An output file is not looked for, since the build may be about to create it.
        const bool missing = (key->kind == KeyKind::InputFile && !IsRegularFile(resolved)) ||
                             (key->kind == KeyKind::InputFolder && !IsFolder(resolved));
        if (missing) {
            error = where + key->key + ": no such " + (key->kind == KeyKind::InputFolder ? "folder " : "file ") +
                    resolved;
            return false;
        }
        options.push_back({key->option, resolved, where + key->key});
    }
    return true;
}

}  // namespace sfx::packer
