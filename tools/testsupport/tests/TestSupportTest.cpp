#include "tools/testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>

using namespace talvo::test;

TEST(TestSupport, TempDirIsRemovedWithItsFiles) {
    std::string path;
    {
        TempDir dir;
        path = dir.path();
        ASSERT_TRUE(writeFile(dir.file("a.bin"), std::string("x\0y", 3)));
        EXPECT_EQ(readFile(dir.file("a.bin")), std::string("x\0y", 3));
    }
    EXPECT_FALSE(fileExists(path));
}

TEST(TestSupport, FreePortIsBindable) {
    EXPECT_NE(freePort(false), 0);
    EXPECT_NE(freePort(true), 0);
}

TEST(TestSupport, ScopedTimeZoneRestores) {
    time_t t = 0;
    {
        ScopedTimeZone tz("Asia/Tokyo");
        struct tm tmv{};
        localtime_r(&t, &tmv);
        EXPECT_EQ(tmv.tm_hour, 9);
    }
    struct tm tmv{};
    localtime_r(&t, &tmv);
    EXPECT_EQ(tmv.tm_hour, 0);  // ctest runs every test with TZ=UTC
}

TEST(TestSupport, CaptureStdout) {
    EXPECT_EQ(captureStdout([] { std::printf("hello %d", 7); }), "hello 7");
}

TEST(TestSupport, MediaFixtureIsMadeOnceAndProbed) {
    if (!haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
    std::string p = mediaFixture("testsupport_tone.wav", "-f lavfi -i sine=frequency=440:duration=0.2 -ac 1 -ar 8000");
    ASSERT_FALSE(p.empty());
    CommandResult r = runCommand("ffprobe -v error -show_entries stream=sample_rate -of csv=p=0 '" + p + "'");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "8000\n");
    EXPECT_EQ(mediaFixture("testsupport_tone.wav", "-invalid"), p);  // cached: not made again
}
