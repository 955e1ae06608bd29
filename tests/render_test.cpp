// corvalume-sandbox render: a preview image, and its command-line manners.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "command.h"

namespace corvalume_test {
namespace {

class Render : public testing::Test {
  protected:
    // Runs even when an ASSERT ends the test early; a file that was never written makes remove
    // fail, which is ignored.
    void TearDown() override { std::remove(file.c_str()); }
    // One file per test process: CTest runs tests side by side.
    std::string file = testing::TempDir() + "corvalume-render-" + std::to_string(getpid()) + ".png";
};

#if !defined(__i386__)
// A file that cannot be opened gives an empty vector, so the size assertion or the comparison that
// follows fails instead of reading past the end.
std::vector<unsigned char> slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads four bytes at `at` as an unsigned big-endian number, as PNG stores its integers: bytes 00
// 00 01 00 give 256. The caller must keep at + 3 inside the vector.
std::uint32_t big_endian(const std::vector<unsigned char> &b, std::size_t at) {
    return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 |
           std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// These tests build only off 32-bit x86, where render refuses to run, as RejectsBadArguments
// expects.
TEST_F(Render, WritesAPngOfTheRequestedSize) {
    // The empty string renders with no extra options; each pass overwrites the same file.
    for (const char *extra : {"", "--composite --light 1,0,1 --light -1,0,1", "--sheet"}) {
        const Outcome r =
            sandbox_tool("render '" CORVALUME_MODULE "' --size 48 -o '" + file + "' " + extra);
        ASSERT_EQ(r.status, 0) << r.out;
        const std::vector<unsigned char> png = slurp(file);
        // The signature (8 bytes), the IHDR length (4), type (4), width (4) and height (4) end at
        // byte 24, so width and height are readable.
        ASSERT_GT(png.size(), 24u);
        EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
        // The first byte of the signature is left unchecked; the chunk type sits after the 8-byte
        // signature and the 4-byte chunk length, with the width at 16 and the height at 20.
        EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
        // Spheres of 48 pixels, their gaps and labels, and the colour bar.
        EXPECT_GT(big_endian(png, 16), 48u) << extra;
        EXPECT_GT(big_endian(png, 20), 48u) << extra;
    }
}

// A fixed scale that the term exceeds everywhere: the image says so, and
// its labels (1e-05) are drawn with glyphs the font has.
TEST_F(Render, NotesWhatItsColoursClip) {
    const Outcome fixed =
        sandbox_tool("render '" CORVALUME_MODULE "' --size 16 --scale 1e-5 -o '" + file + "'");
    EXPECT_EQ(fixed.status, 0) << fixed.out;
    EXPECT_NE(fixed.out.find("note: 100% of sphere pixels lie beyond the colour scale"),
              std::string::npos)
        << fixed.out;
    // A large sheen in the composite view pushes pixels past the displayable range, and the test
    // expects a different note.
    const Outcome bright = sandbox_tool(
        "render '" CORVALUME_MODULE "' --size 16 --composite --sheen 1000 -o '" + file + "'");
    EXPECT_EQ(bright.status, 0) << bright.out;
    EXPECT_NE(bright.out.find("of sphere pixels clipped to black or white"), std::string::npos)
        << bright.out;
    // Without --scale the scale note must not appear, so it is not printed every time.
    const Outcome plain = sandbox_tool("render '" CORVALUME_MODULE "' --size 16 -o '" + file + "'");
    EXPECT_EQ(plain.status, 0) << plain.out;
    EXPECT_EQ(plain.out.find("beyond the colour scale"), std::string::npos) << plain.out;
}

// The pictures in the README are what the module draws now, the contact
// sheet at the size the main job renders it.
TEST_F(Render, TheReadmesPicturesAreCurrent) {
    // Each entry holds the file name and the options, split at the first space: "composite.png
    // --composite --size 256" gives the name "composite.png" and the options "--composite --size
    // 256".
    for (const std::string picture :
         {"contact-sheet.png --sheet", "composite.png --composite --size 256"}) {
        const std::string name = picture.substr(0, picture.find(' '));
        const std::string options = picture.substr(picture.find(' ') + 1);
        const Outcome r =
            sandbox_tool("render '" CORVALUME_MODULE "' " + options + " -o '" + file + "'");
        ASSERT_EQ(r.status, 0) << r.out;
        // Compared byte for byte, so any change in what render draws or how it encodes the PNG
        // fails here until the picture in docs is made again.
        EXPECT_TRUE(slurp(file) == slurp(CORVALUME_SOURCE "/docs/" + name))
            << "make it again: corvalume-sandbox render MODULE " << options << " -o docs/" << name;
    }
}

TEST_F(Render, ReportsAFileItCannotWrite) {
    // A write failure has a status of its own, 4, apart from the 2 and 3 asserted for bad
    // arguments and an unreadable module; the message carries the system's reason.
    const Outcome r = sandbox_tool("render '" CORVALUME_MODULE "' --size 16 -o /nonexistent/x.png");
    EXPECT_EQ(r.status, 4) << r.out;
    EXPECT_NE(r.out.find("cannot write /nonexistent/x.png: No such file or directory"),
              std::string::npos)
        << r.out;
}
#endif

TEST_F(Render, RejectsBadArguments) {
    const std::string module = "'" CORVALUME_MODULE "' ";
    // Each line breaks one rule of the command line: no module, no output, a value missing, a
    // light of two components or of zero length, a size too small or not whole, sheen with
    // --sheet, a word as a number, a scale of zero, below zero or infinite, a scale with
    // --composite, or an unknown command.
    const std::vector<std::string> bad = {"render",
                                          "render " + module,
                                          "render " + module + "-o",
                                          "render " + module + "-o x.png --light 1,2",
                                          "render " + module + "-o x.png --size 2",
                                          "render " + module + "-o x.png --size 100.5",
                                          "render " + module + "-o x.png --sheet --sheen 50",
                                          "render " + module + "-o x.png --sheen lots",
                                          "render " + module + "-o x.png --light 0,0,0",
                                          "render " + module + "-o x.png --scale 0",
                                          "render " + module + "-o x.png --scale -1",
                                          "render " + module + "-o x.png --scale inf",
                                          "render " + module + "-o x.png --composite --scale 1",
                                          "nosuchcommand"};
    // Each refusal is checked on its own, and the arguments are printed when one is not refused.
    for (const std::string &args : bad)
        EXPECT_EQ(sandbox_tool(args).status, 2) << args;
#if defined(__i386__)
    // No PNG writer in the 32-bit builds: they say so at once.
    const Outcome r = sandbox_tool("render '" CORVALUME_MODULE "' -o '" + file + "'");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("x86-64 build"), std::string::npos) << r.out;
#else
    // A module path that does not exist is reported with status 3, not the usage status 2.
    const Outcome missing = sandbox_tool("render /nonexistent.p -o '" + file + "'");
    EXPECT_EQ(missing.status, 3);
    EXPECT_NE(missing.out.find("cannot read /nonexistent.p"), std::string::npos) << missing.out;
#endif
}

// No fixture here, since nothing is written; every command's help must end with status 0 and print
// the usage line.
TEST(Help, EveryCommandHasIt) {
    for (const char *command : {"--help", "info --help", "check --help", "render --help"}) {
        const Outcome r = sandbox_tool(command);
        EXPECT_EQ(r.status, 0) << command;
        EXPECT_NE(r.out.find("usage: corvalume-sandbox"), std::string::npos) << command;
    }
}

} // namespace
} // namespace corvalume_test
