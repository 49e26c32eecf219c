/*
 * Checks the sandbox folders, the file manager's operations on real files, and the functions that
 * work on path texts alone. Tests that touch the disk use the platform fixture, whose home folder
 * is also the process's working directory. They build their paths from home() and set up further
 * folders as they go, so later steps in a test rely on what earlier ones left on disk. The path
 * functions are tested without the fixture.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>

#include "PlatformFixture.h"
#include "platform/foundation/FileManager.h"

namespace talvo::platform::foundation {
namespace {

using FileManagerTest = test::PlatformTest;

TEST_F(FileManagerTest, SandboxFoldersAndWorkingDirectory)
{
    EXPECT_EQ(homeDirectory(), home());
    // Without expansion the path keeps its tilde; the calls below pass true and get the real
    // folder.
    EXPECT_EQ(searchPathForDirectories(SearchPathDirectory::Documents, false).front(), "~/Documents");
    std::string documents = searchPathForDirectories(SearchPathDirectory::Documents, true).front();
    std::string library = searchPathForDirectories(SearchPathDirectory::Library, true).front();
    EXPECT_EQ(documents, home() + "/Documents");
    EXPECT_EQ(library, home() + "/Library");
    bool dir = false;
    EXPECT_TRUE(FileManager::defaultManager().fileExists(documents, &dir));
    EXPECT_TRUE(dir);
    EXPECT_TRUE(FileManager::defaultManager().fileExists(library));
    char cwd[PATH_MAX];
    ASSERT_TRUE(::getcwd(cwd, sizeof cwd));
    // getcwd returns a path free of symbolic links, so home() must be given in that resolved form
    // as well for the texts to match.
    EXPECT_EQ(std::string(cwd), home());
    // A relative path lands in the sandbox (as the SDK log folder does).
    ASSERT_TRUE(writeFileBytes("sdk_log.txt", std::string_view("x"), false));
    EXPECT_TRUE(FileManager::defaultManager().fileExists(home() + "/sdk_log.txt"));
    EXPECT_EQ(expandTildeInPath("~/Library/Support"), home() + "/Library/Support");
    // A tilde is expanded at the beginning of a path and left alone elsewhere.
    EXPECT_EQ(expandTildeInPath("/abs/~"), "/abs/~");
}

TEST_F(FileManagerTest, FoldersWithAndWithoutIntermediates)
{
    auto& fm = FileManager::defaultManager();
    std::string support = home() + "/Library/Support";
    std::string error;
    // The support variants create nothing until the support folder exists.
    EXPECT_FALSE(fm.createDirectory(support + "/EMaps", false, &error));
    // The refused call must not leave the missing parent behind either.
    EXPECT_FALSE(fm.fileExists(support));
    // With intermediates allowed, one call makes Support, Event and the innermost folder.
    EXPECT_TRUE(fm.createDirectory(support + "/Event/0502093000", true, &error)) << error;
    EXPECT_TRUE(fm.createDirectory(support + "/Event", true));        // an existing folder is fine
    EXPECT_FALSE(fm.createDirectory(support + "/Event", false, &error));  // ... unless it must be new
    // A plain file takes the folder's name. Allowing intermediates forgives an existing folder,
    // but not a file in its place.
    ASSERT_TRUE(writeFileBytes(home() + "/Documents/Captures", std::string_view("file"), false));
    EXPECT_FALSE(fm.createDirectory(home() + "/Documents/Captures", true, &error));
    EXPECT_NE(error.find("Captures"), std::string::npos);
}

TEST_F(FileManagerTest, SortedListingMoveAndRemove)
{
    auto& fm = FileManager::defaultManager();
    std::string docs = home() + "/Documents";
    // The names are given out of order, so the listing below has to do the sorting itself.
    for (const char* name : {"Videos", "Devices.sqlite3", "Captures", ".hidden", "Door", "a b"}) {
        // Names without a dot become folders, apart from "a b", which is a file like the two
        // dotted names.
        if (std::string(name).find('.') == std::string::npos && std::string(name) != "a b")
            fm.createDirectory(docs + "/" + name, false);
        else
            fm.createFile(docs + "/" + name, toBytes("x"));
    }
    // Sorted by character code: the dot comes before upper case, and upper case before lower case,
    // so "a b" is last. Hidden files are listed, while the entries for the folder itself and its
    // parent are not.
    EXPECT_EQ(*fm.contentsOfDirectory(docs),
              (std::vector<std::string>{".hidden", "Captures", "Devices.sqlite3", "Door", "Videos", "a b"}));
    std::string support = home() + "/Library/Support";
    fm.createDirectory(support, true);
    std::string error;
    EXPECT_TRUE(fm.moveItem(docs + "/Devices.sqlite3", support + "/Devices.sqlite3", &error)) << error;
    EXPECT_FALSE(fm.moveItem(docs + "/a b", support + "/Devices.sqlite3", &error));  // destination exists
    // A refused move leaves its source where it was.
    EXPECT_TRUE(fm.fileExists(docs + "/a b"));
    // Puts a file into the folder first, so the removal has to take the contents along.
    fm.createFile(docs + "/Videos/20160502093005.dav", toBytes("frames"));
    EXPECT_TRUE(fm.removeItem(docs + "/Videos", &error));
    EXPECT_FALSE(fm.fileExists(docs + "/Videos"));
    EXPECT_FALSE(fm.removeItem(docs + "/Videos", &error));
    // A missing folder is a failure and not an empty list, so callers can tell the two apart.
    EXPECT_FALSE(fm.contentsOfDirectory(docs + "/Videos", &error));
    auto attrs = fm.attributesOfItem(support + "/Devices.sqlite3");
    ASSERT_TRUE(attrs);
    EXPECT_EQ(attrs->size, 1u);
    EXPECT_FALSE(attrs->directory);
}

// Holds the file system's total size against Python's statvfs. Free space can change between the
// two calls, so it is merely checked to be above zero and no larger than the total.
TEST_F(FileManagerTest, FreeSpaceAgreesWithPython)
{
    if (const std::string missing = talvo::test::missingPython(); !missing.empty()) GTEST_SKIP() << missing;
    auto fsAttrs = FileManager::defaultManager().attributesOfFileSystem(home());
    ASSERT_TRUE(fsAttrs);
    // Block counts are in units of f_frsize, so the product is the size in bytes.
    auto r = talvo::test::runCommand(talvo::test::python3() + " -c 'import os; s = os.statvfs(\"" + home() +
                                     "\"); print(s.f_blocks * s.f_frsize)'");
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(std::to_string(fsAttrs->size) + "\n", r.output);
    EXPECT_GT(fsAttrs->freeSize, 0u);
    EXPECT_LE(fsAttrs->freeSize, fsAttrs->size);
}

// These functions work on the text alone; the paths need not exist.
TEST(PathTest, PathTextOperations)
{
    // Slashes on both sides of the joint merge into one, and an empty component adds nothing, not
    // even a slash.
    EXPECT_EQ(appendingPathComponent("/a/b/", "/c"), "/a/b/c");
    EXPECT_EQ(appendingPathComponent("/", "c"), "/c");
    EXPECT_EQ(appendingPathComponent("a", ""), "a");
    EXPECT_EQ(lastPathComponent("/a/b.caf/"), "b.caf");
    // The root is its own last component, although a trailing slash is otherwise ignored.
    EXPECT_EQ(lastPathComponent("/"), "/");
    EXPECT_EQ(deletingLastPathComponent("/a/b"), "/a");
    EXPECT_EQ(deletingLastPathComponent("/a"), "/");
    EXPECT_EQ(pathExtension("/x/icon.phone.png"), "png");
    // A leading dot marks a hidden file and does not start an extension.
    EXPECT_EQ(pathExtension("/x/.hidden"), "");
    EXPECT_EQ(deletingPathExtension("/x/icon.phone.png"), "/x/icon.phone");
}

}  // namespace
}  // namespace talvo::platform::foundation
