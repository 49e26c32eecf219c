// Trace point, calendar times, string copies and the recorder.
#include <gtest/gtest.h>

#include <string>

#include "base/Log/MobileLog.h"
#include "play/core/Recorder.h"
#include "play/core/SFUtils.h"
#include "tools/testsupport/TestSupport.h"

using namespace Talvo::Play;

TEST(MakeTime, YearsAfter2037CountAs2037AndFieldsNormalise)
{
    talvo::test::ScopedTimeZone zone("UTC");
    EXPECT_EQ(MakeTime(2040, 1, 1, 0, 0, 0), MakeTime(2037, 1, 1, 0, 0, 0));
    EXPECT_EQ(MakeTime(2020, 1, 1, 0, 0, 0), 1577836800);
    EXPECT_EQ(MakeTime(2019, 13, 1, 0, 0, 0), 1577836800);  // month 13: January of the next year
    const CDateTime t(2020, 2, 29, 12, 30, 15);
    EXPECT_EQ(t.ToSecond(), 1582979415);
    EXPECT_EQ(CDateTime::ToSecond(2020, 2, 29, 12, 30, 15), 1582979415);
}

TEST(MakeTime, LocalZoneDecides)
{
    talvo::test::ScopedTimeZone zone("Asia/Shanghai");
    EXPECT_EQ(MakeTime(1970, 1, 1, 8, 0, 0), 0);
    const CDateTime t(0u);
    EXPECT_EQ(t.GetYear(), 1970);
    EXPECT_EQ(t.GetMonth(), 1);
    EXPECT_EQ(t.GetDay(), 1);
    EXPECT_EQ(t.GetHour(), 8);
    EXPECT_EQ(t.GetMinute(), 0);
    EXPECT_EQ(t.GetSecond(), 0);
    // The split and the join are inverse.
    const CDateTime later(1700000000u);
    EXPECT_EQ(later.ToSecond(), 1700000000);
}

TEST(DuplicateString, WholeOrPrefixOrNothing)
{
    struct Case {
        const char* text;
        int length;
        const char* expected;  // null: no copy
    };
    const Case cases[] = {
        {"abc", 0, "abc"}, {"abc", 2, "ab"}, {"abc", 3, "abc"}, {"", 0, ""}, {nullptr, 0, nullptr}, {"abc", -1, nullptr},
    };
    for (const Case& c : cases) {
        char* copy = DuplicateString(c.text, c.length);
        if (c.expected == nullptr) {
            EXPECT_EQ(copy, nullptr);
        } else {
            ASSERT_NE(copy, nullptr);
            EXPECT_STREQ(copy, c.expected);
            EXPECT_NE(copy, c.text);
        }
        delete[] copy;
    }
}

TEST(Recorder, NothingOpensIt)
{
    CRecorder r;
    EXPECT_EQ(r.GetOpenType(), -1);
    unsigned char data[4] = {};
    EXPECT_EQ(r.Write(data, sizeof(data)), -1);
    EXPECT_EQ(r.Write(nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(r.Close(), 1);
    EXPECT_EQ(r.GetOpenType(), -1);
}

TEST(MaskPasswords, AddressPasswordsAreHidden)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"Filename=efs://admin:s3cret@10.0.0.1:8000/rec/a.dav, filemode=1",
         "Filename=efs://admin:***@10.0.0.1:8000/rec/a.dav, filemode=1"},
        {"efs://u:p@ss@host:1/x", "efs://u:***@host:1/x"},  // the password runs to the last '@'
        {"a efs://u:p@h:1/f and rtsp://v:q@h2/g end", "a efs://u:***@h:1/f and rtsp://v:***@h2/g end"},
        {"no address here", "no address here"},
        {"http://host:80/path", "http://host:80/path"},  // nothing to hide
        {"efs://user@host/p", "efs://user@host/p"},
        {"://:@", "://:***@"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MaskPasswords(c.text), c.expected) << c.text;
    }
}

TEST(VC6LogTrace, SilentUnlessSwitchedToTheMobileLogThenMasked)
{
    setMobileLogLevel(Talvo::Mobile::LOG_LEVEL_ALL, "PlayEngine");
    const VC6LogTrace at("/some/folder/playgraph.cpp", 42, SF_TRACE_FAILURE);
    EXPECT_STREQ(at.File(), "playgraph.cpp");
    EXPECT_EQ(at.Line(), 42);

    VC6LogTrace::SetMobileLogOutput(false);
    std::string quiet = talvo::test::captureStdout(
        [] { SF_TRACE(SF_TRACE_FAILURE, "Filename=%s, filemode=%d", "efs://u:secret@h:1/f", 1); });
    EXPECT_EQ(quiet, "");

    VC6LogTrace::SetMobileLogOutput(true);
    std::string loud = talvo::test::captureStdout(
        [] { SF_TRACE(SF_TRACE_FAILURE, "Filename=%s, filemode=%d", "efs://u:secret@h:1/f", 1); });
    VC6LogTrace::SetMobileLogOutput(false);
    EXPECT_NE(loud.find("PlayEngine"), std::string::npos) << loud;
    EXPECT_NE(loud.find("UtilsTest.cpp"), std::string::npos) << loud;
    EXPECT_NE(loud.find("Filename=efs://u:***@h:1/f, filemode=1"), std::string::npos) << loud;
    EXPECT_EQ(loud.find("secret"), std::string::npos) << loud;
}
