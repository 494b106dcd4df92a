#include <algorithm>
#include <exception>
#include <iostream>
#include <map>
#include <new>
#include <optional>

#include "commands/build_command.h"
#include "commands/default_stub.h"
#include "commands/extract_command.h"
#include "commands/init_command.h"
#include "commands/inspect_command.h"
#include "commands/inspect_json.h"
#include "commands/shown_text.h"
#include "help_text.h"
#include "nearest_name.h"
#include "package/integrity.h"
#include "package_file.h"
#include "platform/platform.h"
#include "sfxkit_version.h"
#include "sfxpack.h"
#include "signing/sign_command.h"

namespace sfx {
namespace {

using packer::BuildRequest;
using packer::kFieldOptions;

// kUsage is for a command line or package file that cannot be used, kFailed for work that was
// started and did not succeed. Scripts can tell the two apart, so a new error path should pick its
// code by that rule.
constexpr int kDone = 0, kFailed = 1, kUsage = 2;

// Set through DrawProgressAlways and read by RunBuild alone; extract decides about its progress
// without it.
bool g_drawProgressAlways = false;

// Names are stored in their main spelling, with synonyms already resolved, so lookups need to ask
// for one name only. A switch is stored with an empty value: its presence is what counts.
struct ParsedArguments {
    std::vector<std::pair<std::string, std::string>> options;  // in command-line order
    std::vector<std::string> positional;

    // Returns the first match, or null when the option was not given. The pointer leads into
    // `options`, so adding an option may invalidate it; RunBuild therefore keeps such pointers
    // only from after AddPackageFile has run.
    const std::string* Find(std::string_view name) const {
        for (const auto& option : options)
            if (option.first == name) return &option.second;
        return nullptr;
    }
};

// Other spellings that build takes for its options.
constexpr std::pair<std::string_view, std::string_view> kBuildSynonyms[] = {
    {"--output", "-o"}, {"--license", "--licence"}, {"--license-title", "--licence-title"}};

// `switches` are options that take no value; `synonyms` give other names of
// known options; `repeatable` ones may be given more than once.
bool ParseArguments(const std::vector<std::string>& args, const std::vector<std::string_view>& known,
                    ParsedArguments& parsed, std::string& error, const std::vector<std::string_view>& switches = {},
                    const std::vector<std::pair<std::string_view, std::string_view>>& synonyms = {},
                    const std::vector<std::string_view>& repeatable = {}) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" and an empty argument count as positional. A "--" does not end the options
        // here: it is looked up like any other name and refused as unknown.
        if (arg.size() < 2 || arg[0] != '-') {
            parsed.positional.push_back(arg);
            continue;
        }
        // Only the first '=' separates, so "--files=a=b" gives the name "--files" and the value
        // "a=b". Without one, `equals` is npos and substr keeps the whole argument.
        const std::size_t equals = arg.find('=');
        const std::string given = arg.substr(0, equals);
        std::string name = given;
        for (const auto& [synonym, option] : synonyms)
            if (given == synonym) name = option;
        const bool isSwitch = std::find(switches.begin(), switches.end(), name) != switches.end();
        if (!isSwitch && std::find(known.begin(), known.end(), name) == known.end()) {
            // The suggestion may be a switch or a synonym as well as a known option, so all three
            // lists are offered to DidYouMean.
            std::vector<std::string_view> names = known;
            names.insert(names.end(), switches.begin(), switches.end());
            for (const auto& synonym : synonyms) names.push_back(synonym.first);
            error = "unknown option " + given + packer::DidYouMean(given, names);
            return false;
        }
        // Compared after synonyms are resolved, so "-o a.exe --output b.exe" is caught too and
        // reported as "-o is given twice (--output is -o)".
        if (parsed.Find(name) && std::find(repeatable.begin(), repeatable.end(), name) == repeatable.end()) {
            error = name + " is given twice" + (given != name ? " (" + given + " is " + name + ")" : "");
            return false;
        }
        if (isSwitch) {
            if (equals != std::string::npos) {
                error = name + " takes no value";
                return false;
            }
            parsed.options.emplace_back(name, std::string());
        } else if (equals != std::string::npos) {
            parsed.options.emplace_back(name, arg.substr(equals + 1));
        } else if (i + 1 < args.size()) {
            // The next argument is taken as the value whatever it looks like, so a value may start
            // with '-'. Advancing `i` keeps it from being parsed again as an option.
            parsed.options.emplace_back(name, args[++i]);
        } else {
            error = name + " needs a value";
            return false;
        }
    }
    return true;
}

// One line, and where the whole usage is.
int UsageError(std::ostream& err, const std::string& problem, std::string_view command = {}) {
    err << "sfxpack: " << problem << "\ntry 'sfxpack " << command << (command.empty() ? "" : " ") << "--help'\n";
    return kUsage;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The installer is written beside the output first, so its folder must be
// there, and the output must be no folder. `option` names -o for messages.
bool CheckOutputPath(const std::string& output, const std::string& option, std::string& error) {
    // A trailing separator marks a folder even when nothing exists there yet, since no file name
    // is left to write to.
    if ((!output.empty() && IsSeparator(output.back())) || packer::IsFolder(output)) {
        std::string folder = output;
        while (folder.size() > 1 && IsSeparator(folder.back())) folder.pop_back();
        error = option + ": " + output + " is a folder; give the installer's file name, as in " + folder +
                "/setup.exe";
        return false;
    }
    const std::size_t separator = output.find_last_of("/\\");
    // A bare file name goes to the current folder and "/setup.exe" to the root, so there is no
    // parent folder to look for.
    if (separator == std::string::npos || separator == 0) return true;
    const std::string folder = output.substr(0, separator);
    if (packer::IsFolder(folder)) return true;
    // The first folder on the way that is missing, or is a file.
    std::string missing = folder;
    // Shortens the path until its parent exists. For "a/b/c/setup.exe" with only "a" present,
    // `missing` goes from "a/b/c" to "a/b" and stops, because "a" is a folder. If "a" is a file
    // instead, the walk ends at "a" and the message says so.
    for (std::size_t up; (up = missing.find_last_of("/\\")) != std::string::npos && up > 0;) {
        if (packer::IsFolder(missing.substr(0, up))) break;
        missing.resize(up);
    }
    error = option + ": " + missing +
            (packer::IsRegularFile(missing) ? " is a file, not a folder" : ": no such folder") + ", so " + output +
            " cannot be written (sfxpack creates no folders)";
    return false;
}

// The digit's value 0 to 15, or -1 for any other character, which the caller must test before
// combining two digits.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The salt given with --salt-hex, or the built-in one. The value itself is
// never echoed.
bool ReadSalt(const ParsedArguments& parsed, ByteBuffer& salt, std::string& error) {
    const std::string* hex = parsed.Find("--salt-hex");
    if (!hex) {
        salt = ByteBuffer(BuiltInPackageSalt());
        return true;
    }
    salt.clear();
    // The length is tested in the loop condition, so a text of the wrong length leaves `salt`
    // empty. A bad digit leaves it short. Both then fail the one size test after the loop.
    for (std::size_t i = 0; hex->size() == 2 * kPackageSaltSize && i < hex->size(); i += 2) {
        const int high = HexDigit((*hex)[i]), low = HexDigit((*hex)[i + 1]);
        if (high < 0 || low < 0) break;
        // Two digits make one byte, the high one first: "2c" gives 2 * 16 + 12 = 44.
        salt += char(high * 16 + low);
    }
    if (salt.size() == kPackageSaltSize) return true;
    error = "--salt-hex: expected 158 hexadecimal digits (79 bytes)";
    return false;
}

// An unset variable is no error and leaves `fixedTime` empty. A variable that is set must hold
// digits alone: an empty text, a sign or a space is refused.
bool ReadFixedTime(std::optional<std::int64_t>& fixedTime, std::string& error) {
    const std::optional<std::string> text = packer::EnvironmentValue("SOURCE_DATE_EPOCH");
    if (!text) return true;
    std::int64_t value = 0;
    // Eighteen digits are at most 999999999999999999, which fits a signed 64-bit integer (about
    // 9.2 * 10^18), so the sum below cannot overflow.
    const bool digitsOnly = !text->empty() && text->size() <= 18 &&
                            std::all_of(text->begin(), text->end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digitsOnly) {
        error = "SOURCE_DATE_EPOCH: expected a whole number of seconds since 1970";
        return false;
    }
    for (char c : *text) value = value * 10 + (c - '0');
    fixedTime = value;
    return true;
}

// Compares exactly, letter case included, so "PACKAGE.TOML" does not count as a package file. The
// size test comes first because the subtraction would wrap around for a shorter text.
bool EndsWith(const std::string& text, std::string_view end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A PACKAGE.toml argument: its keys join the options, except those the command
// line gives itself (--files and --zip count as one).
bool AddPackageFile(ParsedArguments& parsed, std::string& packageFile,
                    std::map<std::string, std::string, std::less<>>& origins, std::string& error) {
    // Anything else stays in `positional` and is no error here; RunBuild then reports it as an
    // unexpected argument.
    if (parsed.positional.size() != 1 || !EndsWith(parsed.positional.front(), ".toml")) return true;
    std::vector<packer::OptionValue> fromFile;
    if (!packer::ReadPackageFile(parsed.positional.front(), fromFile, error)) return false;
    packageFile = parsed.positional.front();
    parsed.positional.clear();
    // Taken before the loop adds anything, so it speaks of the command line alone. If the file
    // gives both sources, both are added and RunBuild's test for exactly one source refuses them.
    const bool sourceGiven = parsed.Find("--files") || parsed.Find("--zip");
    std::size_t excludes = 0;
    for (auto& [name, value, origin] : fromFile) {
        // The file's excludes go first, so that the command line's can take paths back in.
        if (name == "--exclude") {
            origins.emplace(name, std::move(origin));
            // Inserting at a growing index keeps the file's own order: excludes A and B from the
            // file and C from the command line end up as A, B, C.
            parsed.options.emplace(parsed.options.begin() + std::ptrdiff_t(excludes++), name, std::move(value));
            continue;
        }
        const bool isSource = name == "--files" || name == "--zip";
        // A value given on the command line wins, and the file's is dropped without an origin, so
        // messages then name the option. With --files on the command line, a --zip from the file
        // is dropped as well.
        if ((isSource && sourceGiven) || parsed.Find(name)) continue;
        // Must come before the next statement, which moves `name` away.
        origins.emplace(name, std::move(origin));
        parsed.options.emplace_back(std::move(name), std::move(value));
    }
    return true;
}

int RunBuild(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::vector<std::string_view> known = {"-o", "--stub", "--files", "--zip", "--salt-hex", "--encoding", "--exclude",
                                           "--version", "--publisher", "--sign"};
    for (const auto& option : kFieldOptions) known.push_back(option.name);
    ParsedArguments parsed;
    std::string error;
    std::vector<std::pair<std::string_view, std::string_view>> synonyms(std::begin(kBuildSynonyms),
                                                                         std::end(kBuildSynonyms));
    if (!ParseArguments(args, known, parsed, error, {"--strict-zip", "--strict", "--quiet", "--uninstall"}, synonyms,
                        {"--exclude"}))
        return UsageError(err, error, "build");
    std::string packageFile;
    std::map<std::string, std::string, std::less<>> origins;
    if (!parsed.positional.empty() && !AddPackageFile(parsed, packageFile, origins, error)) {
        err << "sfxpack: " << error << '\n';
        return kUsage;
    }
    if (!parsed.positional.empty())
        return UsageError(err, "unexpected argument " + parsed.positional.front(), "build");
    const std::string* output = parsed.Find("-o");
    const std::string* stub = parsed.Find("--stub");
    const std::string* files = parsed.Find("--files");
    const std::string* zip = parsed.Find("--zip");
    if (!output) return UsageError(err, "build needs -o OUT.exe", "build");
    if (!files == !zip)
        return UsageError(err, "build needs exactly one of --files DIR and --zip ARCHIVE.zip", "build");
    if (files && parsed.Find("--strict-zip"))
        return UsageError(err, "--strict-zip goes with --zip, not --files", "build");
    if (zip && parsed.Find("--exclude"))
        return UsageError(err, "--exclude goes with --files, not --zip", "build");
    const bool uninstall = parsed.Find("--uninstall") != nullptr;
    const auto outputOrigin = origins.find("-o");
    if (!CheckOutputPath(*output, outputOrigin == origins.end() ? "-o" : outputOrigin->second, error)) {
        err << "sfxpack: " << error << '\n';
        return kUsage;
    }

    BuildRequest request;
    request.output = *output;
    request.packageFile = packageFile;
    request.fromPackageFile = std::move(origins);
    if (stub) {
        request.stub = *stub;
    } else if (!packer::FindDefaultStub(packer::OwnProgramFolder(), request.stub, error)) {
        err << "sfxpack: " << error << '\n';
        return kUsage;
    }
    request.filesFolder = files ? *files : std::string();
    request.zipPath = zip ? *zip : std::string();
    request.strictZip = parsed.Find("--strict-zip") != nullptr;
    request.strict = parsed.Find("--strict") != nullptr;
    request.uninstall = uninstall;
    if (const std::string* version = parsed.Find("--version")) request.version = *version;
    if (const std::string* publisher = parsed.Find("--publisher")) request.publisher = *publisher;
    if (!ReadSalt(parsed, request.salt, error)) return UsageError(err, error, "build");
    if (const std::string* sign = parsed.Find("--sign")) {
        if (const std::string problem = packer::SignCommandProblem(*sign); !problem.empty())
            return UsageError(err, packer::NameOfOption(request, "--sign") + ": " + problem, "build");
        request.signCommand = *sign;
    }
    if (const std::string* encoding = parsed.Find("--encoding");
        encoding && !packer::ParseTextEncoding(*encoding, request.encoding))
        return UsageError(err, packer::NameOfOption(request, "--encoding") + ": expected gbk, utf-8 or utf-16, not " +
                                   *encoding, "build");
    for (const auto& [name, value] : parsed.options)
        if (name == "--exclude" && !request.exclude.Add(value, error))
            return UsageError(err, packer::NameOfOption(request, "--exclude") + ": " + error, "build");
    for (const auto& [name, value] : parsed.options)
        for (const auto& option : kFieldOptions)
            if (option.name == name) request.fields.emplace_back(&option, value);
    const bool quiet = parsed.Find("--quiet") != nullptr;
    std::optional<packer::ProgressDisplay> progress;
    // The drawing's carriage returns go to the terminal as they are.
    std::ostream& drawing = packer::UnescapedStream(err);
    if (!quiet && (g_drawProgressAlways || (&drawing == &std::cerr && packer::StandardErrorIsTerminal()))) {
        progress.emplace(drawing);
        request.progress = [&progress](const packer::ProgressCounts& counts) { progress->Update(counts); };
    }
    packer::BuildSummary summary;
    const bool built = ReadFixedTime(request.fixedTime, error) && packer::BuildInstaller(request, summary, error);
    if (progress) progress->Finish();
    for (const std::string& note : summary.notes)
        if (!quiet) out << "sfxpack: " << note << '\n';
    for (const std::string& warning : summary.warnings) err << "sfxpack: warning: " << warning << '\n';
    if (!built) {
        // One line for each problem found.
        for (std::size_t start = 0; start <= error.size();) {
            const std::size_t end = std::min(error.find('\n', start), error.size());
            err << "sfxpack: " << error.substr(start, end - start) << '\n';
            start = end + 1;
        }
        return kFailed;
    }
    out << "wrote " << request.output << ": " << summary.installerSize << " bytes (package " << summary.packageSize
        << " bytes, " << summary.entryCount << " archive entries)\n";
    return kDone;
}

int RunInspect(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    ParsedArguments parsed;
    std::string error;
    if (!ParseArguments(args, {"--salt-hex"}, parsed, error, {"--json"})) return UsageError(err, error, "inspect");
    if (parsed.positional.size() != 1) return UsageError(err, "inspect needs exactly one FILE", "inspect");
    ByteBuffer salt;
    // Read before the file is opened, so a mistyped salt is reported as a usage error and not as a
    // file that does not verify.
    if (!ReadSalt(parsed, salt, error)) return UsageError(err, error, "inspect");
    if (parsed.Find("--json")) return packer::InspectInstallerAsJson(parsed.positional.front(), salt, out, err);
    return packer::InspectInstaller(parsed.positional.front(), salt, out, err);
}

int RunExtract(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    ParsedArguments parsed;
    std::string error;
    if (!ParseArguments(args, {"--salt-hex"}, parsed, error, {"--force", "--all"}))
        return UsageError(err, error, "extract");
    if (parsed.positional.size() != 2) return UsageError(err, "extract needs FILE and DIR", "extract");
    packer::ExtractRequest request;
    request.file = parsed.positional[0];
    request.folder = parsed.positional[1];
    request.force = parsed.Find("--force") != nullptr;
    request.all = parsed.Find("--all") != nullptr;
    if (!ReadSalt(parsed, request.salt, error)) return UsageError(err, error, "extract");
    // The wrapper is unpacked first, because `out` itself is never std::cout here: RunSfxpack
    // passes a wrapping stream.
    request.showProgress = &packer::UnescapedStream(out) == &std::cout && packer::StandardOutputIsTerminal();
    return packer::ExtractInstallerOrArchive(request, out, err);
}

// The commands, and those with a usage of their own.
const std::vector<std::string_view> kCommands = {"build", "inspect", "extract", "init", "help", "version"};
// Suggestions for a mistyped "help X" come from this list, so they do not lead to a command
// without a usage text.
const std::vector<std::string_view> kCommandsWithHelp = {"build", "inspect", "extract", "init"};

bool IsHelp(const std::string& arg) { return arg == "--help" || arg == "-h"; }

// Takes its own copy of the arguments because it removes the command's name; the Run functions get
// only what follows it.
int Dispatch(std::vector<std::string> args, std::ostream& out, std::ostream& err) {
    if (args.empty()) return UsageError(err, "no command given");
    const std::string command = args.front();
    args.erase(args.begin());
    // "--help" counts anywhere after the command, even where an option would take it as its value,
    // while "-h" counts only directly after the command.
    const bool helpAsked = std::find(args.begin(), args.end(), "--help") != args.end();
    if (IsHelp(command) || (command == "help" && (args.empty() || IsHelp(args.front())))) {
        out << packer::HelpText("");
        return kDone;
    }
    // `sfxpack help build` and `sfxpack build --help`: that command's usage alone.
    const std::string& asked = command == "help" ? args.front() : command;
    // For "help" the arguments cannot be empty here, since that case has returned above; the call
    // of args.front() for `asked` relies on it.
    if (command == "help" || helpAsked || (!args.empty() && IsHelp(args.front()))) {
        const std::string text = packer::HelpText(asked);
        if (text.empty())
            return UsageError(err, "unknown command " + asked + packer::DidYouMean(asked, kCommandsWithHelp));
        out << text;
        return kDone;
    }
    // Looks at the first word only, so it does not clash with build's own --version option, which
    // takes a value.
    if (command == "--version" || command == "version") {
        out << "sfxpack " SFXKIT_VERSION "\n";
        return kDone;
    }
    if (command == "build") return RunBuild(args, out, err);
    if (command == "inspect") return RunInspect(args, out, err);
    if (command == "extract") return RunExtract(args, out, err);
    if (command == "init") {
        // rfind with position 0 tests only the start of the text, so "my-folder" is accepted and
        // "--force" is refused.
        if (args.size() > 1 || (!args.empty() && args.front().rfind('-', 0) == 0))
            return UsageError(err, "init takes one FOLDER at most", "init");
        return packer::WriteStarterPackageFile(args.empty() ? "." : args.front(), out, err);
    }
    return UsageError(err, "unknown command " + command + packer::DidYouMean(command, kCommands));
}

}  // namespace

// Takes effect for builds started afterwards, and stays set until it is called again.
void DrawProgressAlways(bool always) { g_drawProgressAlways = always; }

int RunSfxpack(std::vector<std::string> args, std::ostream& rawOut, std::ostream& rawErr) {
    // All that is printed passes one escaping of control characters.
    packer::ShownTextStream out(rawOut), err(rawErr);
    // The library's boundary: nothing may escape as an exception.
    try {
        return Dispatch(std::move(args), out, err);
    } catch (const std::bad_alloc&) {
        // Caught before std::exception, its base class, which would otherwise take it. The text is
        // a literal, so no message has to be put together when memory is short.
        err << "sfxpack: out of memory\n";
    } catch (const std::exception& exception) {
        err << "sfxpack: " << exception.what() << '\n';
    } catch (...) {
        err << "sfxpack: unexpected failure\n";
    }
    // Reached only after an exception; a normal run returns the command's own code from inside the
    // try block.
    return kFailed;
}

}  // namespace sfx
