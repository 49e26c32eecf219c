/*
 * Drives the SDK log through its public calls and reads back the files or captured standard
 * output. A test opens the log, sets file name, line and level with SetBasicInfo, then writes
 * records that pick up those values. The open log is shared by the process while the basic info is
 * kept per thread, so the order of these calls matters. The tests cover record layout, filtering,
 * threads, rotation, path handling and failures to open or rename. Files live in a temporary
 * folder, except in the relative path test, which writes beside the executable.
 */
#include "netsdk/transport/platform/LogManager.h"

#include "tools/testsupport/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

using talvo::test::TempDir;
using talvo::test::captureStdout;
using talvo::test::fileExists;
using talvo::test::readFile;

// Closes the shared log before and after each test, so a test that stops early at a failed ASSERT
// does not leave its log open for the next one. The helpers open a log from plain arguments and
// split its text into records.
class SdkLogTest : public ::testing::Test {
protected:
    void SetUp() override { LogOne_CloseH(); }
    void TearDown() override { LogOne_CloseH(); }

    // Fills a zeroed settings structure and returns the result of Log_OpenFn, 0 on success. The
    // tests use kind 1 for a file and kind 2 for standard output. A path longer than the
    // structure's array is cut by snprintf.
    int open(const std::string& path, int sizeKB = 0, int count = 0, int kind = 1)
    {
        tagLogSetInfo info{};
        std::snprintf(info.szLogFilePath, sizeof info.szLogFilePath, "%s", path.c_str());
        info.nFileSizeKB = sizeKB;
        info.nFileNum = count;
        info.nPrintStrategy = kind;
        return Log_OpenFn(&info);
    }

    // Splits at CR LF, the record ending in files. A closing CR LF adds no empty entry, but text
    // after the last one is kept: "a\r\n" gives one entry and "a\r\nb" gives two. A record cut
    // short therefore still counts and upsets the size checks.
    static std::vector<std::string> lines(const std::string& text)
    {
        std::vector<std::string> out;
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find("\r\n", start);
            if (end == std::string::npos) {
                out.push_back(text.substr(start));
                break;
            }
            out.push_back(text.substr(start, end - start));
            start = end + 2;
        }
        return out;
    }
};

TEST_F(SdkLogTest, NothingIsWrittenBeforeTheLogIsOpened)
{
    // With no log open, text and binary records vanish without reaching standard output either.
    std::string out = captureStdout([] {
        SetBasicInfo("dvrdevice", 1, SDKLOG_ERROR);
        SDKLogTraceOut(0x90000001, "not written");
        SDKLogTraceOutBin(0x90000001, reinterpret_cast<const unsigned char*>("ab"), 2);
    });
    EXPECT_EQ(out, "");
    EXPECT_EQ(Log_OpenFn(nullptr), -1);
}

TEST_F(SdkLogTest, RecordLayoutLevelsAndCodes)
{
    TempDir dir("sdklog");
    // Nothing in the test creates the logs folder, so opening the log has to.
    std::string path = dir.file("logs/sdk_log.log");
    ASSERT_EQ(open(path), 0);
    EXPECT_TRUE(fileExists(path));  // created by Resume, so no "Begin Time:" line

    // The expected record shows TcpSocket.cpp only: the folders in front of the name are left out.
    SetBasicInfo("src/Net/TcpSocket.cpp", 42, SDKLOG_ERROR);
    SDKLogTraceOut(0x90004002, "connect %s:%d failed", "127.0.0.1", 37777);
    SetBasicInfo("dvrdevice", 7, SDKLOG_WARNING);
    SDKLogTraceOut(static_cast<int>(0x80000007), "w");
    SetBasicInfo("dvrdevice", 8, SDKLOG_INFO);
    SDKLogTraceOut(0x1f, "i");
    SetBasicInfo("dvrdevice", 9, SDKLOG_DEBUG);
    SDKLogTraceOut(0x20, "debug is never written");
    SDKLogTraceOut(0x21, nullptr);

    std::vector<std::string> got = lines(readFile(path));
    // Five calls leave three records; the debug record and the one with a null format add nothing,
    // not even an empty line.
    ASSERT_EQ(got.size(), 3u) << readFile(path);
    std::string pid = std::to_string(getpid());
    // The regex must match the whole record, so it also fixes the order of the fields, the six
    // digits of the second's fraction and the end of the text. The code appears in hex without a
    // 0x prefix.
    std::regex first("\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{6}\\]\\[P:" + pid +
                     "/T:\\d+\\]\\[TcpSocket\\.cpp:42\\]\\[Error\\]\\[90004002\\] connect 127\\.0\\.0\\.1:37777 failed");
    EXPECT_TRUE(std::regex_match(got[0], first)) << got[0];
    EXPECT_NE(got[1].find("[dvrdevice:7][Warning][80000007] w"), std::string::npos) << got[1];
    EXPECT_NE(got[2].find("[dvrdevice:8][Info][1f] i"), std::string::npos) << got[2];
}

TEST_F(SdkLogTest, BasicInfoBelongsToItsThread)
{
    TempDir dir("sdklog");
    std::string path = dir.file("t.log");
    ASSERT_EQ(open(path), 0);
    // Set before the other thread starts, so that thread would show mainThread:1 if the info were
    // shared.
    SetBasicInfo("mainThread", 1, SDKLOG_ERROR);
    std::thread other([] {
        SDKLogTraceOut(1, "no basic info on this thread");  // dropped
        SetBasicInfo("otherThread", 2, SDKLOG_ERROR);
        SDKLogTraceOut(2, "from other");
    });
    // Joining before the main thread writes fixes the order of the two records checked below.
    other.join();
    SDKLogTraceOut(3, "from main");
    std::vector<std::string> got = lines(readFile(path));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_NE(got[0].find("[otherThread:2][Error][2] from other"), std::string::npos);
    EXPECT_NE(got[1].find("[mainThread:1][Error][3] from main"), std::string::npos);
}

TEST_F(SdkLogTest, ThreadWhoseRecordCannotBeAddedIsDroppedNotFailed)
{
    TempDir dir("sdklog");
    std::string path = dir.file("t.log");
    ASSERT_EQ(open(path), 0);
    // The switch applies when a thread's record is added, so the test needs a new thread that has
    // none yet.
    SdkLogFailThreadRecordsForTest(true);
    std::string out = captureStdout([] {
        std::thread starved([] {
            SetBasicInfo("starved", 1, SDKLOG_ERROR);
            SDKLogTraceOut(1, "never written");
        });
        // The join stays inside the capture so that the message printed by the thread is caught.
        starved.join();
    });
    // The switch reaches other threads, so it goes off before the checks and before the next
    // thread starts.
    SdkLogFailThreadRecordsForTest(false);
    EXPECT_NE(out.find("Insert node failed!\n"), std::string::npos);
    std::thread later([] {
        SetBasicInfo("later", 2, SDKLOG_ERROR);
        SDKLogTraceOut(2, "written");
    });
    later.join();
    std::vector<std::string> got = lines(readFile(path));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].find("[later:2][Error][2] written"), std::string::npos);
}

TEST_F(SdkLogTest, BinaryDumpIsCappedAt256Bytes)
{
    TempDir dir("sdklog");
    std::string path = dir.file("bin.log");
    ASSERT_EQ(open(path), 0);
    SetBasicInfo("Bin", 1, SDKLOG_INFO);
    std::vector<unsigned char> data(300);
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<unsigned char>(i);
    }
    // Of the 300 bytes only the first 256 are dumped. The null and zero-length calls after it must
    // add no record.
    SDKLogTraceOutBin(5, data.data(), 300);
    SDKLogTraceOutBin(5, nullptr, 3);
    SDKLogTraceOutBin(5, data.data(), 0);
    std::vector<std::string> got = lines(readFile(path));
    ASSERT_EQ(got.size(), 1u);
    std::size_t at = got[0].find("[5] ");
    ASSERT_NE(at, std::string::npos);
    // Skips the 4 characters of "[5] " so that only the dump remains.
    std::string dump = got[0].substr(at + 4);
    // Each byte takes two capital hex digits and a space: 256 * 3 = 768. The last byte has index
    // 255 and starts at 255 * 3 = 765.
    EXPECT_EQ(dump.size(), 768u);
    EXPECT_EQ(dump.substr(0, 12), "00 01 02 03 ");
    EXPECT_EQ(dump.substr(765), "FF ");
}

TEST_F(SdkLogTest, StandardOutputStrategy)
{
    std::string out = captureStdout([this] {
        // No path is needed for this strategy. A failed ASSERT here leaves only the lambda, not
        // the test.
        ASSERT_EQ(open("", 0, 0, 2), 0);
        SetBasicInfo("Console", 3, SDKLOG_WARNING);
        SDKLogTraceOut(0xab, "hello");
    });
    // The console layout differs from the file layout: the header has its own line, the text
    // follows, and a blank line closes the record, all with plain LF.
    std::regex rec("\\[[^\\]]+\\]\\[P:\\d+/T:\\d+\\]\\[Console:3\\]\\[Warning\\]\\[ab\\]\nhello\n\n");
    EXPECT_TRUE(std::regex_search(out, rec)) << out;
}

TEST_F(SdkLogTest, RotationKeepsTwoBackupsAndReusesTheFirst)
{
    TempDir dir("sdklog");
    std::string path = dir.file("r.log");
    // The limit is 1 KB with two backups, so the 1100-character filler makes each record exceed
    // the limit by itself.
    ASSERT_EQ(open(path, 1, 2), 0);
    SetBasicInfo("Rot", 1, SDKLOG_INFO);
    std::string filler(1100, 'x');
    // Each record passes 1 KB alone; rotation happens before the next record.
    auto writeGroup = [&](const char* tag) { SDKLogTraceOut(1, "%s %s", tag, filler.c_str()); };
    // The size is checked before writing. "second" moves "first" to 1_r.log, "third" moves
    // "second" to 2_r.log, and "fourth" moves "third" over 1_r.log, leaving "fourth" in r.log.
    writeGroup("first");
    writeGroup("second");
    EXPECT_TRUE(fileExists(dir.file("1_r.log")));
    EXPECT_NE(readFile(dir.file("1_r.log")).find("first"), std::string::npos);
    writeGroup("third");
    EXPECT_TRUE(fileExists(dir.file("2_r.log")));
    EXPECT_NE(readFile(dir.file("2_r.log")).find("second"), std::string::npos);
    writeGroup("fourth");
    // The third rotation renames the current file to backup 1 again.
    std::string b1 = readFile(dir.file("1_r.log"));
    EXPECT_NE(b1.find("third"), std::string::npos);
    EXPECT_EQ(b1.find("first"), std::string::npos);
    std::string current = readFile(path);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(current.rfind("Begin Time:", 0), 0u) << "a rotated file starts with Begin Time:";
    EXPECT_NE(current.find("fourth"), std::string::npos);
    // Backup numbers go round within the count of two, so a third name never appears.
    EXPECT_FALSE(fileExists(dir.file("3_r.log")));
}

// A negative backup count leaves the log's own count of 1; a negative size or
// one past 2^31 - 1 bytes never makes every record rotate the log.
TEST_F(SdkLogTest, SettingsOutsideTheirRangeAndRotation)
{
    struct Case {
        int sizeKB;
        int count;
        bool rotates;
        bool secondBackup;
    };
    // INT_MAX KB is 2^41 - 1024 bytes, which cut to 32 bits would be -1024, a limit that any
    // record exceeds. The case checks that no such value drives rotation.
    const Case cases[] = {
        {1, -3, true, false},
        {1, 3, true, true},
        {-1, 0, false, false},
        {INT_MAX, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.sizeKB << " count " << c.count);
        TempDir dir("sdklogrange");
        std::string path = dir.file("s.log");
        ASSERT_EQ(open(path, c.sizeKB, c.count), 0);
        SetBasicInfo("Range", 1, SDKLOG_INFO);
        std::string filler(1100, 'x');
        // Three oversized records cause two rotations at most. With a count of 3 they fill backups
        // 1 and 2; with a count of 1 the second rotation reuses backup 1.
        for (const char* tag : {"one", "two", "three"}) {
            SDKLogTraceOut(1, "%s %s", tag, filler.c_str());
        }
        // The log is closed inside the loop, before this case's TempDir goes out of scope and the
        // next case opens its own file.
        LogOne_CloseH();
        EXPECT_EQ(fileExists(dir.file("1_s.log")), c.rotates);
        EXPECT_EQ(fileExists(dir.file("2_s.log")), c.secondBackup);
        // Rotation comes before the write, so the newest record is in the live file in all four
        // cases.
        EXPECT_NE(readFile(path).find("three"), std::string::npos);
    }
}

// When the backup cannot be made, the live log keeps everything it holds.
TEST_F(SdkLogTest, FailedRenameKeepsTheLiveLog)
{
    TempDir dir("sdklog");
    std::string path = dir.file("k.log");
    // A non-empty folder in the backup's place makes the rename fail.
    ASSERT_EQ(mkdir(dir.file("1_k.log").c_str(), 0755), 0);
    ASSERT_TRUE(talvo::test::writeFile(dir.file("1_k.log/keep"), "x"));
    ASSERT_EQ(open(path, 1, 1), 0);
    SetBasicInfo("Keep", 1, SDKLOG_INFO);
    std::string filler(200, 'y');
    std::string out = captureStdout([&] {
        // Each record carries 209 characters of text, so five already pass 1024. The remaining
        // records are written while the rename keeps failing, and none may be lost.
        for (int i = 0; i < 12; ++i) {
            SDKLogTraceOut(1, "record%02d %s", i, filler.c_str());
        }
    });
    std::string current = readFile(path);
    for (int i = 0; i < 12; ++i) {
        char tag[32];
        std::snprintf(tag, sizeof tag, "record%02d", i);
        EXPECT_NE(current.find(tag), std::string::npos) << tag;
    }
    EXPECT_NE(out.find("rename log file failed"), std::string::npos) << out;
}

// A log whose file cannot be opened writes nowhere and prints nothing of its
// own; no later record tries again.
TEST_F(SdkLogTest, FailedFirstOpenLeavesTheLogWithoutAFile)
{
    TempDir dir("sdklog");
    // Both the log name and the fallback name are folders: no file can open.
    ASSERT_EQ(mkdir(dir.file("x.log").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file("MyLog.log").c_str(), 0755), 0);
    std::string out = captureStdout([&] {
        // Opening still reports success when no file can be opened, so a caller cannot learn of
        // the failure from this result.
        ASSERT_EQ(open(dir.file("x.log")), 0);
        SetBasicInfo("Open", 1, SDKLOG_ERROR);
        SDKLogTraceOut(1, "lost");
        // With the folder gone the name is free, and another attempt to open would create the
        // file. Its absence at the end shows that the second record did not try.
        ASSERT_EQ(rmdir(dir.file("x.log").c_str()), 0);
        SDKLogTraceOut(1, "lost too");
    });
    EXPECT_EQ(out, "");
    EXPECT_FALSE(talvo::test::fileExists(dir.file("x.log")));
}

TEST_F(SdkLogTest, ReopenClosesTheFirstLogAndNullKeepsIt)
{
    TempDir dir("sdklog");
    ASSERT_EQ(open(dir.file("a.log")), 0);
    // The null call fails without closing the current log: "to a" is written after it and must
    // still arrive.
    EXPECT_EQ(Log_OpenFn(nullptr), -1);
    SetBasicInfo("A", 1, SDKLOG_ERROR);
    SDKLogTraceOut(1, "to a");
    // No close is needed in between; the second open takes over, and later records go to b.log
    // alone.
    ASSERT_EQ(open(dir.file("b.log")), 0);
    SetBasicInfo("B", 1, SDKLOG_ERROR);
    SDKLogTraceOut(1, "to b");
    EXPECT_NE(readFile(dir.file("a.log")).find("to a"), std::string::npos);
    EXPECT_EQ(readFile(dir.file("a.log")).find("to b"), std::string::npos);
    EXPECT_NE(readFile(dir.file("b.log")).find("to b"), std::string::npos);
    // An existing file gets a "Begin Time:" line at its first record.
    ASSERT_EQ(open(dir.file("a.log")), 0);
    SetBasicInfo("A", 2, SDKLOG_ERROR);
    SDKLogTraceOut(2, "again");
    // The line appears because a.log already existed when it was opened again; a file newly
    // created by the open starts without it.
    EXPECT_NE(readFile(dir.file("a.log")).find("Begin Time:"), std::string::npos);
}

TEST_F(SdkLogTest, RecordsOfManyThreadsStayWhole)
{
    TempDir dir("sdklog");
    std::string path = dir.file("mt.log");
    ASSERT_EQ(open(path), 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            // The thread number goes into the line, the code and the text, so pieces of two
            // records joined together would disagree.
            SetBasicInfo("Worker", 100 + t, SDKLOG_INFO);
            for (int i = 0; i < 200; ++i) {
                SDKLogTraceOut(t, "thread %d record %d end", t, i);
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    std::vector<std::string> got = lines(readFile(path));
    // 4 threads with 200 records each must give 800 lines; a lost or split record changes the
    // count.
    ASSERT_EQ(got.size(), 800u);
    std::regex whole("\\[[^\\]]+\\]\\[P:\\d+/T:\\d+\\]\\[Worker:10(\\d)\\]\\[Info\\]\\[(\\d)\\] thread (\\d) record \\d+ end");
    for (const std::string& line : got) {
        std::smatch m;
        // The thread numbers 0 to 3 are one digit in decimal and in hex, so single-digit groups
        // can be compared directly. The order of records between threads is not checked.
        ASSERT_TRUE(std::regex_match(line, m, whole)) << line;
        EXPECT_EQ(m[1], m[2]);
        EXPECT_EQ(m[2], m[3]);
    }
}

TEST_F(SdkLogTest, WideCharacterRecordsGoToTheFile)
{
    TempDir dir("sdklog");
    std::string path = dir.file("w.log");
    tagLogSetInfo info{};
    std::snprintf(info.szLogFilePath, sizeof info.szLogFilePath, "%s", path.c_str());
    // LogOne_Open is used instead of the helper because it returns the object whose wide-character
    // overloads are tested.
    LogOne* log = LogOne_Open(&info);
    ASSERT_NE(log, nullptr);
    log->SetBasicInfo("Wide", 5, SDKLOG_WARNING);
    log->TraceOut(0x90001004, L"wide %ls %d", L"text", 3);
    // This overload brings its own level, file and line. The record shows Error and Other.cpp:9
    // although the thread's basic info says Warning and Wide:5.
    log->TraceOut(SDKLOG_ERROR, 7, "src/Other.cpp", 9, L"explicit %d", 1);
    log->TraceOut(SDKLOG_ERROR, 8, "src/Other.cpp", 10, "narrow %s", "too");
    std::vector<std::string> got = lines(readFile(path));
    ASSERT_EQ(got.size(), 3u);
    EXPECT_NE(got[0].find("[Wide:5][Warning][90001004] wide text 3"), std::string::npos) << got[0];
    EXPECT_NE(got[1].find("[Other.cpp:9][Error][7] explicit 1"), std::string::npos) << got[1];
    EXPECT_NE(got[2].find("[Other.cpp:10][Error][8] narrow too"), std::string::npos) << got[2];
}

// A relative path is taken from the executable's folder, with "." and ".."
// applied in turn.
TEST_F(SdkLogTest, RelativePathsStartAtTheExecutable)
{
    char exe[4096];
    // readlink adds no NUL, so one byte is held back for the terminator set below.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    exe[n] = '\0';
    std::string exeDir(exe);
    exeDir.erase(exeDir.rfind('/'));
    // The process id keeps test processes running side by side out of each other's folder.
    std::string top = "sdklogtest_" + std::to_string(getpid());
    std::filesystem::remove_all(exeDir + "/" + top);
    // In "a/./b/../rel.log" the "." changes nothing and ".." takes back "b", leaving a/rel.log.
    // The folders do not exist yet, so opening must create them.
    ASSERT_EQ(open(top + "/a/./b/../rel.log"), 0);
    SetBasicInfo("Rel", 1, SDKLOG_ERROR);
    SDKLogTraceOut(1, "relative");
    std::string expected = exeDir + "/" + top + "/a/rel.log";
    EXPECT_NE(readFile(expected).find("relative"), std::string::npos) << expected;
    // The log is closed before the folder holding its file is removed.
    LogOne_CloseH();
    std::filesystem::remove_all(exeDir + "/" + top);
}

}  // namespace
