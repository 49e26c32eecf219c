/*
 * Tests the file class and its default operations against real files in temporary folders. The
 * usual course is to put known bytes on disk, act through CFile, compare the position and length
 * it reports, and then look at the disk by independent means. Closing or flushing before that last
 * step matters, since writes can wait in the stream's buffer. Later tests call FileDefaultOpt
 * directly and compare its answers with the platform's own, and the fatal cases run in child
 * processes.
 */
#include "base/Infra3/File.h"

#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/Infra3/PrintLog.h"
#include "tools/testsupport/TestSupport.h"

using namespace Talvo::Infra;
using talvo::test::readFile;
using talvo::test::TempDir;
using talvo::test::writeFile;

namespace {

// Asks the platform directly, so the answer does not depend on the class under test. A failed call
// is reported but does not stop the test, as gtest's ASSERT macros cannot be used in a function
// that returns a value; the zeroed record then gives defined values.
struct stat statOf(const std::string& path) {
    struct stat st;
    std::memset(&st, 0, sizeof st);
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

const std::string kHundred(100, 'A');

}  // namespace

// ---------------------------------------------------------------------------
// Open flags

struct OpenCase {
    // The low digit is the access: 0 read, 1 write, 2 both. 0x1000 lets access 2 create a missing
    // file, and 0x2000 keeps old contents where opening would otherwise cut them; the table below
    // pairs the values with stream modes.
    unsigned int flags;
    bool opensMissing;        // creates the file when it does not exist
    uint64_t lengthExisting;  // length reported on a 100-byte file
    bool canRead;
    std::string afterWriteZ;  // content after writing "Z" right after opening (empty: write fails)
};

TEST(File, OpenFlagsTable) {
    const std::string hundredZ = kHundred + "Z";
    const std::string zAtStart = "Z" + kHundred.substr(1);
    const OpenCase cases[] = {
        {0x0000, false, 100, true, ""},             // rb
        {0x2000, false, 100, true, ""},             // rb
        {0x0001, true, 0, false, "Z"},              // wb
        {0x1001, true, 0, false, "Z"},              // wb
        {0x2001, true, 100, false, hundredZ},       // ab
        {0x3001, true, 100, false, hundredZ},       // ab
        {0x0002, false, 100, true, zAtStart},       // rb+
        {0x2002, false, 100, true, zAtStart},       // rb+
        {0x1002, true, 0, true, "Z"},               // wb+
        {0x3002, true, 100, true, hundredZ},        // ab+
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.flags);
        TempDir dir("file");
        const std::string missing = dir.file("missing");
        {
            CFile f;
            EXPECT_EQ(f.open(missing.c_str(), c.flags), c.opensMissing);
            EXPECT_EQ(f.isOpen(), c.opensMissing);
            EXPECT_EQ(talvo::test::fileExists(missing), c.opensMissing);
        }

        const std::string path = dir.file("existing");
        ASSERT_TRUE(writeFile(path, kHundred));
        CFile f;
        ASSERT_TRUE(f.open(path.c_str(), c.flags));
        EXPECT_EQ(f.getLength(), c.lengthExisting);
        EXPECT_EQ(static_cast<uint64_t>(statOf(path).st_size), c.lengthExisting);
        long w = f.write("Z", 1);
        // A write on an open read-only file gives 0; -1 is what a closed file returns.
        EXPECT_EQ(w, c.afterWriteZ.empty() ? 0 : 1);
        // The byte may still sit in the stream's buffer until here, so the contents are read back
        // only after closing.
        f.close();
        EXPECT_EQ(readFile(path), c.afterWriteZ.empty() ? kHundred : c.afterWriteZ);

        // Modes that truncate leave nothing to read and are skipped. The contents are restored
        // first because the Z changed them. For ab+ the read also shows that reading does not
        // begin at the end, where it would give 0.
        if (c.lengthExisting > 0) {
            ASSERT_TRUE(writeFile(path, kHundred));
            ASSERT_TRUE(f.open(path.c_str(), c.flags));
            char ch = 0;
            EXPECT_EQ(f.read(&ch, 1), c.canRead ? 1 : 0);
            if (c.canRead) {
                EXPECT_EQ(ch, 'A');
            }
        }
    }
}

TEST(File, UnknownAccessValueIsRefused) {
    TempDir dir("file");
    const std::string path = dir.file("f");
    ASSERT_TRUE(writeFile(path, kHundred));
    // 3, 4 and 15 are not valid access values, with or without the 0x1000 and 0x2000 bits. The
    // flags have to be refused before the platform opens anything: 0x1003 must neither empty the
    // old file nor create a new one.
    for (unsigned int flags : {0x3u, 0x4u, 0xFu, 0x1003u, 0x3003u}) {
        CFile f;
        EXPECT_FALSE(f.open(path.c_str(), flags)) << flags;
        EXPECT_FALSE(f.isOpen());
        EXPECT_FALSE(f.open(dir.file("new").c_str(), flags)) << flags;
        EXPECT_FALSE(talvo::test::fileExists(dir.file("new")));
    }
    EXPECT_EQ(readFile(path), kHundred);
}

TEST(File, LengthsAfterTruncation) {
    TempDir dir("file");
    const std::string path = dir.file("f");
    CFile f;

    ASSERT_TRUE(writeFile(path, kHundred));
    ASSERT_TRUE(f.open(path.c_str(), 1));
    EXPECT_EQ(f.getLength(), 0u);
    EXPECT_EQ(statOf(path).st_size, 0);

    ASSERT_TRUE(writeFile(path, kHundred));
    ASSERT_TRUE(f.open(path.c_str(), 0x2001));  // reopening closes the previous one
    EXPECT_EQ(f.getLength(), 100u);
    EXPECT_EQ(f.write("12345", 5), 5);
    // Appending starts at the end whatever the position was at opening: 100 + 5 = 105.
    EXPECT_EQ(f.getPosition(), 105u);
    EXPECT_EQ(f.getLength(), 105u);

    ASSERT_TRUE(f.open(path.c_str(), 0x1002));
    EXPECT_EQ(f.getLength(), 0u);
    EXPECT_EQ(statOf(path).st_size, 0);
    EXPECT_EQ(f.write(kHundred.data(), 50), 50);
    EXPECT_EQ(f.getLength(), 50u);
    // getLength already counts the 50 buffered bytes; the size on disk is certain only after the
    // flush, as 50 bytes do not fill the 16 KiB buffer.
    EXPECT_TRUE(f.flush());
    EXPECT_EQ(statOf(path).st_size, 50);
}

TEST(File, WriteInsideKeepsLength) {
    TempDir dir("file");
    const std::string path = dir.file("f");
    ASSERT_TRUE(writeFile(path, kHundred));
    CFile f;
    ASSERT_TRUE(f.open(path.c_str(), 2));
    EXPECT_EQ(f.getPosition(), 0u);
    EXPECT_EQ(f.write("0123456789", 10), 10);
    EXPECT_EQ(f.getPosition(), 10u);
    // The length is the larger of the old length and the position after the write, here 100
    // against 10, so overwriting does not extend the file.
    EXPECT_EQ(f.getLength(), 100u);
    f.close();
    EXPECT_EQ(readFile(path), "0123456789" + kHundred.substr(10));
}

TEST(File, SeekSemantics) {
    TempDir dir("file");
    const std::string path = dir.file("f");
    std::string content;
    // Neighbouring bytes differ, so a position off by one shows up in the byte read: content[15]
    // is 'p', content[16] is 'q'.
    for (int i = 0; i < 100; ++i) content += static_cast<char>('a' + i % 26);
    ASSERT_TRUE(writeFile(path, content));
    CFile f;
    // 0 is also the result of a successful move to the start, so the return value alone cannot
    // tell the two apart.
    EXPECT_EQ(f.seek(10, CFile::begin), 0u);  // not open
    ASSERT_TRUE(f.open(path.c_str(), 0));

    EXPECT_EQ(f.seek(10, CFile::begin), 10u);
    EXPECT_EQ(f.seek(0, CFile::current), 10u);
    EXPECT_EQ(f.seek(5, CFile::current), 15u);
    char ch = 0;
    EXPECT_EQ(f.read(&ch, 1), 1);
    EXPECT_EQ(ch, content[15]);
    EXPECT_EQ(f.getPosition(), 16u);

    // A failing move returns 0 and leaves the position.
    EXPECT_EQ(f.seek(-1, CFile::begin), 0u);
    EXPECT_EQ(f.getPosition(), 16u);
    // The target would be 16 - 100 = -84, and for the move from the end 100 - 101 = -1, both
    // before the start.
    EXPECT_EQ(f.seek(-100, CFile::current), 0u);
    EXPECT_EQ(f.getPosition(), 16u);
    EXPECT_EQ(f.seek(-101, CFile::end), 0u);
    EXPECT_EQ(f.getPosition(), 16u);
    EXPECT_EQ(f.read(&ch, 1), 1);
    EXPECT_EQ(ch, content[16]);

    EXPECT_EQ(f.seek(-10, CFile::end), 90u);
    EXPECT_EQ(f.read(&ch, 1), 1);
    EXPECT_EQ(ch, content[90]);
    EXPECT_EQ(f.seek(0, CFile::end), 100u);
    EXPECT_EQ(f.read(&ch, 1), 0);
    EXPECT_EQ(f.seek(0, CFile::begin), 0u);
    EXPECT_EQ(f.getPosition(), 0u);
    EXPECT_EQ(f.seek(0, CFile::current), 0u);
}

// A read that ran short at the end of the file is made again after a move
// to the place it stopped at, also one to where the file already is: the
// bytes written since are read (a stream keeps its end state until moved).
TEST(File, AReadThatRanShortIsMadeAgainAfterAMoveToItsPlace) {
    struct Case {
        int64_t offset;
        CFile::SeekPosition whence;
    };
    // The three moves lead to 100. The last one counts back from the grown size, 110 - 10, so the
    // end has to be taken from the file as it is now, not from the 100 bytes seen at opening.
    for (const Case& c : {Case{100, CFile::begin}, Case{0, CFile::current}, Case{-10, CFile::end}}) {
        SCOPED_TRACE(testing::Message() << "seek " << c.offset << " from " << int(c.whence));
        TempDir dir("file");
        const std::string path = dir.file("f");
        ASSERT_TRUE(writeFile(path, kHundred));
        CFile f;
        ASSERT_TRUE(f.open(path.c_str(), 0));
        char buf[16] = {};
        ASSERT_EQ(f.seek(100, CFile::begin), 100u);
        ASSERT_EQ(f.read(buf, 10), 0);  // at the end
        ASSERT_TRUE(writeFile(path, kHundred + "0123456789"));
        ASSERT_EQ(f.seek(c.offset, c.whence), 100u);
        ASSERT_EQ(f.read(buf, 10), 10);
        EXPECT_EQ(std::string(buf, 10), "0123456789");
        EXPECT_EQ(f.getPosition(), 110u);
    }
}

TEST(File, SeekWithinPendingWrites) {
    TempDir dir("file");
    const std::string path = dir.file("f");
    CFile f;
    ASSERT_TRUE(f.open(path.c_str(), 0x1002));
    ASSERT_EQ(f.write("0123456789", 10), 10);
    // The ten bytes may not have left the buffer yet; moving back must keep them and make the next
    // write replace "23".
    EXPECT_EQ(f.seek(2, CFile::begin), 2u);
    ASSERT_EQ(f.write("ab", 2), 2);
    EXPECT_EQ(f.getPosition(), 4u);
    EXPECT_EQ(f.getLength(), 10u);
    EXPECT_EQ(f.seek(20, CFile::begin), 20u);  // beyond the end is allowed
    ASSERT_EQ(f.write("x", 1), 1);
    // Writing at 20 leaves a gap of ten bytes, 10 to 19, which read back as zeros: 10 + 10 + 1 =
    // 21.
    EXPECT_EQ(f.getLength(), 21u);
    f.close();
    EXPECT_EQ(readFile(path), std::string("01ab456789") + std::string(10, '\0') + "x");
}

TEST(File, ReadThenWriteThenReadKeepsPositions) {
    TempDir dir("file");
    const std::string path = dir.file("f");
    ASSERT_TRUE(writeFile(path, "abcdefghijklmnopqrstuvwxyz"));
    CFile f;
    ASSERT_TRUE(f.open(path.c_str(), 2));
    char buf[8] = {};
    ASSERT_EQ(f.read(buf, 3), 3);
    // C streams need a repositioning (or, after writing, a flush) between reading and writing. The
    // test does none itself, so the class has to see to it; otherwise XY might not land on "de" at
    // offset 3.
    ASSERT_EQ(f.write("XY", 2), 2);
    EXPECT_EQ(f.getPosition(), 5u);
    ASSERT_EQ(f.read(buf, 3), 3);
    EXPECT_EQ(std::string(buf, 3), "fgh");
    EXPECT_EQ(f.getPosition(), 8u);
    f.close();
    EXPECT_EQ(readFile(path), "abcXYfghijklmnopqrstuvwxyz");
}

TEST(File, GetsAndPuts) {
    TempDir dir("file");
    const std::string path = dir.file("f");
    CFile f;
    ASSERT_TRUE(f.open(path.c_str(), 0x1002));
    EXPECT_TRUE(f.puts("hello\n"));
    EXPECT_TRUE(f.puts("world\n"));
    EXPECT_EQ(f.getPosition(), 12u);
    EXPECT_EQ(f.getLength(), 12u);
    EXPECT_EQ(f.seek(0, CFile::begin), 0u);
    char line[64];
    ASSERT_NE(f.gets(line, sizeof line), nullptr);
    EXPECT_STREQ(line, "hello\n");
    EXPECT_EQ(f.getPosition(), 6u);
    // Size 4 leaves room for three characters and the terminator; the rest of the line stays for
    // the next call, which gives "ld" and the newline.
    ASSERT_NE(f.gets(line, 4), nullptr);  // cut by the buffer size
    EXPECT_STREQ(line, "wor");
    EXPECT_EQ(f.getPosition(), 9u);
    ASSERT_NE(f.gets(line, sizeof line), nullptr);
    EXPECT_STREQ(line, "ld\n");
    EXPECT_EQ(f.gets(line, sizeof line), nullptr);
    EXPECT_EQ(f.getPosition(), 12u);
    f.close();
    EXPECT_EQ(readFile(path), "hello\nworld\n");
}

TEST(File, ClosedFileOperations) {
    CFile f;
    char buf[4];
    io_vec v{buf, sizeof buf};
    EXPECT_FALSE(f.isOpen());
    // Failure takes a different form per call: -1 for read, write and writev, 0 for seek, position
    // and length, false or null for the others.
    EXPECT_EQ(f.read(buf, 4), -1);
    EXPECT_EQ(f.write(buf, 4), -1);
    EXPECT_EQ(f.writev(&v, 1), -1);
    EXPECT_EQ(f.seek(0, CFile::end), 0u);
    EXPECT_EQ(f.getPosition(), 0u);
    EXPECT_EQ(f.getLength(), 0u);
    EXPECT_FALSE(f.puts("x"));
    EXPECT_EQ(f.gets(buf, sizeof buf), nullptr);
    EXPECT_FALSE(f.flush());
    f.close();
    f.unload();
    EXPECT_FALSE(f.open(nullptr, 0));
    EXPECT_EQ(f.load("/nonexistent/dir/file"), nullptr);
    EXPECT_FALSE(f.isOpen());
}

TEST(File, WritevIsNotSupportedByDefault) {
    TempDir dir("file");
    const std::string path = dir.file("f");
    ASSERT_TRUE(writeFile(path, kHundred));
    CFile f;
    ASSERT_TRUE(f.open(path.c_str(), 2));
    char a[] = "abc";
    io_vec v[2] = {{a, 3}, {a, 3}};
    EXPECT_EQ(f.writev(v, 2), -1);
    EXPECT_EQ(f.getPosition(), 0u);
    EXPECT_EQ(f.getLength(), 100u);
}

TEST(File, LengthAndPositionAre64Bit) {
    TempDir dir("file");
    const std::string path = dir.file("big");
    // Above 4 GiB, so a length kept in 32 bits would come out as 1 GiB + 123. ftruncate only sets
    // the size, so no 5 GiB of data are written.
    const uint64_t size = 5ull * 1024 * 1024 * 1024 + 123;  // sparse
    {
        int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
            ::close(fd);
            GTEST_SKIP() << "file system has no large sparse files";
        }
        ::close(fd);
    }
    CFile f;
    ASSERT_TRUE(f.open(path.c_str(), 2));
    EXPECT_EQ(f.getLength(), size);
    EXPECT_EQ(f.seek(0, CFile::end), size);
    // Cut to 32 bits this offset would be 7, so a narrowed value shows up as a wrong position.
    const int64_t far = 4ll * 1024 * 1024 * 1024 + 7;
    EXPECT_EQ(f.seek(far, CFile::begin), static_cast<uint64_t>(far));
    ASSERT_EQ(f.write("Q", 1), 1);
    EXPECT_EQ(f.getPosition(), static_cast<uint64_t>(far) + 1);
    EXPECT_EQ(f.seek(-1, CFile::current), static_cast<uint64_t>(far));
    char ch = 0;
    ASSERT_EQ(f.read(&ch, 1), 1);
    EXPECT_EQ(ch, 'Q');
    EXPECT_EQ(f.seek(size + 10, CFile::begin), size + 10);
    ASSERT_EQ(f.write("E", 1), 1);
    EXPECT_EQ(f.getLength(), size + 11);
    f.close();
    EXPECT_EQ(static_cast<uint64_t>(statOf(path).st_size), size + 11);
}

// ---------------------------------------------------------------------------
// load

TEST(File, LoadReadsWholeFile) {
    TempDir dir("file");
    const std::string path = dir.file("f");
    // 70000 bytes exceed the stream's 16 KiB buffer several times over, and random values can
    // include zero bytes, so handling the data as text would show. The fixed seed gives the same
    // bytes on each run.
    std::string content(70000, '\0');
    std::mt19937 rng(7);
    for (char& c : content) c = static_cast<char>(rng());
    ASSERT_TRUE(writeFile(path, content));
    CFile f;
    unsigned char* data = f.load(path.c_str());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(f.getLength(), content.size());
    EXPECT_EQ(std::memcmp(data, content.data(), content.size()), 0);
    f.unload();
    EXPECT_FALSE(f.isOpen());
    // Loading again after unload works; close also frees the buffer.
    ASSERT_NE(f.load(path.c_str()), nullptr);
    f.close();
    ASSERT_NE(f.load(path.c_str()), nullptr);
}

TEST(File, LoadOfEmptyFileReturnsNullAndStaysOpen) {
    TempDir dir("file");
    const std::string path = dir.file("empty");
    ASSERT_TRUE(writeFile(path, ""));
    CFile f;
    // Null alone does not mean failure: for an empty file the object stays open with length 0,
    // while a file that cannot be opened leaves it closed.
    EXPECT_EQ(f.load(path.c_str()), nullptr);
    EXPECT_TRUE(f.isOpen());
    EXPECT_EQ(f.getLength(), 0u);
}

TEST(File, ShortReadShowsTheDescriptorAndIsLogged) {
    TempDir dir("file");
    // Cases whose size is larger than what can be read: a directory (the size
    // the file system reports, reads fail) and, where present, a sysfs file (a
    // page, with shorter content).
    std::vector<std::pair<std::string, off_t>> cases;
    const std::string subdir = dir.file("subdir");
    ASSERT_EQ(::mkdir(subdir.c_str(), 0755), 0);
    ASSERT_TRUE(writeFile(subdir + "/entry-with-a-name", "x"));
    struct stat st;
    // Some file systems report 0 for a directory; such a case would not run short, so it is left
    // out.
    if (::stat(subdir.c_str(), &st) == 0 && st.st_size > 0) cases.emplace_back(subdir, st.st_size);
    for (const char* candidate :
         {"/sys/kernel/mm/transparent_hugepage/enabled", "/sys/devices/system/cpu/online", "/sys/power/state"}) {
        if (::stat(candidate, &st) != 0 || st.st_size <= 0) continue;
        std::string content = readFile(candidate);
        // One sysfs file is enough. It qualifies only if it has readable content shorter than its
        // reported size, since that is what makes load run short.
        if (!content.empty() && static_cast<off_t>(content.size()) < st.st_size) {
            cases.emplace_back(candidate, st.st_size);
            break;
        }
    }
    if (cases.empty()) GTEST_SKIP() << "no file whose size exceeds its content";

    // A program named ls first on PATH records the arguments it is run with.
    const std::string mark = dir.file("ls-ran");
    // The script writes its arguments to the mark file, which stands in for the real listing and
    // lets the test check how the descriptor was shown.
    ASSERT_TRUE(writeFile(dir.file("ls"), "#!/bin/sh\necho \"$@\" > '" + mark + "'\n"));
    ASSERT_EQ(::chmod(dir.file("ls").c_str(), 0755), 0);
    std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (dir.path() + ":" + oldPath).c_str(), 1);

    for (const auto& [casePath, size] : cases) {
        const std::string& path = casePath;  // a name the lambda below can capture
        SCOPED_TRACE(path);
        CFile f;
        // A non-null start value, so that the null below has to come from load.
        unsigned char* data = reinterpret_cast<unsigned char*>(1);
        std::string out = talvo::test::captureStdout([&] { data = f.load(path.c_str()); });
        EXPECT_EQ(data, nullptr);
        EXPECT_FALSE(f.isOpen());
        EXPECT_NE(out.find("CFile::load(): filename(" + path + "), length(" + std::to_string(size) + "), ret("),
                  std::string::npos)
            << out;
        // The descriptor was shown with "ls -lh /proc/<thread>/fd/<descriptor>".
        const std::string args = readFile(mark);
        // rfind with position 0 tests for a prefix. The descriptor number after it is left open
        // because the test cannot know it.
        EXPECT_EQ(args.rfind("-lh /proc/" + std::to_string(static_cast<int>(::syscall(SYS_gettid))) + "/fd/", 0), 0u)
            << args;
        ::unlink(mark.c_str());
        // The object is usable again afterwards.
        const std::string okPath = dir.file("ok");
        ASSERT_TRUE(writeFile(okPath, "ok"));
        EXPECT_NE(f.load(okPath.c_str()), nullptr);
    }
    ::setenv("PATH", oldPath.c_str(), 1);
}

TEST(FileDeathTest, LoadTwiceWithoutUnloadIsFatal) {
    // In this style the child starts the test program anew and runs up to the EXPECT_DEATH
    // statement, instead of going on from a fork of the current process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir("file");
    const std::string path = dir.file("f");
    ASSERT_TRUE(writeFile(path, "data"));
    CFile f;
    ASSERT_NE(f.load(path.c_str()), nullptr);
    // The dying process ran this test from its start and made a folder of
    // its own: it removes that before the second load stops it.
    EXPECT_DEATH(
        {
            std::error_code ec;
            std::filesystem::remove_all(dir.path(), ec);
            f.load(path.c_str());
        },
        "!m_internal->m_buffer");
}

// ---------------------------------------------------------------------------
// Default operations

TEST(FileDefaultOpt, FindOptsGivesDefaults) {
    EXPECT_EQ(_findOpts("/tmp/x"), FileDefaultOpt::instance());
    EXPECT_EQ(_findOpts(""), FileDefaultOpt::instance());
    EXPECT_EQ(_findOpts(nullptr), FileDefaultOpt::instance());
}

TEST(FileDefaultOpt, StreamsAreCloseOnExecWith16KiBBuffer) {
    TempDir dir("file");
    const std::string path = dir.file("f");
    FileDefaultOpt* ops = FileDefaultOpt::instance();
    for (const char* mode : {"rb", "wb", "ab", "rb+", "wb+", "ab+"}) {
        ASSERT_TRUE(writeFile(path, "x"));
        FILE* fp = ops->fopen(path.c_str(), mode);
        ASSERT_NE(fp, nullptr) << mode;
        EXPECT_NE(::fcntl(::fileno(fp), F_GETFD) & FD_CLOEXEC, 0) << mode;
        EXPECT_EQ(__fbufsize(fp), 16384u) << mode;
        const int fl = ::fcntl(::fileno(fp), F_GETFL);
        const bool plus = std::strchr(mode, '+') != nullptr;
        // For example, ab gives write-only with O_APPEND, ab+ gives read and write with O_APPEND,
        // and wb+ gives read and write without it.
        EXPECT_EQ(fl & O_ACCMODE, plus ? O_RDWR : (mode[0] == 'r' ? O_RDONLY : O_WRONLY)) << mode;
        EXPECT_EQ((fl & O_APPEND) != 0, mode[0] == 'a') << mode;
        EXPECT_EQ(ops->fclose(fp), 0);
        // Only the w modes cut the one-byte file to 0, which is why it is written again for each
        // mode.
        EXPECT_EQ(statOf(path).st_size, mode[0] == 'w' ? 0 : 1) << mode;
    }
    EXPECT_EQ(ops->fopen(dir.file("missing").c_str(), "rb"), nullptr);
}

TEST(FileDefaultOpt, CreatedFilesFollowTheCreationMask) {
    TempDir dir("file");
    // The mask belongs to the whole process, so it is put back before the modes are checked. 0666
    // less 022 gives the file's 0644, and 0777 less 022 the folder's 0755.
    mode_t old = ::umask(022);
    FileDefaultOpt* ops = FileDefaultOpt::instance();
    FILE* fp = ops->fopen(dir.file("f").c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    ops->fclose(fp);
    EXPECT_EQ(ops->mkdir(dir.file("d").c_str()), 0);
    ::umask(old);
    EXPECT_EQ(statOf(dir.file("f")).st_mode & 0777, 0644u);
    EXPECT_EQ(statOf(dir.file("d")).st_mode & 0777, 0755u);
    EXPECT_NE(ops->mkdir(dir.file("d").c_str()), 0);
    EXPECT_EQ(ops->rename(dir.file("f").c_str(), dir.file("g").c_str()), 0);
    EXPECT_TRUE(talvo::test::fileExists(dir.file("g")));
    EXPECT_EQ(ops->remove(dir.file("g").c_str()), 0);
    EXPECT_FALSE(talvo::test::fileExists(dir.file("g")));
    EXPECT_EQ(ops->rmdir(dir.file("d").c_str()), 0);
    EXPECT_FALSE(talvo::test::fileExists(dir.file("d")));
}

TEST(FileDefaultOptDeathTest, NullOrEmptyModeIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(FileDefaultOpt::instance()->fopen("/tmp/x", nullptr), "mode != NULL");
    EXPECT_DEATH(FileDefaultOpt::instance()->fopen("/tmp/x", ""), "len > 0");
}

TEST(FileDefaultOpt, StatMatchesPlatform) {
    TempDir dir("file");
    const std::string path = dir.file("f");
    ASSERT_TRUE(writeFile(path, std::string(1234, 'z')));
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    FileInfo info;
    ASSERT_EQ(FileDefaultOpt::instance()->stat(path.c_str(), &info), 0);
    struct stat st = statOf(path);
    EXPECT_STREQ(info.name, path.c_str());
    // Here attrib holds the platform's raw mode, file type bits included, unlike the fileAttrib
    // values that findfirst gives.
    EXPECT_EQ(info.attrib, static_cast<uint32_t>(st.st_mode));
    EXPECT_EQ(info.size, 1234u);
    // time_create takes st_ctime, the time of the last status change, which the chmod above also
    // moves; it is not a creation time.
    EXPECT_EQ(info.time_create, st.st_ctime);
    EXPECT_EQ(info.time_access, st.st_atime);
    EXPECT_EQ(info.time_write, st.st_mtime);

    // A failure leaves the record as it was.
    FileInfo untouched;
    std::memset(&untouched, 0x5A, sizeof untouched);
    FileInfo copy = untouched;
    EXPECT_NE(FileDefaultOpt::instance()->stat(dir.file("missing").c_str(), &untouched), 0);
    EXPECT_EQ(std::memcmp(&untouched, &copy, sizeof copy), 0);

    // Long paths are cut to 259 characters.
    std::string longPath = dir.path();
    while (longPath.size() < 300) longPath += "/./";
    longPath += "f";
    ASSERT_EQ(FileDefaultOpt::instance()->stat(longPath.c_str(), &info), 0);
    EXPECT_EQ(std::strlen(info.name), 259u);
    EXPECT_EQ(std::string(info.name), longPath.substr(0, 259));
}

TEST(FileDefaultOpt, AccessFollowsPlatform) {
    TempDir dir("file");
    const std::string path = dir.file("f");
    ASSERT_TRUE(writeFile(path, "x"));
    EXPECT_TRUE(CFile::access(path.c_str(), F_OK));
    EXPECT_TRUE(CFile::access(path.c_str(), R_OK | W_OK));
    // The file has no execute bit, which denies this even to a privileged user.
    EXPECT_FALSE(CFile::access(path.c_str(), X_OK));
    EXPECT_FALSE(CFile::access(dir.file("missing").c_str(), F_OK));
    EXPECT_FALSE(CFile::access(nullptr, F_OK));
}

TEST(FileDefaultOpt, FindFirstAndNextListTheDirectory) {
    TempDir dir("file");
    ASSERT_TRUE(writeFile(dir.file("a"), std::string(10, 'a')));
    ASSERT_TRUE(writeFile(dir.file("b"), std::string(20, 'b')));
    ASSERT_EQ(::chmod(dir.file("b").c_str(), 0444), 0);
    ASSERT_EQ(::mkdir(dir.file("c").c_str(), 0755), 0);
    // 255 bytes is the usual limit for a Linux file name, and the record still holds it whole.
    std::string longName(255, 'n');
    ASSERT_TRUE(writeFile(dir.file(longName), "n"));

    FileDefaultOpt* ops = FileDefaultOpt::instance();
    // A folder can be given with a star, with a trailing slash or bare; the three have to list the
    // same entries.
    for (const std::string& pattern : {dir.path() + "/*", dir.path() + "/", dir.path()}) {
        SCOPED_TRACE(pattern);
        FileInfo info;
        FindHandle h = ops->findfirst(pattern.c_str(), &info);
        ASSERT_NE(h, -1);
        std::map<std::string, FileInfo> seen;
        // findfirst has already filled info with an entry, so it is stored before findnext is
        // asked; testing first would lose it.
        do {
            seen[info.name] = info;
        } while (ops->findnext(h, &info) == 0);
        EXPECT_EQ(ops->findnext(h, &info), -1);
        EXPECT_EQ(ops->findclose(h), 0);

        std::set<std::string> names;
        for (auto& kv : seen) names.insert(kv.first);
        // The folder's own entries "." and ".." are delivered too, so callers that walk folders
        // must skip them.
        EXPECT_EQ(names, (std::set<std::string>{".", "..", "a", "b", "c", longName}));
        for (const char* n : {"a", "b", "c"}) {
            struct stat st = statOf(dir.file(n));
            const FileInfo& fi = seen[n];
            EXPECT_EQ(fi.size, static_cast<uint64_t>(st.st_size)) << n;
            EXPECT_EQ(fi.time_write, st.st_mtime) << n;
            EXPECT_EQ(fi.time_create, st.st_ctime) << n;
        }
        EXPECT_EQ(seen["a"].attrib, 0u);
        EXPECT_EQ(seen["b"].attrib, static_cast<uint32_t>(fileAttribReadOnly));
        EXPECT_EQ(seen["c"].attrib, static_cast<uint32_t>(fileAttribDirectory));
        EXPECT_EQ(seen["."].attrib & fileAttribDirectory, static_cast<uint32_t>(fileAttribDirectory));
    }

    FileInfo info;
    EXPECT_EQ(ops->findfirst(dir.file("missing/*").c_str(), &info), -1);
    EXPECT_EQ(ops->findfirst(dir.file("a").c_str(), &info), -1);  // not a directory
    EXPECT_EQ(ops->findclose(0), -1);
    EXPECT_EQ(ops->findnext(-1, &info), -1);
}

TEST(FileDefaultOpt, StatfsMatchesPlatform) {
    if (const std::string missing = talvo::test::missingPython(); !missing.empty()) GTEST_SKIP() << missing;
    TempDir dir("file");
    uint64_t avail = 0, total = 0, freeBytes = 0;
    ASSERT_EQ(FileDefaultOpt::instance()->statfs(dir.path().c_str(), &avail, &total, &freeBytes), 0);
    // Python's statvfs serves as a second opinion; the products give bytes in the order total,
    // available to ordinary users, free.
    auto r = talvo::test::runCommand(talvo::test::python3() + " -c \"import os; s=os.statvfs('" + dir.path() +
                                     "'); print(s.f_frsize*s.f_blocks, s.f_frsize*s.f_bavail, s.f_frsize*s.f_bfree)\"");
    ASSERT_EQ(r.status, 0);
    unsigned long long pyTotal = 0, pyAvail = 0, pyFree = 0;
    ASSERT_EQ(std::sscanf(r.output.c_str(), "%llu %llu %llu", &pyTotal, &pyAvail, &pyFree), 3);
    EXPECT_EQ(total, pyTotal);
    EXPECT_GT(total, 0u);
    // Free space moves with other activity on the machine; allow some slack.
    const double slack = 256.0 * 1024 * 1024;
    EXPECT_NEAR(static_cast<double>(avail), static_cast<double>(pyAvail), slack);
    EXPECT_NEAR(static_cast<double>(freeBytes), static_cast<double>(pyFree), slack);
    // Available cannot exceed free, since free also counts blocks reserved for privileged users.
    EXPECT_LE(avail, freeBytes);
    EXPECT_LE(freeBytes, total);

    // Starting at 1 shows that a failure sets the three outputs to 0, whereas a failed stat leaves
    // its record alone.
    avail = total = freeBytes = 1;
    EXPECT_NE(FileDefaultOpt::instance()->statfs(dir.file("missing").c_str(), &avail, &total, &freeBytes), 0);
    EXPECT_EQ(avail, 0u);
    EXPECT_EQ(total, 0u);
    EXPECT_EQ(freeBytes, 0u);
}
