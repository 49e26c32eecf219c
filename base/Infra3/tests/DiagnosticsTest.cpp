/*
 * Exercises the base library's diagnostics and its function wrappers by what can be seen from
 * outside. Log text is captured from standard output and compared with exact patterns, colour
 * escapes included, so those tests depend on the fixture to reset the shared print state.
 * Assertion tests run the failing call in a child process and match what it writes to standard
 * error. The remaining tests check returned values and public fields directly.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <thread>

#include "base/Infra3/Error.h"
#include "base/Infra3/Semaphore.h"
#include "base/Infra3/Function.h"
#include "base/Infra3/PrintLog.h"
#include "base/Infra3/Version.h"
#include "tools/testsupport/TestSupport.h"

using namespace Talvo::Infra;
using talvo::test::captureStdout;

namespace {

// Restores the print state between tests: the threshold and the line-start
// flag (a newline-terminated line at the threshold level resets the latter).
struct PrintLogTest : ::testing::Test {
    void SetUp() override { setPrintLogLevel(3); }
    void TearDown() override {
        // Level 1 gets through both thresholds used here, 3 and 6, so the newline ends a line that
        // a test left open; capturing keeps it out of the test run's own output.
        captureStdout([] { logLibName(1, "x", "\n"); });
        setPrintLogLevel(3);
    }
};

}  // namespace

TEST_F(PrintLogTest, LevelsOutsideRangeOrAboveThresholdPrintNothing) {
    // With the threshold at 3, levels 1 to 3 print. Level 0 is below the threshold yet silent,
    // which shows that the lower bound is checked separately; 4 and 6 are merely above the
    // threshold.
    struct Case {
        int level;
        bool printed;
    } cases[] = {{0, false}, {7, false}, {4, false}, {6, false}, {3, true}, {2, true}, {1, true}};
    for (const Case& c : cases) {
        int result = -1;
        std::string out = captureStdout([&] { result = logLibName(c.level, "libInfra", "text\n"); });
        EXPECT_EQ(!out.empty(), c.printed) << "level " << c.level;
        EXPECT_EQ(result > 0, c.printed) << "level " << c.level;
    }
}

TEST_F(PrintLogTest, LineHasColourTimeTagAndWord) {
    int result = 0;
    std::string out = captureStdout([&] { result = logLibName(3, "libInfra", "value %d\n", 42); });
    std::regex re("^\x1b\\[33;40m[0-9]{2}:[0-9]{2}:[0-9]{2}\\|\\[libInfra\\] warn value 42\n\x1b\\[0m$");
    EXPECT_TRUE(std::regex_match(out, re)) << out;
    // The result counts the prefix and the text, not the colour escapes.
    EXPECT_EQ(result, static_cast<int>(std::string("00:00:00|[libInfra] warn value 42\n").size()));
}

TEST_F(PrintLogTest, TextWithoutLineEndIsContinuedWithoutPrefix) {
    std::string out = captureStdout([] {
        logLibName(3, "libInfra", "x");
        logLibName(2, "other", "y\n");
    });
    // One colour start and one reset surround both calls: the reset waits for the line end, and
    // the second call's tag and level word are dropped because the first left its line open.
    std::regex re("^\x1b\\[33;40m[0-9:]{8}\\|\\[libInfra\\] warn xy\n\x1b\\[0m$");
    EXPECT_TRUE(std::regex_match(out, re)) << out;
}

TEST_F(PrintLogTest, TagIsCutTo16CharactersAndEmptyTagIsBrackets) {
    std::string out = captureStdout([] { logLibName(2, "abcdefghijklmnopqrst", "a\n"); });
    EXPECT_NE(out.find("|[abcdefghijklmnop] error a"), std::string::npos) << out;
    out = captureStdout([] { logLibName(2, "", "a\n"); });
    EXPECT_NE(out.find("|[] error a"), std::string::npos) << out;
}

TEST_F(PrintLogTest, FixedLevelFunctionsUseTheirWords) {
    setPrintLogLevel(6);
    std::string out = captureStdout([] {
        ::logError("e\n");
        ::logWarn("w\n");
        Talvo::Infra::logInfo("i\n");
        logDebug("d\n");
    });
    // These lines have no bracketed tag, and the shorter words are padded to five characters so
    // that the texts line up: "warn" and "info" are followed by two spaces.
    EXPECT_NE(out.find("|error e\n"), std::string::npos) << out;
    EXPECT_NE(out.find("|warn  w\n"), std::string::npos) << out;
    EXPECT_NE(out.find("|info  i\n"), std::string::npos) << out;
    EXPECT_NE(out.find("|debug d\n"), std::string::npos) << out;
}

TEST_F(PrintLogTest, OverlongTextIsCutAndStartsANewLine) {
    std::string big(10000, 'a');
    int result = 0;
    std::string out = captureStdout([&] { result = logLibName(2, "t", "%s", big.c_str()); });
    // The limit covers prefix and text together. The prefix "hh:mm:ss|[t] error " takes 19
    // characters, so 8172 of the 10000 letters remain.
    EXPECT_EQ(result, 8191);
    // The buffer was filled, so the next call starts a new prefixed line.
    out = captureStdout([] { logLibName(2, "t", "b\n"); });
    EXPECT_NE(out.find("|[t] error b"), std::string::npos) << out;
}

TEST(LastError, IsPerThread) {
    setLastError(0x10030000);
    std::thread t([] {
        // A new thread starts at 0 although the main thread has already stored a code, and its own
        // 7 must not show up there after the join.
        EXPECT_EQ(getLastError(), 0);
        setLastError(7);
        EXPECT_EQ(getLastError(), 7);
    });
    t.join();
    EXPECT_EQ(getLastError(), 0x10030000);
}

TEST(ErrorMessage, LaterTextReplacesEarlier) {
    setErrMsg(0x7001, "first");
    EXPECT_EQ(getErrorMessage(0x7001), "first");
    setErrorMessage(0x7001, "second");
    EXPECT_EQ(getErrorMessage(0x7001), "second");
    // A null text clears the entry, and both setters write the entry that getErrorMessage reads.
    setErrMsg(0x7001, nullptr);
    EXPECT_EQ(getErrorMessage(0x7001), "");
}

TEST(AssertionDeathTest, PrintsExpressionFunctionFileAndLine) {
    EXPECT_DEATH(Detail::assertionFailed("ret == 0", "void f()", "a.cpp", 87),
                 "\\*\\*\\*\\*\\* Internal Program Error - assertion \\(ret == 0\\) failed in void f\\(\\): a.cpp\\(87\\)");
    EXPECT_DEATH(Detail::assertionFailedMsg("px != 0", "empty", "g", "b.cpp", 3),
                 "assertion \\(px != 0\\) failed in g: b.cpp\\(3\\): empty");
    EXPECT_DEATH(INFRA_ASSERT(1 + 1 == 3), "assertion \\(1 \\+ 1 == 3\\) failed");
}

TEST(AssertionDeathTest, SemaphoreCreationNamesItsSourceLine) {
    // A semaphore cannot count below zero: its creation fails as the
    // platform's would, with the line the diagnostics give for it.
    EXPECT_DEATH(CSemaphore(-1), "assertion \\(KERN_SUCCESS == ret\\) failed in "
                                 "Talvo::Infra::CSemaphore::CSemaphore\\(int\\): .*Semaphore.cpp\\(83\\)");
}

TEST(Version, ParsesRevisionAndBuildDate) {
    // The revision is the run of digits wherever it stands in the text, or 0 if there is none.
    // Single-digit days come padded with a second space, and an unknown month name yields 13.
    struct Case {
        const char* rev;
        const char* date;
        int svn, year, month, day;
    } cases[] = {
        {"237692M", "Dec 13 2014", 237692, 2014, 12, 13},
        {"$Rev: 4321 $", "Jan  2 2020", 4321, 2020, 1, 2},
        {"unknown", "Xyz 1 1999", 0, 1999, 13, 1},
    };
    for (const Case& c : cases) {
        CVersion v("Name", 1, 2, 3, c.rev, c.date);
        EXPECT_EQ(v.svn, c.svn) << c.rev;
        EXPECT_EQ(v.year, c.year) << c.date;
        EXPECT_EQ(v.month, c.month) << c.date;
        EXPECT_EQ(v.day, c.day) << c.date;
    }
    // Of 36 characters, 31 are kept: the 26 letters and 01234, leaving the last byte of the
    // 32-byte field for the terminator.
    CVersion longName("abcdefghijklmnopqrstuvwxyz0123456789", 1, 0, 0, "1", "Dec 13 2014");
    EXPECT_EQ(std::string(longName.name), "abcdefghijklmnopqrstuvwxyz01234");
    EXPECT_EQ(infraVersion().svn, 237692);
}

namespace {

int addOne(int v) { return v + 1; }
int twice(int v) { return v * 2; }

struct Counter {
    int base = 10;
    int add(int v) { return base + v; }
    int addConst(int v) const { return base - v; }
    void bump(unsigned long by) { base += static_cast<int>(by); }
};

}  // namespace

TEST(Function, CallsFreeAndMemberFunctions) {
    Counter c;
    TFunction1<int, int> f(&addOne);
    TFunction1<int, int> g(&Counter::add, &c);
    TFunction1<int, int> h(&Counter::addConst, &c);
    EXPECT_EQ(f(1), 2);
    EXPECT_EQ(g(5), 15);
    EXPECT_EQ(h(5), 5);
    // The wrapper works on the object it was given, not on a copy: bump(3) turns c.base from 10
    // into 13.
    TFunction1<void, unsigned long> bump(&Counter::bump, &c);
    bump(3);
    EXPECT_EQ(c.base, 13);
}

TEST(Function, EqualityByFunctionAndObject) {
    using F = TFunction1<int, int>;
    Counter a, b;
    EXPECT_TRUE(F(&addOne) == F(&addOne));
    EXPECT_TRUE(F(&addOne) != F(&twice));
    EXPECT_TRUE(F(&Counter::add, &a) == F(&Counter::add, &a));
    EXPECT_TRUE(F(&Counter::add, &a) != F(&Counter::add, &b));
    EXPECT_TRUE(F(&Counter::add, &a) != F(&addOne));
    EXPECT_TRUE(F() == F());
}

TEST(Function, EmptyReportsItselfAndCallReturnsDefault) {
    TFunction1<int, int> f;
    EXPECT_TRUE(f.empty());
    // A wrapper built from a null function pointer is as empty as a default one. Calling an empty
    // one prints a message and returns int's zero value instead of jumping through null.
    TFunction1<int, int> null(static_cast<int (*)(int)>(nullptr));
    EXPECT_TRUE(null.empty());
    int r = -1;
    std::string out = captureStdout([&] { r = f(3); });
    EXPECT_EQ(r, 0);
    EXPECT_NE(out.find("FUNCTION_FUNCTION::operator() invalid function type : 0"), std::string::npos);
}

TEST(Function, ArityVariants) {
    TFunction0<int> f0([]() { return 4; });
    TFunction2<int, int, int> f2([](int a, int b) { return a * b; });
    TFunction3<int, int, int, int> f3([](int a, int b, int c) { return a + b + c; });
    EXPECT_EQ(f0(), 4);
    EXPECT_EQ(f2(3, 4), 12);
    EXPECT_EQ(f3(1, 2, 3), 6);
}
