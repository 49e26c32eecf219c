/*
 * Drives the mobile log through its three C functions and compares what reaches standard output
 * and the log files with regular expressions, sizes and line counts. Thresholds and the file sink
 * are process-wide state, so the fixture restores the default threshold and drops the file sink
 * around each test. The log calls run inside captureStdout, whose result is the printed text,
 * while files go into a temporary folder. Log text is read back only after the sink was closed,
 * because closing is what flushes it.
 */
#include "base/Log/MobileLog.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/testsupport/TestSupport.h"

using talvo::test::captureStdout;
using talvo::test::fileExists;
using talvo::test::readFile;
using talvo::test::TempDir;
using talvo::test::writeFile;

namespace {

// Matches only the digit shape of "MM-DD hh:mm:ss", so the expressions built from it do not depend
// on the clock.
const char kStamp[] = R"(\d{2}-\d{2} \d{2}:\d{2}:\d{2})";

// Every test starts from the start-up state: default threshold 5, no file.
class MobileLog : public ::testing::Test {
protected:
    // Resets the default threshold only: a threshold given to a named tag outlives its test, which
    // is why tests that set one use tags of their own.
    void SetUp() override {
        setMobileLogLevel(5, "");
        closeFileSink();
    }
    void TearDown() override {
        setMobileLogLevel(5, "");
        closeFileSink();
    }
    // A mode that opens no file replaces (and so flushes and closes) the sink.
    static void closeFileSink() { setMobileLogFile(nullptr, 0, 2); }
};

// Sorted because readdir gives no order, so callers can compare with a fixed list. A folder that
// cannot be opened gives an empty list.
std::vector<std::string> listDir(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return names;
    while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

// A final newline adds no empty entry: "a\nb\n" gives two lines, so the size equals the number of
// log lines written.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

}  // namespace

TEST_F(MobileLog, LineFormatWithSourceFile) {
    std::string out = captureStdout([] { MobileLogPrintFull("Src/Net/Peer.src", 42, "run", 1, "NET", "lost\n"); });
    std::smatch m;
    const std::regex re(std::string(R"(NET\|ERROR\|)") + kStamp + R"(\|(\d+)\|<Peer\.src:42>lost\n)");
    ASSERT_TRUE(std::regex_match(out, m, re))
        << out;
    // The captured field is the kernel's thread id, not a pthread handle, so it can be compared
    // with gettid().
    EXPECT_EQ(std::stoi(m[1]), static_cast<int>(::gettid()));
}

TEST_F(MobileLog, LevelWordsAndShortForm) {
    const char* words[] = {"FATAL", "ERROR", "WARNF", "INFOF", "DEBUG"};
    for (int level = 0; level < 5; ++level) {
        std::string out =
            captureStdout([level] { MobileLogPrintFull(nullptr, 7, nullptr, level, "T", "v=%d\n", level); });
        std::string re =
            std::string("T\\|") + words[level] + "\\|" + kStamp + "\\|\\d+\\|v=" + std::to_string(level) + "\n";
        EXPECT_TRUE(std::regex_match(out, std::regex(re))) << out;
    }
}

TEST_F(MobileLog, BaseNameTakesEitherSeparator) {
    struct Case {
        const char* file;
        const char* base;
    } cases[] = {{"C:\\src\\a.src", "a.src"}, {"/x/y\\z/b.cpp", "b.cpp"}, {"plain.c", "plain.c"}, {"dir/", ""}};
    // The last separator of either kind ends the folder part, even when both are mixed. "dir/" has
    // nothing after it, which leaves an empty name and the text "<:3>".
    for (const Case& c : cases) {
        std::string out = captureStdout([&] { MobileLogPrintFull(c.file, 3, "f", 4, "T", "m"); });
        EXPECT_NE(out.find(std::string("|<") + c.base + ":3>m"), std::string::npos) << c.file << " -> " << out;
    }
}

TEST_F(MobileLog, ThresholdsPerTag) {
    auto written = [](int level, const char* tag) {
        // A refused line prints nothing at all, not even its tag, so empty output means refused.
        return !captureStdout([&] { MobileLogPrintFull(nullptr, 1, nullptr, level, tag, "x\n"); }).empty();
    };
    EXPECT_TRUE(written(4, "ANY"));
    EXPECT_TRUE(written(0, "ANY"));
    // Refused twice over: 5 is not below the threshold 5, and level 5 has no word.
    EXPECT_FALSE(written(5, "ANY"));  // no word for it

    setMobileLogLevel(2, "OWN");
    EXPECT_TRUE(written(1, "OWN"));
    EXPECT_FALSE(written(2, "OWN"));

    // With the default at 0 not even FATAL passes, since 0 < 0 is false. Tags without their own
    // threshold follow at once, while OWN still compares with 2.
    setMobileLogLevel(0, "");
    EXPECT_FALSE(written(0, "ANY"));
    EXPECT_FALSE(written(0, ""));
    EXPECT_TRUE(written(1, "OWN"));  // keeps its own threshold
    EXPECT_FALSE(written(3, "OWN"));

    // A threshold above 5 still lets no level without a word through.
    setMobileLogLevel(9, "WIDE");
    EXPECT_TRUE(written(4, "WIDE"));
    // 5, 8 and -1 are all below 9 and so pass the threshold; what refuses them is the missing
    // level word.
    EXPECT_FALSE(written(5, "WIDE"));
    EXPECT_FALSE(written(8, "WIDE"));
    EXPECT_FALSE(written(-1, "WIDE"));

    // A null tag is the empty tag.
    setMobileLogLevel(5, nullptr);
    // The default was 0 until the null tag set it to 5, so this line shows that both the setter
    // and the writer treat null as the empty tag.
    EXPECT_TRUE(written(4, nullptr));
    setMobileLogLevel(2, "OWN");
}

TEST_F(MobileLog, LongMessagesAndLinesAreCut) {
    std::string longMessage(3000, 'm');
    std::string out =
        captureStdout([&] { MobileLogPrintFull(nullptr, 1, nullptr, 3, "T", "%s", longMessage.c_str()); });
    // The message holds no bar, so the last one ends the prefix and the rest is the message alone:
    // 3000 characters cut to 1023, with no newline added.
    size_t bar = out.rfind('|');
    ASSERT_NE(bar, std::string::npos);
    EXPECT_EQ(out.size() - bar - 1, 1023u);

    std::string longFile(1500, 'f');
    out = captureStdout([&] { MobileLogPrintFull(longFile.c_str(), 1, nullptr, 3, "T", "%s", longMessage.c_str()); });
    // The name has no separator and is kept whole, so 1500 + 1023 characters plus the prefix
    // exceed the limit of a line. The content is cut to 2047, and the sink's "T|" comes on top:
    // 2049 in all.
    EXPECT_EQ(out.size(), std::string("T|").size() + 2047);
}

// In this mode logNo holds the number for the next opening: the first opening uses file 0 and
// stores 1, the second uses file 1 and stores 0, and the third is back at file 0.
TEST_F(MobileLog, RollOverAlternatesBetweenTwoFiles) {
    TempDir dir("mlog");
    // Neither "sub" nor "deeper" exists yet, so opening the file has to create the whole chain of
    // folders.
    const std::string base = dir.path() + "/sub/deeper/mobileLog.txt";
    const std::string folder = dir.path() + "/sub/deeper";
    const std::string file0 = base + "_0.log";
    const std::string file1 = base + "_1.log";

    captureStdout([&] {
        setMobileLogFile(base.c_str(), 10485760, 1);
        EXPECT_TRUE(fileExists(file0));
        EXPECT_EQ(readFile(folder + "/logNo"), "1");
        MobileLogPrintFull("a/b.c", 9, "f", 3, "TAG", "first %d\n", 1);

        // Replacing the sink closes the first file, so its line is complete there before the
        // second file takes over.
        setMobileLogFile(base.c_str(), 10485760, 1);
        EXPECT_EQ(readFile(folder + "/logNo"), "0");
        EXPECT_TRUE(fileExists(file1));
        MobileLogPrintFull("a/b.c", 10, "f", 3, "TAG", "second\n");
        closeFileSink();
    });
    std::string first = readFile(file0);
    const std::regex firstRe(std::string(R"(TAG\|INFOF\|)") + kStamp + R"(\|\d+\|<b\.c:9>first 1\n)");
    EXPECT_TRUE(std::regex_match(first, firstRe))
        << first;
    EXPECT_NE(readFile(file1).find("<b.c:10>second\n"), std::string::npos);

    // The third opening empties the first file again.
    captureStdout([&] {
        setMobileLogFile(base.c_str(), 10485760, 1);
        closeFileSink();
    });
    // Opening truncates rather than appends: "first 1" is gone although nothing was written since.
    EXPECT_EQ(readFile(file0), "");
    EXPECT_EQ(readFile(folder + "/logNo"), "1");

    // A counter outside 0 and 1 counts as 0.
    ASSERT_TRUE(writeFile(folder + "/logNo", "7"));
    ASSERT_TRUE(writeFile(file0, "old"));
    captureStdout([&] {
        setMobileLogFile(base.c_str(), 10485760, 1);
        closeFileSink();
    });
    // The 7 was read as 0: file 0 lost its "old" text and the stored next number is 1.
    EXPECT_EQ(readFile(file0), "");
    EXPECT_EQ(readFile(folder + "/logNo"), "1");
    EXPECT_EQ(listDir(folder), (std::vector<std::string>{"logNo", "mobileLog.txt_0.log", "mobileLog.txt_1.log"}));
}

// A line here has 41 characters plus the digits of the thread id. With ids of up to seven digits
// two lines make at most 96 bytes, below the limit of 100, and three always exceed it. The check
// comes before the write, so the third line still goes to file 0 and the fourth renews.
TEST_F(MobileLog, SizeIsCheckedBeforeEachWrite) {
    TempDir dir("mlog");
    const std::string base = dir.file("m.txt");
    // Each line is about 40 bytes; the limit is reached after the third.
    captureStdout([&] {
        setMobileLogFile(base.c_str(), 100, 1);
        for (int i = 0; i < 5; ++i) MobileLogPrintFull(nullptr, 0, nullptr, 4, "T", "line-%d-xxxxxxxxx\n", i);
        closeFileSink();
    });
    auto lines0 = splitLines(readFile(base + "_0.log"));
    auto lines1 = splitLines(readFile(base + "_1.log"));
    ASSERT_EQ(lines0.size(), 3u);
    ASSERT_EQ(lines1.size(), 2u);
    EXPECT_NE(lines0[2].find("line-2-"), std::string::npos);
    EXPECT_NE(lines1[0].find("line-3-"), std::string::npos);
    EXPECT_NE(lines1[1].find("line-4-"), std::string::npos);
    // The file may pass its maximum by the last line written, as a line is never split between
    // files.
    EXPECT_GE(readFile(base + "_0.log").size(), 100u);
}

// A maximum size of 0 renews nothing: in roll-over mode every line would
// otherwise empty the file the line before it went to.
TEST_F(MobileLog, ZeroMaximumKeepsEveryLine) {
    TempDir dir("mlog");
    const std::string base = dir.file("z.txt");
    captureStdout([&] {
        setMobileLogFile(base.c_str(), 0, 1);
        for (int i = 0; i < 3; ++i) MobileLogPrintFull(nullptr, 0, nullptr, 4, "T", "line-%d\n", i);
        closeFileSink();
    });
    // All three lines are in file 0, so no renewal moved on to file 1.
    EXPECT_EQ(splitLines(readFile(base + "_0.log")).size(), 3u);
}

// Here the counter is raised before use, unlike in roll-over mode: 41 becomes 42, which is both
// stored in logNo and put into the file name.
TEST_F(MobileLog, NewFileModeNumbersFiles) {
    TempDir dir("mlog");
    const std::string base = dir.file("mobileLog.txt");
    ASSERT_TRUE(writeFile(dir.file("logNo"), "41"));
    captureStdout([&] {
        setMobileLogFile(base.c_str(), 1000, 0);
        MobileLogPrintFull(nullptr, 0, nullptr, 2, "N", "hello\n");
        closeFileSink();
    });
    EXPECT_EQ(readFile(dir.file("logNo")), "42");
    auto names = listDir(dir.path());
    // One short line stays far below 1000 bytes, so there is no renewal and just one log file
    // beside the counter.
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "logNo");
    const std::regex nameRe(R"(mobileLog\.txt_42\(\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2}\)\.log)");
    EXPECT_TRUE(std::regex_match(names[1], nameRe))
        << names[1];
    EXPECT_NE(readFile(dir.file(names[1])).find("N|WARNF|"), std::string::npos);

    // Without a counter file the first number is 1.
    TempDir dir2("mlog");
    captureStdout([&] {
        setMobileLogFile(dir2.file("x").c_str(), 1000, 0);
        closeFileSink();
    });
    EXPECT_EQ(readFile(dir2.file("logNo")), "1");
}

// A bare name is placed in the folder "log" below the working directory, so the test has to change
// into the temporary folder first.
TEST_F(MobileLog, PathWithoutSeparatorGoesToLogFolder) {
    TempDir dir("mlog");
    char old[4096];
    ASSERT_NE(::getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    captureStdout([&] {
        setMobileLogFile("app", 1000, 1);
        MobileLogPrintFull(nullptr, 0, nullptr, 1, "A", "in folder\n");
        closeFileSink();
    });
    // Goes back before the checks, so that a failing assertion cannot leave later tests in the
    // temporary folder.
    ASSERT_EQ(::chdir(old), 0);
    EXPECT_EQ(listDir(dir.file("log")), (std::vector<std::string>{"app_0.log", "logNo"}));
    EXPECT_EQ(readFile(dir.file("log/logNo")), "1");
    EXPECT_NE(readFile(dir.file("log/app_0.log")).find("in folder\n"), std::string::npos);
}

TEST_F(MobileLog, UnopenableFileOrUnknownModeStillWritesStandardOutput) {
    TempDir dir("mlog");
    ASSERT_TRUE(writeFile(dir.file("plain"), "x"));
    // The folder cannot be made below a regular file.
    const std::string bad = dir.file("plain/sub/log.txt");
    // Modes 1 and 0 fail while opening; 2, 99 and -1 open nothing. Either way both lines must
    // still be printed.
    for (int mode : {1, 0, 2, 99, -1}) {
        std::string out = captureStdout([&] {
            setMobileLogFile(bad.c_str(), 100, mode);
            MobileLogPrintFull(nullptr, 0, nullptr, 0, "B", "still here\n");
            MobileLogPrintFull(nullptr, 0, nullptr, 0, "B", "and here\n");
        });
        EXPECT_EQ(splitLines(out).size(), 2u) << mode;
    }
    const std::string good = dir.file("good.txt");
    captureStdout([&] { setMobileLogFile(good.c_str(), 100, 5); });  // no file in an unknown mode
    // The path could have been opened, so the listing shows that an unknown mode creates neither a
    // log file nor a counter.
    EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"plain"}));
}

// Four writers print 300 lines each while another thread keeps swapping the sink, so a writer may
// hold a sink that has just been replaced. No line may be lost or torn on standard output.
TEST_F(MobileLog, ReplacingTheFileWhileOtherThreadsWrite) {
    TempDir dir("mlog");
    const std::string base = dir.file("race.txt");
    constexpr int kWriters = 4;
    constexpr int kLines = 300;
    std::string out = captureStdout([&] {
        std::atomic<bool> stop{false};
        std::vector<std::thread> writers;
        for (int t = 0; t < kWriters; ++t) {
            writers.emplace_back([t] {
                for (int i = 0; i < kLines; ++i) {
                    MobileLogPrintFull("w.c", t, "f", 4, "W", "writer %d line %d\n", t, i);
                }
            });
        }
        std::thread replacer([&] {
            while (!stop.load()) {
                setMobileLogFile(base.c_str(), 512, 1);  // small files: renewals on writer threads too
                setMobileLogFile(nullptr, 0, 2);
                setMobileLogFile(base.c_str(), 2048, 1);
            }
        });
        // The replacer runs until the last writer is done, and is joined before the final close;
        // otherwise it could open another file after it.
        for (auto& w : writers) w.join();
        stop = true;
        replacer.join();
        closeFileSink();
    });
    // Every line arrived whole on standard output.
    auto lines = splitLines(out);
    ASSERT_EQ(lines.size(), static_cast<size_t>(kWriters * kLines));
    std::regex re(std::string(R"(W\|DEBUG\|)") + kStamp + R"(\|\d+\|<w\.c:\d>writer \d line \d+)");
    for (const std::string& line : lines) ASSERT_TRUE(std::regex_match(line, re)) << line;
    // The log files hold only whole lines too.
    for (const char* suffix : {"_0.log", "_1.log"}) {
        // Only the form of the lines is checked, not their number, since each opening in roll-over
        // mode empties a file.
        for (const std::string& line : splitLines(readFile(base + suffix))) {
            ASSERT_TRUE(std::regex_match(line, re)) << line;
        }
    }
}
