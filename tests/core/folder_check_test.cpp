/*
 * Builds a small tree in a temporary root and checks folder_open_error on each path against the
 * exact text expected, an empty string meaning the folder can be listed.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "files/folder_check.h"
#include "temp_home.h"

namespace orvane {
namespace {

class FolderCheckTest : public fs_testing::TempHomeTest {};

TEST_F(FolderCheckTest, SaysWhyAFolderCannotBeListed) {
    ASSERT_EQ(::mkdir((root_ + "/proj").c_str(), 0755), 0);
    fs_testing::write_bytes(root_ + "/notes.txt", "x");
    // The target is relative, so it resolves from the link's own folder, root_, and reaches proj.
    ASSERT_EQ(::symlink("proj", (root_ + "/linked").c_str()), 0);
    struct Case {
        std::string path;
        std::string error;
    };
    const Case cases[] = {
        {root_ + "/proj", ""},
        {root_ + "/linked", ""},
        {root_ + "/missing", "No such file or directory (os error 2)"},
        {root_ + "/notes.txt", "Not a directory (os error 20)"},
        {root_ + "/notes.txt/inner", "Not a directory (os error 20)"},
        {root_ + "/\xff\xfe", "the name is not valid UTF-8"},
    };
    for (const Case& c : cases) EXPECT_EQ(folder_open_error(c.path), c.error) << c.path;
}

}  // namespace
}  // namespace orvane
