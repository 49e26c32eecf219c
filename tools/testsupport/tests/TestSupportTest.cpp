#include "tools/testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <stdexcept>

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
    EXPECT_EQ(mediaFixture("testsupport_tone.wav", "-f lavfi -i sine=frequency=440:duration=0.2 -ac 1 -ar 8000"), p);
    // The command is part of the key: a changed one is made again, not taken
    // from the file of the same name.
    EXPECT_THROW(mediaFixture("testsupport_tone.wav", "-invalid"), std::runtime_error);
}

namespace {
// Sets an environment variable for a scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name)
    {
        const char* old = std::getenv(name);
        m_had = old != nullptr;
        if (m_had) m_old = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (m_had) {
            ::setenv(m_name, m_old.c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }

private:
    const char* m_name;
    bool m_had = false;
    std::string m_old;
};

std::string sampleRate(const std::string& path)
{
    return runCommand("ffprobe -v error -show_entries stream=sample_rate -of csv=p=0 '" + path + "'").output;
}

int lines(const std::string& path)
{
    const std::string text = readFile(path);
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}
}  // namespace

// The cache is shared by every tree and keyed by the name, the command and
// the ffmpeg that runs it. An ffmpeg first on PATH counts its runs.
TEST(TestSupport, MediaFixtureCacheIsKeyedByCommandAndFfmpeg)
{
    if (!haveProgram("ffmpeg") || !haveProgram("ffprobe")) GTEST_SKIP() << "ffmpeg or ffprobe missing";
    std::string real = runCommand("command -v ffmpeg").output;
    real.erase(real.find_last_not_of("\n") + 1);
    TempDir bin("talvo-fixture-bin");
    TempDir cache("talvo-fixture-cache");
    const std::string runs = bin.file("runs");
    const std::string wrapper = "#!/bin/sh\necho run >> '" + runs + "'\nexec '" + real + "' \"$@\"\n";
    ASSERT_TRUE(writeFile(bin.file("ffmpeg"), wrapper));
    ASSERT_EQ(::chmod(bin.file("ffmpeg").c_str(), 0755), 0);
    const char* oldPath = std::getenv("PATH");
    ScopedEnv path("PATH", bin.path() + ":" + (oldPath != nullptr ? oldPath : "/usr/bin:/bin"));
    ScopedEnv root("TALVO_FIXTURE_CACHE", cache.path());

    // Another identity's folder unused for two days goes; a recent one and
    // anything else stay.
    namespace fs = std::filesystem;
    const std::string old = cache.file("ffmpeg-0123456789abcdef");
    const std::string recent = cache.file("ffmpeg-fedcba9876543210");
    const std::string other = cache.file("ffmpeg-notes");
    for (const auto& dir : {old, recent, other}) fs::create_directories(dir);
    for (const auto& dir : {old, other}) {
        fs::last_write_time(dir, fs::file_time_type::clock::now() - std::chrono::hours(48));
    }

    const std::string low = "-f lavfi -i sine=frequency=440:duration=0.2 -ac 1 -ar 8000";
    const std::string high = "-f lavfi -i sine=frequency=440:duration=0.2 -ac 1 -ar 16000";
    const std::string a = mediaFixture("tone.wav", low);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(lines(runs), 1);
    EXPECT_EQ(a.rfind(cache.path() + "/", 0), 0u) << a;
    EXPECT_EQ(fs::path(a).filename(), "tone.wav");
    EXPECT_EQ(sampleRate(a), "8000\n");
    EXPECT_FALSE(fileExists(old));
    EXPECT_TRUE(fileExists(recent));
    EXPECT_TRUE(fileExists(other));

    // Same name, another command: another file.
    const std::string b = mediaFixture("tone.wav", high);
    EXPECT_NE(b, a);
    EXPECT_EQ(lines(runs), 2);
    EXPECT_EQ(sampleRate(b), "16000\n");
    EXPECT_EQ(sampleRate(a), "8000\n");

    // Asked again, as from another tree or clone: the cached file, ffmpeg not run.
    EXPECT_EQ(mediaFixture("tone.wav", low), a);
    EXPECT_EQ(mediaFixture("tone.wav", high), b);
    EXPECT_EQ(lines(runs), 2);

    // Another ffmpeg (here the same one changed in place): made again.
    ASSERT_TRUE(writeFile(bin.file("ffmpeg"), wrapper + "# upgraded\n"));
    const std::string c = mediaFixture("tone.wav", low);
    EXPECT_NE(c, a);
    EXPECT_EQ(lines(runs), 3);
    EXPECT_EQ(sampleRate(c), "8000\n");
}

// A judge's answer is kept for the same command over the same bytes: asked
// again it is not run; other bytes in the same file, another command, or a
// failed run are never answered from the cache. The "judge" here counts its
// runs and prints its input.
// A fixture cache of the test's own (its answers are kept under the ffmpeg
// identity: ffmpeg is needed), a temporary folder and the file each "judge"
// adds a line to when it runs.
class KeptAnswers : public testing::Test {
protected:
    void SetUp() override
    {
        if (!haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
    }
    TempDir dir{"talvo-judge"};
    TempDir cache{"talvo-judge-cache"};
    ScopedEnv root{"TALVO_FIXTURE_CACHE", cache.path()};
    const std::string runs = dir.file("runs");
};

TEST_F(KeptAnswers, JudgeAnswersAreKeptForTheSameQuestionOfTheSameBytes)
{
    const std::string input = cache.file("clip.bin");  // where the fixtures are
    const auto judge = [&](const std::string& how) {
        return judgeOutput("echo run >> '" + runs + "'; " + how + " '" + input + "'", {input});
    };
    ASSERT_TRUE(writeFile(input, "first"));
    CommandResult r = judge("cat");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "first");
    EXPECT_EQ(judge("cat").output, "first");
    EXPECT_EQ(lines(runs), 1);

    // The same size, other bytes: asked again.
    ASSERT_TRUE(writeFile(input, "other"));
    EXPECT_EQ(judge("cat").output, "other");
    EXPECT_EQ(lines(runs), 2);
    // Another command over the same bytes.
    EXPECT_EQ(judge("wc -c <").output, "5\n");
    EXPECT_EQ(lines(runs), 3);
    // A failure is the judge's each time.
    EXPECT_NE(judge("false").status, 0);
    EXPECT_NE(judge("false").status, 0);
    EXPECT_EQ(lines(runs), 5);
    // An input that is no file: run every time.
    EXPECT_EQ(judgeOutput("echo run >> '" + runs + "'; echo sine", {dir.file("missing")}).output, "sine\n");
    EXPECT_EQ(judgeOutput("echo run >> '" + runs + "'; echo sine", {dir.file("missing")}).output, "sine\n");
    EXPECT_EQ(lines(runs), 7);
    // Without a list, the inputs are the words after -i.
    EXPECT_EQ(judgeOutput("echo run >> '" + runs + "'; cat '" + input + "' # -i '" + input + "'").output, "other");
    EXPECT_EQ(judgeOutput("echo run >> '" + runs + "'; cat '" + input + "' # -i '" + input + "'").output, "other");
    EXPECT_EQ(lines(runs), 8);
    // A file in a temporary folder: asked each time, not kept.
    const std::string temporary = dir.file("ours.bin");
    ASSERT_TRUE(writeFile(temporary, "ours"));
    EXPECT_EQ(judgeOutput("echo run >> '" + runs + "'; cat '" + temporary + "'", {temporary}).output, "ours");
    EXPECT_EQ(judgeOutput("echo run >> '" + runs + "'; cat '" + temporary + "'", {temporary}).output, "ours");
    EXPECT_EQ(lines(runs), 10);
    // Made alike on every run: kept wherever they are written, so the same
    // bytes at another path are not asked again; other bytes are.
    const auto madeAlike = [&](const std::string& file) {
        return judgeOutput("echo run >> '" + runs + "'; cat '" + file + "'", {file}, JudgeInputs::MadeAlike).output;
    };
    EXPECT_EQ(madeAlike(temporary), "ours");
    EXPECT_EQ(lines(runs), 11);
    const std::string elsewhere = dir.file("copy.bin");
    ASSERT_TRUE(writeFile(elsewhere, "ours"));
    EXPECT_EQ(madeAlike(elsewhere), "ours");
    EXPECT_EQ(lines(runs), 11);
    ASSERT_TRUE(writeFile(elsewhere, "OURS"));
    EXPECT_EQ(madeAlike(elsewhere), "OURS");
    EXPECT_EQ(lines(runs), 12);
}

// A file an oracle script writes is kept like a judge's answer.
TEST_F(KeptAnswers, OracleFilesAreKeptForTheSameCommandAndScript)
{
    const std::string script = cache.file("oracle.sh");  // where kept files are
    const auto oracle = [&](const std::string& args, CommandResult* r = nullptr) {
        return keptCommandFile("echo run >> '" + runs + "'; sh '" + script + "' " + args + " {out}", {script},
                               dir.file("fallback"), r);
    };
    ASSERT_TRUE(writeFile(script, "echo \"$1\" > \"$2\""));
    const std::string first = oracle("one");
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(readFile(first), "one\n");
    EXPECT_EQ(oracle("one"), first);
    EXPECT_EQ(lines(runs), 1);
    // Other arguments, or the script changed: run again.
    EXPECT_EQ(readFile(oracle("two")), "two\n");
    ASSERT_TRUE(writeFile(script, "echo \"[$1]\" > \"$2\""));
    EXPECT_EQ(readFile(oracle("one")), "[one]\n");
    EXPECT_EQ(lines(runs), 3);
    // A failure is not kept, and says why.
    ASSERT_TRUE(writeFile(script, "echo broken >&2; exit 3"));
    CommandResult r;
    EXPECT_EQ(oracle("one", &r), "");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find("broken"), std::string::npos) << r.output;
    EXPECT_EQ(oracle("one"), "");
    EXPECT_EQ(lines(runs), 5);
    // A script in a temporary folder: written at the fallback each time.
    const std::string temporary = dir.file("ours.sh");
    ASSERT_TRUE(writeFile(temporary, "echo \"$1\" > \"$2\""));
    const auto loose = [&] {
        return keptCommandFile("echo run >> '" + runs + "'; sh '" + temporary + "' x {out}", {temporary},
                               dir.file("fallback"));
    };
    EXPECT_EQ(loose(), dir.file("fallback"));
    EXPECT_EQ(loose(), dir.file("fallback"));
    EXPECT_EQ(readFile(dir.file("fallback")), "x\n");
    EXPECT_EQ(lines(runs), 7);
}

// A cache folder that cannot be made: the tree's own folder.
TEST(TestSupport, MediaFixtureFallsBackToTheTree)
{
    if (!haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
    TempDir dir("talvo-fixture-cache");
    ASSERT_TRUE(writeFile(dir.file("file"), "not a folder"));
    ScopedEnv root("TALVO_FIXTURE_CACHE", dir.file("file") + "/cache");
    EXPECT_EQ(fixtureCacheDir(), fixtureDir());
    const std::string p =
        mediaFixture("testsupport_fallback.wav", "-f lavfi -i sine=frequency=440:duration=0.1 -ac 1 -ar 8000");
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(p.rfind(fixtureDir() + "/", 0), 0u) << p;
    EXPECT_EQ(std::filesystem::path(p).filename(), "testsupport_fallback.wav");
}
