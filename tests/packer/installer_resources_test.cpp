// The installer file's own icon and version resource: written into the real
// MinGW-built stub, read back with the packer's PE reader and, where it is
// installed, with wrestool (icoutils); the headers and checksum that follow.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>

#include "commands/default_stub.h"
#include "commands/uninstaller_image.h"
#include "package/installer_image.h"
#include "package/integrity.h"
#include "packer_test_support.h"
#include "pe/file_resources.h"
#include "pe/pe_image.h"
#include "platform/platform.h"
#include "support/pe_image_builder.h"

namespace sfx::packer::testing {
namespace {

namespace fs = std::filesystem;

// The stubs of the win32 and win64 builds beside this build (or, on Windows,
// the one beside the test program), those that are there.
std::vector<std::string> RealStubs() {
    // The relative paths are appended as they are, so this folder has to end with a separator. An
    // empty result is normal where no such build exists, and callers either skip or add a stub of
    // their own.
    const std::string folder = OwnProgramFolder();
    std::vector<std::string> stubs;
    for (const std::string& candidate :
         {DefaultStubCandidates(folder)[1], folder + "../../../win32/src/stub/sfxstub.exe",
          folder + "../../../win64/src/stub/sfxstub.exe"})
        if (IsRegularFile(candidate)) stubs.push_back(candidate);
    return stubs;
}

// What one parse of an executable yields. The resources are found by way of the headers, so the
// two are read in that order and kept together.
struct ReadImage {
    PeHeaders headers;
    std::vector<ResourceEntry> resources;
};

// Uses EXPECT because GoogleTest's ASSERT macros return without a value and do not compile in a
// function that returns one. After a failure the caller gets whatever was read so far, so it has
// to check counts before it indexes.
ReadImage ReadBack(ByteView image) {
    ReadImage read;
    std::string error;
    EXPECT_TRUE(ReadPeHeaders(image, read.headers, error)) << error;
    EXPECT_TRUE(ReadResources(image, read.headers, read.resources, error)) << error;
    return read;
}

// The pointers refer into image.resources: the image must be a named object that outlives them,
// not a temporary. A resource type is either a number or a name, so one with a name is passed over
// whatever its number holds. The order is that of the image.
std::vector<const ResourceEntry*> OfType(const ReadImage& image, std::uint16_t type) {
    std::vector<const ResourceEntry*> found;
    for (const ResourceEntry& resource : image.resources)
        if (resource.type.number == type && resource.type.name.empty()) found.push_back(&resource);
    return found;
}

// Returns the first match as a pointer into `headers`, or null when there is none; callers keep
// the headers alive and test the pointer.
const PeSection* Named(const PeHeaders& headers, const std::string& name) {
    for (const PeSection& section : headers.sections)
        if (section.name == name) return &section;
    return nullptr;
}

#ifndef _WIN32
// Standard output of a shell command, or nothing when the command failed.
std::optional<std::string> CommandOutput(const std::string& command) {
    // The command goes through the shell, so a program that is not installed gives a nonzero
    // status and no value, not an error here.
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return std::nullopt;
    std::string out;
    char buffer[4096];
    // Read to the end before pclose, since a command that still has output to write could
    // otherwise fail on the closed pipe. Success with no output gives an empty string, which
    // differs from no value.
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    return pclose(pipe) == 0 ? std::optional(out) : std::nullopt;
}
#endif

// Holds a small file tree and an icon with three images. Build writes to the same setup.exe each
// time, so a test that needs an earlier result has to read or rename it first.
class InstallerResources : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(FsPath(temp.Path("files/App")));
        WriteFile(temp.Path("files/App/App.exe"), "MZ program");
        WriteFile(temp.Path("app.ico"), icon);
    }

    CliRun Build(const std::string& stub, std::vector<std::string> extra) {
        std::vector<std::string> args = {"build", "-o", temp.Path("setup.exe"), "--stub", stub,
                                         "--files", temp.Path("files")};
        // The options of the test come last, behind the ones that every build here shares.
        args.insert(args.end(), extra.begin(), extra.end());
        return RunCli(args);
    }

    TempFolder temp;
    // Initialised with the object, so it is ready when SetUp writes it to app.ico; tests compare
    // extracted images with these bytes.
    const std::string icon = sfx::test::MakeIconFile({48, 32, 16});
};

// Compares the stub before with the installer after, in this order: checksum, sections, icon and
// manifest, version, package, and last an independent reader. Each stub that is found goes through
// the whole sequence.
TEST_F(InstallerResources, TheRealStubCarriesTheIconAndTheVersionAndStillHoldsItsPackage) {
    const std::vector<std::string> stubs = RealStubs();
    if (stubs.empty()) GTEST_SKIP() << "no MinGW-built stub beside this build (the win32 and win64 presets make them)";
    for (const std::string& stubPath : stubs) {
        SCOPED_TRACE(stubPath);
        const ByteBuffer stub = ReadFile(stubPath);
        const CliRun run = Build(stubPath, {"--icon", temp.Path("app.ico"), "--name", "示例软件", "--version",
                                            "2.4.1 beta", "--publisher", "示例公司"});
        // Everything below reads setup.exe, which after a failed build would be missing or left
        // from the stub before.
        ASSERT_EQ(run.status, 0) << run.err;
        const ByteBuffer installer = ReadFile(temp.Path("setup.exe"));
        const ReadImage before = ReadBack(stub);
        const ReadImage after = ReadBack(installer);

        // The linker's own checksum of the stub is what the packer computes,
        // and the installer's covers the whole installer.
        EXPECT_EQ(ComputePeChecksum(stub, before.headers.checksumAt), before.headers.checksum);
        EXPECT_EQ(ComputePeChecksum(installer, after.headers.checksumAt), after.headers.checksum);
        // Zero is the usual value of an executable without a checksum, so it is ruled out
        // separately.
        EXPECT_NE(after.headers.checksum, 0u);

        // The same sections; the relocations, moved behind the larger resources, unchanged.
        ASSERT_EQ(after.headers.sections.size(), before.headers.sections.size());
        const PeSection* rsrc = Named(after.headers, ".rsrc");
        const PeSection* reloc = Named(after.headers, ".reloc");
        const PeSection* oldReloc = Named(before.headers, ".reloc");
        // The pointers are used from here on, so a missing section has to stop the test first.
        ASSERT_TRUE(rsrc && reloc && oldReloc);
        // Windows finds resources and relocations through these directory entries and not by
        // section name, so both have to follow when the sections grow or move.
        EXPECT_EQ(after.headers.directories[kResourceDirectory].rva, rsrc->virtualAddress);
        EXPECT_EQ(after.headers.directories[kResourceDirectory].size, rsrc->virtualSize);
        EXPECT_EQ(after.headers.directories[kBaseRelocationDirectory].rva, reloc->virtualAddress);
        // In the file the relocations follow the resources without a gap; in memory they need only
        // start behind them, because sections begin at multiples of the section alignment.
        EXPECT_EQ(reloc->rawOffset, rsrc->rawOffset + rsrc->rawSize);
        EXPECT_GE(reloc->virtualAddress, rsrc->virtualAddress + rsrc->virtualSize);
        EXPECT_EQ(installer.substr(reloc->rawOffset, reloc->rawSize), stub.substr(oldReloc->rawOffset, oldReloc->rawSize));
        EXPECT_EQ(after.headers.sizeOfImage % after.headers.sectionAlignment, 0u);
        // Adding 0xFFF before the integer division rounds up to whole pages: a virtual size of
        // 0x1234 gives 0x2233, divided and multiplied again 0x2000.
        EXPECT_EQ(after.headers.sizeOfImage, reloc->virtualAddress + (reloc->virtualSize + 0xFFF) / 0x1000 * 0x1000);
        // The relocations keep their size, so the header's total may grow only by what the
        // resource section gained in the file.
        EXPECT_EQ(after.headers.sizeOfInitializedData - before.headers.sizeOfInitializedData,
                  rsrc->rawSize - Named(before.headers, ".rsrc")->rawSize);

        // Three images and their directory replace the stub's; the manifest stays as it was.
        const auto images = OfType(after, kResourceIcon);
        // Guards the indexing below and shows that no image of the stub's own icon is left among
        // the new ones.
        ASSERT_EQ(images.size(), 3u);
        for (std::size_t i = 0; i < images.size(); ++i) {
            // An icon file starts with 6 bytes of header, followed by 16 bytes for each image,
            // with the data's size at 8 and its offset at 12. For the second image, i = 1, these
            // are read at 30 and 34.
            const std::uint32_t size = ReadLittleEndian32(BytePointer(icon) + 6 + 16 * i + 8);
            const std::uint32_t offset = ReadLittleEndian32(BytePointer(icon) + 6 + 16 * i + 12);
            EXPECT_EQ(images[i]->data, icon.substr(offset, size)) << "image " << i + 1;
        }
        ASSERT_EQ(OfType(after, kResourceGroupIcon).size(), 1u);
        EXPECT_EQ(OfType(after, kResourceGroupIcon)[0]->name.number, 1) << "the window class takes icon 1";
        ASSERT_EQ(OfType(after, kResourceManifest).size(), 1u);
        // The manifest has to survive byte for byte, as Windows reads it when it starts the
        // program.
        EXPECT_EQ(OfType(after, kResourceManifest)[0]->data, OfType(before, kResourceManifest)[0]->data);

        const auto versions = OfType(after, kResourceVersion);
        ASSERT_EQ(versions.size(), 1u);
        EXPECT_EQ(versions[0]->language, kVersionLanguage);
        VersionStrings version;
        ASSERT_TRUE(ReadVersionResource(versions[0]->data, version));
        // The numeric version holds only numbers, so "2.4.1 beta" becomes 2, 4, 1 and a filling 0,
        // while the strings below keep the text in full.
        EXPECT_EQ(version.fileVersion, (std::array<std::uint16_t, 4>{2, 4, 1, 0}));
        const std::map<std::string, std::u16string> strings = {
            {"CompanyName", u"示例公司"},       {"FileDescription", u"示例软件"}, {"FileVersion", u"2.4.1 beta"},
            {"OriginalFilename", u"setup.exe"}, {"ProductName", u"示例软件"},     {"ProductVersion", u"2.4.1 beta"}};
        // Whole maps are compared, so an additional string left over from the stub fails as well
        // as a missing one.
        EXPECT_EQ(version.strings, strings);

        // The package is where the installer looks for it.
        EXPECT_EQ(RunCli({"inspect", temp.Path("setup.exe")}).status, 0);
        // The installer's stub part, given as the stub again, builds the same installer.
        MemoryByteSource source(installer);
        ByteBuffer again;
        // Takes the stub back out of the finished installer, with the icon and version already in
        // it. Building on it must replace these, not add to them.
        ASSERT_TRUE(CopyInstallerStub(source, again));
        WriteFile(temp.Path("again.exe"), again);
        // Moves the first installer out of the way of the next Build; wrestool reads it under the
        // new name.
        fs::rename(FsPath(temp.Path("setup.exe")), FsPath(temp.Path("first.exe")));
        ASSERT_EQ(Build(temp.Path("again.exe"), {"--icon", temp.Path("app.ico"), "--name", "示例软件", "--version",
                                                 "2.4.1 beta", "--publisher", "示例公司"})
                      .status,
                  0);
        EXPECT_TRUE(ReadFile(temp.Path("setup.exe")) == installer);

#ifndef _WIN32
        // wrestool reads the same: the icon group as the icon file again
        // (it pads what it writes with zeros), the version in simplified Chinese.
        const std::string quoted = "'" + temp.Path("first.exe") + "'";
        // A failed command, such as one that is not installed, leads to the else branch: the test
        // then passes on the packer's own reader alone and says so.
        if (const auto listing = CommandOutput("wrestool -l " + quoted + " 2>&1")) {
            // Type 16 is the version resource, and 2052 is 0x804 in decimal, the language number
            // of simplified Chinese.
            EXPECT_NE(listing->find("--type=16 --name=1 --language=2052 [type=version"), std::string::npos) << *listing;
            const std::optional<std::string> extracted = CommandOutput("wrestool -x -t14 " + quoted);
            ASSERT_TRUE(extracted);
            // Type 14 is the icon group, which wrestool joins with its images into an icon file.
            // The start must be the original and the rest zeros; with no padding the second search
            // finds nothing either.
            EXPECT_EQ(extracted->substr(0, icon.size()), icon);
            EXPECT_EQ(extracted->find_first_not_of('\0', icon.size()), std::string::npos);
        } else {
            std::printf("wrestool (icoutils) is not installed: only the packer's own reader was used\n");
        }
#endif
        // Leaves the folder as the next stub's round expects it.
        fs::remove(FsPath(temp.Path("first.exe")));
    }
}

// The uninstaller the installer carries has the installer's icon and strings
// but for FileDescription ("<name> 卸载程序") and OriginalFilename, a checksum
// over its whole file, and the uninstaller's package: in the real stubs and
// in a minimal one, which gets its resource section anew.
TEST_F(InstallerResources, TheUninstallerCarriesTheIconAndAVersionOfItsOwn) {
    std::vector<std::string> stubs = RealStubs();
    WriteFile(temp.Path("minimal.exe"), sfx::test::MakePeImage());
    // The made image keeps the list from being empty, so this test has something to run on even
    // without the real stubs and does not skip.
    stubs.push_back(temp.Path("minimal.exe"));
    const std::string setup = temp.Path("setup.exe"), uninstall = temp.Path("uninstall.exe");
    for (const std::string& stubPath : stubs) {
        SCOPED_TRACE(stubPath);
        const CliRun run = Build(stubPath, {"--icon", temp.Path("app.ico"), "--name", "示例软件", "--version",
                                            "2.4.1 beta", "--publisher", "示例公司", "--uninstall"});
        ASSERT_EQ(run.status, 0) << run.err;
        // An empty result means that none was found in the installer, and there would be nothing
        // to read back.
        const ByteBuffer uninstaller = UninstallerOf(setup);
        ASSERT_FALSE(uninstaller.empty());
        // Named variables, since OfType below hands out pointers into them.
        const ReadImage installer = ReadBack(ReadFile(setup)), read = ReadBack(uninstaller);
        EXPECT_EQ(ComputePeChecksum(uninstaller, read.headers.checksumAt), read.headers.checksum);
        EXPECT_NE(read.headers.checksum, 0u);
        // The function returns a description of the problem, so empty text is the good case.
        EXPECT_EQ(UninstallerPackageProblem(uninstaller, BuiltInPackageSalt()), "");
        for (const std::uint16_t type : {kResourceIcon, kResourceGroupIcon, kResourceManifest}) {
            const auto ours = OfType(read, type), installers = OfType(installer, type);
            // Equal counts let the minimal stub pass, which may have no manifest in either file.
            // The count of icon groups is therefore checked on its own after the loop, where 0 and
            // 0 would not do.
            ASSERT_EQ(ours.size(), installers.size()) << "type " << type;
            for (std::size_t i = 0; i < ours.size(); ++i) EXPECT_EQ(ours[i]->data, installers[i]->data) << type;
        }
        EXPECT_EQ(OfType(read, kResourceGroupIcon).size(), 1u);
        const auto versions = OfType(read, kResourceVersion);
        ASSERT_EQ(versions.size(), 1u);
        EXPECT_EQ(versions[0]->language, kVersionLanguage);
        VersionStrings version;
        ASSERT_TRUE(ReadVersionResource(versions[0]->data, version));
        EXPECT_EQ(version.fileVersion, (std::array<std::uint16_t, 4>{2, 4, 1, 0}));
        // Two strings differ from the installer's: the description gets the uninstaller's suffix,
        // and the original file name is uninstall.exe whatever the installer is called.
        const std::map<std::string, std::u16string> strings = {
            {"CompanyName", u"示例公司"},           {"FileDescription", u"示例软件 卸载程序"},
            {"FileVersion", u"2.4.1 beta"},         {"OriginalFilename", u"uninstall.exe"},
            {"ProductName", u"示例软件"},           {"ProductVersion", u"2.4.1 beta"}};
        EXPECT_EQ(version.strings, strings);

        // inspect reports it in the installer, and reads it as an uninstaller on its own.
        CliRun inspect = RunCli({"inspect", setup});
        EXPECT_EQ(inspect.status, 0) << inspect.out;
        // The three lines are matched as one block, with the exact size, so that the package and
        // signature lines are known to belong to the uninstaller and not to the installer around
        // it.
        EXPECT_NE(inspect.out.find("\nuninstaller: " + std::to_string(uninstaller.size()) +
                                   " bytes\n  package: ok, the uninstaller's (its record in uninstall.dat)\n"
                                   "  signature: none\n"),
                  std::string::npos)
            << inspect.out;
        // Written out as a file of its own, because inspect has to recognise it without the
        // installer.
        WriteFile(uninstall, uninstaller);
        inspect = RunCli({"inspect", uninstall});
        EXPECT_EQ(inspect.status, 0) << inspect.out;
        EXPECT_NE(inspect.out.find("\nuninstall-record-file: uninstall.dat\n  an uninstaller: it removes what the "
                                   "record in uninstall.dat beside it lists\ncheck: ok\nsignature: none\n"),
                  std::string::npos)
            << inspect.out;
        // An uninstaller unpacks nothing, so its report must not mention an archive, not even an
        // empty one.
        EXPECT_EQ(inspect.out.find("archive"), std::string::npos) << inspect.out;
        inspect = RunCli({"inspect", "--json", uninstall});
        EXPECT_EQ(inspect.status, 0) << inspect.out;
        EXPECT_NE(inspect.out.find(R"("kind" : "uninstaller")"), std::string::npos) << inspect.out;

#ifndef _WIN32
        // wrestool reads the same strings, UTF-16 in simplified Chinese.
        if (const auto listing = CommandOutput("wrestool -l '" + uninstall + "' 2>&1")) {
            EXPECT_NE(listing->find("--type=16 --name=1 --language=2052 [type=version"), std::string::npos) << *listing;
            // With --raw the resource comes out as its stored bytes, which the search for UTF-16
            // text needs.
            const std::optional<std::string> extracted = CommandOutput("wrestool -x --raw -t16 '" + uninstall + "'");
            ASSERT_TRUE(extracted);
            for (const std::u16string text : {u"FileDescription", u"示例软件 卸载程序", u"uninstall.exe"}) {
                // Views the text's memory as bytes, two for each UTF-16 unit. This matches the
                // resource on little-endian machines, as version strings are stored that way.
                const std::string bytes(reinterpret_cast<const char*>(text.data()), text.size() * 2);
                EXPECT_NE(extracted->find(bytes), std::string::npos);
            }
        } else {
            std::printf("wrestool (icoutils) is not installed: only the packer's own reader was used\n");
        }
#endif
    }
}

// Covers the two cases in which the stub's icon stays: no option at all, where nothing may change,
// and an icon option whose file does not qualify, where only the version resource is new.
TEST_F(InstallerResources, WithoutIconOrTextsTheStubKeepsItsOwnResources) {
    const std::vector<std::string> stubs = RealStubs();
    if (stubs.empty()) GTEST_SKIP() << "no MinGW-built stub beside this build";
    const ByteBuffer stub = ReadFile(stubs.front());
    const ReadImage before = ReadBack(stub);
    // No name, version or publisher, no icon: the stub's bytes, the checksum aside.
    ASSERT_EQ(Build(stubs.front(), {}).status, 0);
    ByteBuffer installer = ReadFile(temp.Path("setup.exe"));
    // The installer's checksum covers the package too and so differs from the stub's. Putting the
    // stub's four bytes back lets the rest be compared in one go.
    installer.replace(before.headers.checksumAt, 4, stub.substr(before.headers.checksumAt, 4));
    EXPECT_EQ(installer.substr(0, stub.size()), stub);
    // A picture that is no icon file leaves the stub's icon, with a warning; the name still names the file.
    WriteFile(temp.Path("picture.bmp"), "BM not really");
    const CliRun run = Build(stubs.front(), {"--icon", temp.Path("picture.bmp"), "--name", "App"});
    // An unsuitable picture is no error: the build succeeds, and the warning on standard error is
    // the only sign.
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("--icon: the window and the installer file keep the stub's own icon"), std::string::npos)
        << run.err;
    const ReadImage after = ReadBack(ReadFile(temp.Path("setup.exe")));
    ASSERT_EQ(OfType(after, kResourceGroupIcon).size(), 1u);
    EXPECT_EQ(OfType(after, kResourceGroupIcon)[0]->data, OfType(before, kResourceGroupIcon)[0]->data);
    ASSERT_EQ(OfType(after, kResourceVersion).size(), 1u);
    VersionStrings version;
    ASSERT_TRUE(ReadVersionResource(OfType(after, kResourceVersion)[0]->data, version));
    // With no version given the string is absent, not empty.
    EXPECT_EQ(version.strings.count("ProductVersion"), 0u);
    // The index operator adds an empty string when the key is missing, so a missing name shows up
    // as a mismatch and not as a crash.
    EXPECT_EQ(version.strings["ProductName"], u"App");
}

// Reads up to four numbers, stops at the first part that does not fit and fills the rest with
// zeros.
TEST(VersionNumbers, AreTheTextsLeadingDottedNumbers) {
    // `taken` counts the numbers that were read, which tells "2" from "2.0" although both give 2,
    // 0, 0, 0. A part must fit 16 bits: in "1.65536" the second is dropped whole, which leaves 1
    // with one taken. Nothing is skipped at the start, so "v1.2" and " 1.2" yield none.
    const struct {
        const char* text;
        std::array<std::uint16_t, 4> numbers;
        std::size_t taken;
    } cases[] = {
        {"1.2.3.4", {1, 2, 3, 4}, 4},
        {"1.2.0", {1, 2, 0, 0}, 3},
        {"2", {2, 0, 0, 0}, 1},
        {"2.0 \"beta\"", {2, 0, 0, 0}, 2},
        {"1.2-rc1", {1, 2, 0, 0}, 2},
        {"1.2.3.4.5", {1, 2, 3, 4}, 4},
        {"1.", {1, 0, 0, 0}, 1},
        {"1..2", {1, 0, 0, 0}, 1},
        {"007.010", {7, 10, 0, 0}, 2},
        {"65535.1", {65535, 1, 0, 0}, 2},
        {"1.65536", {1, 0, 0, 0}, 1},
        {"99999999999999999999", {0, 0, 0, 0}, 0},
        {"v1.2", {0, 0, 0, 0}, 0},
        {" 1.2", {0, 0, 0, 0}, 0},
        {"", {0, 0, 0, 0}, 0},
        {"二〇二五", {0, 0, 0, 0}, 0},
    };
    for (const auto& c : cases) {
        // A value that no case expects, so that a call that leaves it unset is noticed even where
        // 0 is due.
        std::size_t taken = 99;
        EXPECT_EQ(ParseVersionNumbers(c.text, &taken), c.numbers) << c.text;
        EXPECT_EQ(taken, c.taken) << c.text;
    }
}

// An icon file with `edit` applied to its bytes.
std::string EditedIcon(const std::vector<int>& widths, const std::function<void(std::string&)>& edit) {
    // Works on a fresh icon at each call, so the edits of one case do not carry over into another.
    std::string icon = sfx::test::MakeIconFile(widths);
    edit(icon);
    return icon;
}

// Each case is a valid icon with one thing broken, and the exact message is compared, because it
// tells the user which image is at fault.
TEST(FileIcon, IsRefusedWhereWindowsWouldNotTakeIt) {
    using sfx::test::PutLittleEndian32;
    // This gives 22, so the edits at +8 and +12 change the second image's size at 30 and its
    // offset at 34. The first image's offset is at 18, which the bitmap cases read to find its
    // data: the header's own size comes first there, and the bit depth is 14 bytes in.
    const std::size_t second = 6 + 16;  // the second directory entry
    const struct {
        const char* label;
        std::string icon;
        std::string problem;  // empty: taken
    } cases[] = {
        {"three_images", sfx::test::MakeIconFile({48, 32, 16}), ""},
        {"a_cursor", sfx::test::MakeIconFile({32}, 0xFF00FF00, 2), ""},
        {"a_256_pixel_image", sfx::test::MakeIconFile({256}), ""},
        {"no_image", std::string("\0\0\1\0\0\0", 6), "it holds no images, or its directory of images is damaged"},
        {"directory_cut_short", sfx::test::MakeIconFile({32, 16}).substr(0, 20),
         "it holds no images, or its directory of images is damaged"},
        {"offset_past_the_end", EditedIcon({32, 16}, [&](std::string& b) { PutLittleEndian32(b, second + 12, 1u << 30); }),
         "image 2's data lies outside the file"},
        {"size_past_the_end", EditedIcon({32, 16}, [&](std::string& b) { PutLittleEndian32(b, second + 8, 1u << 20); }),
         "image 2's data lies outside the file"},
        {"size_zero", EditedIcon({32, 16}, [&](std::string& b) { PutLittleEndian32(b, second + 8, 0); }),
         "image 2's data lies outside the file"},
        {"file_cut_in_the_last_image", sfx::test::MakeIconFile({32, 16}).substr(0, 5000),
         "image 2's data lies outside the file"},
        {"bitmap_header_too_short",
         EditedIcon({32}, [](std::string& b) { PutLittleEndian32(b, ReadLittleEndian32(BytePointer(b) + 18), 12); }),
         "image 1 is damaged or of a form Windows does not read as an icon"},
        {"unknown_bit_depth",
         EditedIcon({32}, [](std::string& b) { b[ReadLittleEndian32(BytePointer(b) + 18) + 14] = 7; }),
         "image 1 is damaged or of a form Windows does not read as an icon"},
        {"pixels_cut_by_a_smaller_declared_size",
         EditedIcon({32}, [](std::string& b) { PutLittleEndian32(b, 6 + 8, 100); }),
         "image 1 is damaged or of a form Windows does not read as an icon"},
    };
    for (const auto& c : cases) {
        std::vector<ResourceEntry> resources;
        std::string problem;
        const bool made = MakeIconResources(c.icon, 0x409, resources, problem);
        // The return value and the message have to agree: success leaves the message empty.
        EXPECT_EQ(made, c.problem.empty()) << c.label;
        EXPECT_EQ(problem, c.problem) << c.label;
        if (made) {
            // The group comes last, behind the images it refers to.
            EXPECT_EQ(resources.back().type.number, kResourceGroupIcon) << c.label;
        }
    }
}

// Stubs whose layout cannot take new resources safely are refused with the
// reason; none crashes the reader or the writer.
TEST(ReplaceResources, RefusesStubsItCannotRewriteSafely) {
    using sfx::test::PutLittleEndian32;
    // One version resource with the single byte "v" as its data: enough to force a rewrite and
    // easy to recognise afterwards. The empty braces are the names, left empty because type and
    // name are given as numbers.
    const std::vector<ResourceEntry> added = {{{kResourceVersion, {}}, {1, {}}, kVersionLanguage, 0, "v"}};
    const std::string plain = sfx::test::MakePeImage();
    // Copies the plain image for each case, so that a case differs from it by its own edit alone.
    const auto edited = [&](const std::function<void(std::string&)>& edit) {
        std::string image = plain;
        edit(image);
        return image;
    };
    // In the made image the PE signature is at 0x80 and takes 4 bytes. The file header behind it
    // is 20 bytes long, which puts the optional header at 0x98, the base of the other edits.
    const std::size_t fileHeader = 0x80 + 4;
    // Offsets count from the two headers: the symbol table's position is at 8 in the file header,
    // the file alignment at 36 in the optional header. The 32-bit data directories start at 96
    // there, 8 bytes each, so the third, for resources, has its address at +16 and its size at
    // +20.
    const struct {
        const char* label;
        std::string stub;
        std::string error;  // empty: rewritten
    } cases[] = {
        {"one_section_no_resources", plain, ""},
        {"not_a_pe_image", "MZ" + std::string(100, '\0'), "it is not a Windows executable"},
        {"cut_in_its_headers", plain.substr(0, 0x100), "its optional header is cut short"},
        {"cut_in_its_section", plain.substr(0, 0x300), "section .text's data lies outside the file or before the one it follows"},
        {"symbols", edited([&](std::string& b) { PutLittleEndian32(b, fileHeader + 8, 0x400); }),
         "it carries COFF symbols behind its sections; strip it"},
        {"data_behind_the_sections", plain + "overlay", "it holds data behind its sections"},
        {"file_alignment_zero", edited([&](std::string& b) { PutLittleEndian32(b, 0x98 + 36, 0); }),
         "its section and file alignments are not powers of two, the first no smaller"},
        {"resource_directory_inside_code",
         edited([&](std::string& b) {
             // An address within .text: replacing that section as if it held only resources would
             // destroy the code.
             PutLittleEndian32(b, 0x98 + 96 + 16, 0x1010);
             PutLittleEndian32(b, 0x98 + 96 + 20, 16);
         }),
         "its resource directory does not have a section of its own"},
        {"resource_directory_outside_the_sections",
         edited([&](std::string& b) {
             // An address that no section covers, so there is nothing to replace.
             PutLittleEndian32(b, 0x98 + 96 + 16, 0x9000);
             PutLittleEndian32(b, 0x98 + 96 + 20, 16);
         }),
         "its resource directory does not have a section of its own"},
    };
    for (const auto& c : cases) {
        ByteBuffer result;
        std::string error;
        // The second argument, the resource types to remove, is left empty.
        EXPECT_EQ(ReplaceResources(c.stub, {}, added, result, error), c.error.empty()) << c.label;
        EXPECT_EQ(error, c.error) << c.label;
        if (!c.error.empty()) continue;
        // A new last section holds them; the result reads back with every header in step.
        PeHeaders headers;
        std::vector<ResourceEntry> resources;
        ASSERT_TRUE(ReadPeHeaders(result, headers, error)) << error;
        ASSERT_TRUE(ReadResources(result, headers, resources, error)) << error;
        // The section .text and the added one.
        ASSERT_EQ(headers.sections.size(), 2u);
        EXPECT_EQ(headers.sections[1].name, ".rsrc");
        EXPECT_EQ(headers.sections[1].rawOffset % headers.fileAlignment, 0u);
        ASSERT_EQ(resources.size(), 1u);
        EXPECT_EQ(resources[0].data, "v");
        // The checksum has to be written once the contents are final and before
        // CheckInstallerImage looks at the result, since the rewrite has changed the bytes it
        // covers.
        PutLittleEndian32(result, headers.checksumAt, ComputePeChecksum(result, headers.checksumAt));
        EXPECT_TRUE(CheckInstallerImage(result, added, error)) << error;
    }
}

// Cuts the stub at many places, from nothing at all to just short of its end, and expects a
// refusal with a reason each time. The complete stub is not among the sizes.
TEST(ReplaceResources, EveryCutOfTheRealStubIsRefusedOrRewritten) {
    const std::vector<std::string> stubs = RealStubs();
    if (stubs.empty()) GTEST_SKIP() << "no MinGW-built stub beside this build";
    const ByteBuffer stub = ReadFile(stubs.front());
    const std::vector<ResourceEntry> added = {{{kResourceVersion, {}}, {1, {}}, kVersionLanguage, 0, "v"}};
    // 509 is 3 less than 512, so successive cuts shift within a 512-byte block and fall inside
    // headers and tables, not just on their borders.
    for (std::size_t size = 0; size < stub.size(); size += 509) {
        ByteBuffer result;
        std::string error;
        EXPECT_FALSE(ReplaceResources(stub.substr(0, size), {}, added, result, error)) << size;
        EXPECT_FALSE(error.empty()) << size;
    }
}

}  // namespace
}  // namespace sfx::packer::testing
