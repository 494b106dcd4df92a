// What sfxpack says about the cover and the icon: a warning (an error with
// --strict) when the installer would show a plain canvas or its own icon,
// and inspect's report of what the window shows. Pictures are made by
// ImageMagick (tests/pictures).
#include <gtest/gtest.h>

#include "packer_test_support.h"
#include "picture_fixtures.h"
#include "support/pe_image_builder.h"

namespace sfx::packer::testing {
namespace {

// Its 22 bytes begin with no picture signature, so it is reported as not a picture, where a
// truncated PNG is reported as damaged.
constexpr const char* kNotAPicture = "readme: not a picture\n";

struct PictureCase {
    const char* label;
    std::string bytes;
    // Looked up as a substring right after the field's heading, so it may stop partway through a
    // line, as several cases do.
    std::string reportLines;  // inspect's lines under the field
    // Given without the "sfxpack: warning: " in front and the line feed behind, which ExpectReport
    // adds before comparing the whole error output.
    std::string warning;      // the build's warning line, empty for none
};

// Keeps the start of the file, and with it the signature, so the format is still recognised and
// the message can name it.
std::string FirstHalf(const std::string& bytes) { return bytes.substr(0, bytes.size() / 2); }

// Each test gets its own folder with a stub and a small archive. Builds within one test share the
// names "picture" and "setup.exe", so an installer has to be inspected before the next Build
// replaces it.
class PictureCheck : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(temp.Path("stub.exe"), sfx::test::MakePeImage());
        WriteFile(temp.Path("a.zip"), MakeZip({{"app/", "", 0x10}, {"app/app.exe", "program"}}));
    }

    // Builds with `option` set to `bytes`; the run, and inspect's output of the installer.
    CliRun Build(const std::string& option, const std::string& bytes, std::vector<std::string> extra = {}) {
        WriteFile(temp.Path("picture"), bytes);
        std::vector<std::string> args = {"build",  "-o",    temp.Path("setup.exe"), "--stub", temp.Path("stub.exe"),
                                         "--zip",  temp.Path("a.zip"), "--name",    "app",    option,
                                         temp.Path("picture")};
        // Extra arguments follow the picture's path, which has to stay directly behind its option.
        args.insert(args.end(), extra.begin(), extra.end());
        return RunCli(args);
    }

    // Builds an installer with the picture, then inspects that same installer, so the build's
    // warning and the later report are checked against one case. A failed build leaves only this
    // function, and the caller's loop goes on with the next case.
    void ExpectReport(const char* option, const char* field, const PictureCase& c) {
        SCOPED_TRACE(c.label);
        const CliRun build = Build(option, c.bytes);
        // Without --strict a picture that cannot be shown still builds, so status 0 is expected
        // for the damaged cases too.
        ASSERT_EQ(build.status, 0) << build.err;
        const std::string warning = c.warning.empty() ? "" : "sfxpack: warning: " + c.warning + "\n";
        // Compared whole: a picture that can be shown must leave the error output empty, not
        // merely free of this warning.
        EXPECT_EQ(build.err, warning);
        const CliRun inspect = RunCli({"inspect", temp.Path("setup.exe")});
        // The size counts the bytes of the picture file as given. For the text file used as a
        // cover this is "cover: 22 bytes", and the report lines must follow it directly.
        const std::string heading = std::string(field) + ": " + std::to_string(c.bytes.size()) + " bytes\n";
        EXPECT_NE(inspect.out.find(heading + c.reportLines), std::string::npos) << inspect.out;
    }

    TempFolder temp;
};

// The expected wording follows from comparing each side with the 94x300 canvas. At 93x303 the
// width falls one short, so it repeats across, while the height is three over and is cut at the
// bottom. At 20000x200 it is the other way round. An icon is not repeated: at 256x256 it is drawn
// once, cut at the right because 256 exceeds 94, and leaves the canvas below it uncovered.
TEST_F(PictureCheck, TheCoverIsReportedAsTheCanvasWillShowIt) {
    using sfx::test::PictureFixture;
    // The start of the warning for every cover that cannot be drawn; the reason after it is the
    // same text that inspect reports.
    const std::string plain = "--cover: the installer will show a plain canvas: ";
    const PictureCase cases[] = {
        {"bmp", PictureFixture("bmp24.bmp"), "  BMP, 7x5 pixels, repeated across, repeated down on the 94x300 canvas\n",
         ""},
        {"jpeg", PictureFixture("jpeg.jpg"), "  JPEG, 21x17 pixels, repeated across, repeated down on the 94x300 canvas\n",
         ""},
        {"progressive_jpeg", PictureFixture("progressive.jpg"), "  JPEG, 21x17 pixels, repeated across, repeated down",
         ""},
        {"png", PictureFixture("png-alpha.png"), "  PNG, 8x6 pixels, repeated across, repeated down", ""},
        {"gif", PictureFixture("gif.gif"), "  GIF, 10x7 pixels, repeated across, repeated down", ""},
        {"pcx", PictureFixture("pcx8.pcx"), "  PCX, 9x6 pixels, repeated across, repeated down", ""},
        {"narrow_and_tall", PictureFixture("cover-93x303.bmp"),
         "  BMP, 93x303 pixels, repeated across, cut at the bottom on the 94x300 canvas\n", ""},
        {"wide", PictureFixture("wide.png"),
         "  PNG, 20000x200 pixels, cut at the right, repeated down on the 94x300 canvas\n", ""},
        {"icon", PictureFixture("png-image.ico"),
         "  ICO, 256x256 pixels, drawn once at the top left, cut at the right on the 94x300 canvas\n", ""},
        {"damaged_png", FirstHalf(PictureFixture("png-rgb.png")),
         "  the installer will show a plain canvas: the PNG picture is damaged or of a kind the installer does not "
         "decode\n",
         plain + "the PNG picture is damaged or of a kind the installer does not decode"},
        {"damaged_gif", FirstHalf(PictureFixture("gif.gif")), "  the installer will show a plain canvas: the GIF",
         plain + "the GIF picture is damaged or of a kind the installer does not decode"},
        {"text_file", kNotAPicture,
         "  the installer will show a plain canvas: it is not a picture the installer reads (BMP, JPEG, PNG, GIF, "
         "PCX, ICO or CUR)\n",
         plain + "it is not a picture the installer reads (BMP, JPEG, PNG, GIF, PCX, ICO or CUR)"},
    };
    for (const PictureCase& c : cases) ExpectReport("--cover", "cover", c);
}

// Unlike the cover, the icon must be an icon file: the JPEG that passes as a cover draws a warning
// here. When one image serves as both the large and the small icon, the note stands on that
// image's line alone.
TEST_F(PictureCheck, TheIconFilesImagesAreListedWithTheOnesTheWindowTakes) {
    using sfx::test::PictureFixture;
    const std::string notIcon = "--icon: the window and the installer file keep the stub's own icon: ";
    // Kept in a variable because it is used twice: whole in the table, and cut short for the
    // refusal below.
    const std::string trueColour = PictureFixture("true-colour.ico");
    const PictureCase cases[] = {
        {"true_colour", trueColour,
         "  image 1: 48x48, 32 bits\n  image 2: 32x32, 32 bits\n"
         "  image 3: 16x16, 32 bits (the window's large and small icons)\n",
         ""},
        {"only_a_256_pixel_png", PictureFixture("png-image.ico"),
         "  image 1: 256x256 PNG (the window's large and small icons)\n", ""},
        {"a_jpeg", PictureFixture("jpeg.jpg"),
         "  the window will show the installer's own icon: it is not an icon file (.ico)\n",
         notIcon + "it is not an icon file (.ico)"},
        {"text_file", kNotAPicture, "  the window will show the installer's own icon: it is not an icon file (.ico)\n",
         notIcon + "it is not an icon file (.ico)"},
    };
    for (const PictureCase& c : cases) ExpectReport("--icon", "icon", c);
    // An icon file Windows would not take as the installer file's icon is refused.
    const CliRun cut = Build("--icon", trueColour.substr(0, 30));
    // A directory of three images takes 6 + 3 * 16 = 54 bytes, so 30 bytes end inside its second
    // entry. This fails the build even without --strict, whereas a file that is no icon at all
    // only draws a warning.
    EXPECT_EQ(cut.status, 1);
    EXPECT_EQ(cut.err,
              "sfxpack: --icon: Windows would not take it as the installer file's icon: it holds no images, or its "
              "directory of images is damaged\n");
}

// Covers both ways to ask for strictness, the option and the package file's key. The two refusals
// come before the build that succeeds, since that one writes setup.exe and the checks that it is
// absent would fail after it.
TEST_F(PictureCheck, StrictRefusesWhatWouldNotBeShownAndWritesNothing) {
    const CliRun option = Build("--cover", kNotAPicture, {"--strict"});
    EXPECT_EQ(option.status, 1);
    EXPECT_EQ(option.err,
              "sfxpack: --cover: the installer will show a plain canvas: it is not a picture the installer reads "
              "(BMP, JPEG, PNG, GIF, PCX, ICO or CUR) (an error with --strict)\n");
    EXPECT_FALSE(Exists(temp.Path("setup.exe")));

    WriteFile(temp.Path("picture"), kNotAPicture);
    // The icon key has to stay on the fourth line, because the message expected below names
    // package.toml:4.
    WriteFile(temp.Path("package.toml"),
              "stub = \"stub.exe\"\nzip = \"a.zip\"\nname = \"app\"\nicon = \"picture\"\nstrict = true\n");
    const CliRun key = RunCli({"build", temp.Path("package.toml"), "-o", temp.Path("setup.exe")});
    EXPECT_EQ(key.status, 1);
    EXPECT_NE(key.err.find("package.toml:4: icon: the window and the installer file keep the stub's own icon"),
              std::string::npos)
        << key.err;
    EXPECT_FALSE(Exists(temp.Path("setup.exe")));

    // A picture the installer draws builds as ever.
    EXPECT_EQ(Build("--cover", sfx::test::PictureFixture("bmp24.bmp"), {"--strict"}).status, 0);
}

}  // namespace
}  // namespace sfx::packer::testing
