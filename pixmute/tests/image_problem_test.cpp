// The reason the window gives when it has no image to show.

#include "image_problem.h"

#include <gtest/gtest.h>

#include "zelvo/test/sandbox.h"

namespace zelvo::pixmute {
namespace {

class ImageProblemTest : public zelvo::test::SandboxedTest {};

TEST_F(ImageProblemTest, TheReasonNamesTheFileAndWhatIsWrongWithIt) {
    // The folder has to exist before the loop runs, because only the disk can tell that folder.jpg
    // is no file; its name ends like an image's.
    std::filesystem::create_directory(Sandbox() / "folder.jpg");
    const struct {
        const char* name;
        // Owns its text, because the rows build it from temporary paths; a const char* from
        // .string() would dangle once the table is built.
        std::string file;
        // Four rows share Unreadable but expect different words, so this value alone cannot give
        // the text; the state of the file on disk has to decide it.
        ImageProblem problem;
        const char* says;
    } cases[] = {
        {"not named", "", ImageProblem::NotNamed, "/path=IMAGE"},
        {"not found", (Sandbox() / "gone.jpg").string(), ImageProblem::NotFound,
         "gone.jpg was not found"},
        {"folder", (Sandbox() / "folder.jpg").string(), ImageProblem::Unreadable,
         "folder.jpg cannot be read: it is a folder."},
        {"empty", WriteFile("empty.jpg", "").string(), ImageProblem::Unreadable,
         "cannot be read: it is empty."},
        {"no image", WriteFile("text.jpg", "not an image").string(), ImageProblem::Unreadable,
         "text.jpg cannot be read: it is not an image in a format that can be read."},
        // Gone between the look-up and the load: the system's own words.
        {"vanished", (Sandbox() / "vanished.jpg").string(), ImageProblem::Unreadable,
         "cannot be read: No such file or directory."},
    };
    for (const auto& c : cases) {
        const std::string text = ImageProblemText(c.problem, c.file);
        EXPECT_NE(text.find(c.says), std::string::npos) << c.name << ": " << text;
        // The unnamed row has no path to look for, and a search for an empty string would succeed
        // whatever the text said.
        if (!c.file.empty()) {
            EXPECT_NE(text.find(c.file), std::string::npos) << c.name;
        }
    }
}

}  // namespace
}  // namespace zelvo::pixmute
