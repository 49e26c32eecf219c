// The demo device as a device: login checks seen from a plain socket, the
// clip cut into access units and packed, live streams per channel, and the
// recent recording's search and playback.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <string>

#include "tools/demo-device/DemoClip.h"
#include "tools/demo-device/DemoDevice.h"
#include "tools/demo-device/DemoRecordServices.h"
#include "tools/demo-device/tests/DemoTestSockets.h"
#include "tools/testsupport/TestSupport.h"

using namespace std::chrono_literals;
using namespace talvo::demo;

using demotest::connectTo;
using demotest::readN;

namespace {

// One whole packet from the socket.
Packet readPacket(int fd)
{
    // The extension is read only after a full header, because its length comes from byte 4 of that
    // header. On a short header the packet is returned as constructed, which is why callers check
    // command() before they use the other fields.
    Packet p;
    std::string h = readN(fd, 32);
    if (h.size() != 32) return p;
    std::memcpy(p.header.data(), h.data(), 32);
    p.ext = readN(fd, getU32(&p.header[4]));
    return p;
}

// User and password have eight bytes each, from bytes 8 and 16. Longer values are cut, so
// "administrator" would go out as "administ"; shorter ones leave the rest of the field as make()
// set it.
Packet plainLogin(const std::string& user, const std::string& password)
{
    Packet p = Packet::make(0xA0);
    p.header[1] = 1;
    p.header[3] = 0x60;
    std::memcpy(&p.header[8], user.data(), std::min<std::size_t>(8, user.size()));
    std::memcpy(&p.header[16], password.data(), std::min<std::size_t>(8, password.size()));
    p.header[30] = 0xA1;
    p.header[31] = 0xAA;
    return p;
}

// Thirty frames at 25 a second last 1.2 seconds, and the tests below rely on both numbers. Without
// B-frames the stored order is also the display order, and the output is a bare H.264 stream with
// no container around it.
std::string clip()
{
    return talvo::test::mediaFixture("demo-model-176x144.h264",
                                     "-f lavfi -i testsrc=size=176x144:rate=25 -frames:v 30 -c:v libx264 "
                                     "-pix_fmt yuv420p -g 10 -bf 0 -f h264");
}

}  // namespace

TEST(DemoDeviceModel, ChecksPlainCredentialsAndCountsAttempts)
{
    DeviceOptions o;
    o.authenticate = true;
    o.user = "admin";
    o.password = "right";
    o.maxAttempts = 3;
    // More than 255 on purpose, so that the count needs both of its bytes in the answer.
    o.channelCount = 300;
    o.deviceKind = 51;
    DemoDevice dev(o);
    ASSERT_TRUE(dev.start());
    int fd = connectTo(dev.port());
    struct Case {
        std::string user, password;
        uint8_t refused, code, attemptsLeft;
    } cases[] = {{"admin", "wrong", 1, 0, 2}, {"nobody", "right", 1, 1, 0}, {"admin", "right", 0, 0, 0}};
    // The cases share one connection and one attempt count, so their order matters. The wrong
    // password leaves 2 of 3 attempts, and the accepted login at the end clears the count for the
    // lock check further down. A refusal must leave the connection open for the next case.
    for (const Case& c : cases) {
        std::string b = plainLogin(c.user, c.password).bytes();
        ::send(fd, b.data(), b.size(), MSG_NOSIGNAL);
        Packet a = readPacket(fd);
        ASSERT_EQ(a.command(), 0xB0);
        EXPECT_EQ(a.header[8], c.refused) << c.user << "/" << c.password;
        EXPECT_EQ(a.header[9], c.code);
        // Code 0 stands both for a wrong password and for an accepted login, so the refused flag
        // is needed as well to pick the answer that carries the attempts left.
        if (c.code == 0 && c.refused) {
            EXPECT_EQ(a.header[29], c.attemptsLeft);
        }
        // The high byte is at 2 and the low byte at 10: 300 comes as 1 and 44, since 1 * 256 + 44
        // = 300. It is checked on refused answers too.
        EXPECT_EQ(a.header[2] * 256 + a.header[10], 300) << "channel count";
        EXPECT_EQ(a.header[12], 51);
        EXPECT_EQ(a.header[3] >> 4, 5);
    }
    EXPECT_EQ(dev.loginsAccepted(), 1u);
    EXPECT_EQ(dev.loginsRefused(), 2u);
    EXPECT_EQ(dev.loginLocks(), 0u);

    // maxAttempts wrong passwords in a row lock the account once: the right
    // password is then refused as locked (code 4) too.
    auto login = [&](const std::string& password) {
        std::string b = plainLogin("admin", password).bytes();
        ::send(fd, b.data(), b.size(), MSG_NOSIGNAL);
        return readPacket(fd);
    };
    // The third wrong password sets the lock but is itself still answered with code 0; code 4
    // appears only from the next login on. If the earlier wrong attempt still counted, the lock
    // would fall one login sooner.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(login("wrong").header[9], 0) << "attempt " << i;
    EXPECT_EQ(dev.loginLocks(), 1u);
    Packet locked = login("right");
    EXPECT_EQ(locked.header[8], 1);
    EXPECT_EQ(locked.header[9], 4);
    // A login turned away by an existing lock does not count as another lock.
    EXPECT_EQ(dev.loginLocks(), 1u);
    ::close(fd);
}

TEST(DemoDeviceModel, ClipIsCutIntoAccessUnitsAndPacked)
{
    if (!talvo::test::haveProgram("ffprobe")) GTEST_SKIP() << "ffmpeg is not installed";
    std::string path = clip();
    ASSERT_FALSE(path.empty());
    Clip c;
    ASSERT_TRUE(loadClip({path, 176, 144, 25}, c));
    std::string joined;
    for (const std::string& u : c.accessUnits) joined += u;
    // Compared inside EXPECT_TRUE so that a failure does not print two binary streams. Equality of
    // the joined units with the source shows that the cuts lose, repeat and move no byte.
    EXPECT_TRUE(joined == c.elementary) << "nothing dropped or reordered";
    // ffprobe decodes the file and counts its frames independently of loadClip, so a picture split
    // over two units, or two pictures merged into one, shows up as a different count.
    auto r = talvo::test::runCommand("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                     "stream=nb_read_frames -of csv=p=0 '" + path + "'");
    EXPECT_EQ(static_cast<int>(c.accessUnits.size()), std::atoi(r.output.c_str()));
    ASSERT_EQ(c.containerFrames.size(), c.accessUnits.size());
    for (std::size_t i = 0; i < c.containerFrames.size(); ++i) {
        const std::string& f = c.containerFrames[i];
        ASSERT_GE(f.size(), 32u);
        // A container frame opens with the upper-case marker and closes with an eight-byte trailer
        // that starts with the lower-case one, hence the offset of size minus 8. The size check
        // above keeps that subtraction from wrapping round.
        EXPECT_EQ(f.compare(0, 4, "QXAV"), 0);
        EXPECT_EQ(f.compare(f.size() - 8, 4, "qxav"), 0);
        EXPECT_NE(f.find(c.accessUnits[i]), std::string::npos) << "the frame carries its access unit";
    }
    EXPECT_EQ(static_cast<uint8_t>(c.containerFrames[0][4]), 0xFD) << "the clip starts with a key frame";
    Clip none;
    EXPECT_FALSE(loadClip({"/nonexistent.h264", 1, 1, 25}, none));
}

TEST(DemoDeviceModel, LiveRequestStreamsTheClipPerChannel)
{
    if (!talvo::test::haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    DeviceOptions o;
    o.mainClip = {clip(), 176, 144, 25};
    o.livePace = 0;
    // Equal to the number of frames in the clip, so one open request yields the clip exactly once
    // and the expected bytes are simply all container frames joined.
    o.liveFramesPerOpen = 30;
    // Small enough that a larger container frame has to be spread over several packets. Packet
    // borders therefore say nothing about frame borders, and the test compares the joined
    // payloads.
    o.mediaPacketSize = 500;
    DemoDevice dev(o);
    ASSERT_TRUE(dev.start());
    int fd = connectTo(dev.port());
    Packet open = Packet::make(0x11, std::string(16, '\0'));
    open.header[3] = 1;
    open.header[8 + 2] = 1;  // channel 2
    std::string b = open.bytes();
    ::send(fd, b.data(), b.size(), MSG_NOSIGNAL);
    std::string container;
    std::size_t expect = 0;
    for (const std::string& f : dev.clip(0).containerFrames) expect += f.size();
    // The stream carries no end mark that this test looks for, so the loop counts payload bytes up
    // to the total size of the clip's frames.
    while (container.size() < expect) {
        Packet p = readPacket(fd);
        ASSERT_EQ(p.command(), 0xBC);
        // The slot set in the request, counted from byte 8, comes back as the number in byte 8 of
        // every media packet.
        EXPECT_EQ(p.header[8], 2);
        EXPECT_LE(p.ext.size(), 500u);
        container += p.ext;
    }
    std::string want;
    for (const std::string& f : dev.clip(0).containerFrames) want += f;
    EXPECT_TRUE(container == want);
    pollfd pf{fd, POLLIN, 0};
    EXPECT_EQ(::poll(&pf, 1, 50), 0) << "30 frames, then nothing";
    // The stream is dropped from the count once its frames are sent, even though the client's
    // socket is still open.
    EXPECT_EQ(dev.liveStreamCount(), 0u);
    ::close(fd);
}

TEST(DemoDeviceModel, MakesItsOwnClipOnce)
{
    if (!talvo::test::haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    talvo::test::TempDir dir;
    std::string path = dir.path() + "/made.h264";
    ASSERT_TRUE(makeClip(path, 64, 48, 25, 5));
    std::string first = talvo::test::readFile(path);
    EXPECT_FALSE(first.empty());
    // The second call finds the file in place; it must still report success and leave the same
    // bytes behind.
    ASSERT_TRUE(makeClip(path, 64, 48, 25, 5));
    EXPECT_EQ(talvo::test::readFile(path), first);
}

// The recent recording: a search from an hour back lists, for the asked
// record stream, the last ten seconds as files one clip (2 s) long that end
// at the last clip-length boundary; a file plays as the clip with every
// frame dated from the file's start.
TEST(DemoDeviceModel, RecentRecordingListsTheLastSecondsAndPlaysThemDated)
{
    if (!talvo::test::haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    DeviceOptions o;
    o.mainClip = {clip(), 176, 144, 25};  // 30 frames: files of 2 s
    // The clip's 1.2 seconds are rounded up to files of 2 seconds, so ten seconds of recording
    // give 10 / 2 = 5 files.
    o.recentRecordingSeconds = 10;
    DemoDevice dev(o);
    ASSERT_TRUE(dev.start());
    int fd = connectTo(dev.port());
    // The clock is read before the search and again after the answer, because the device takes its
    // own time somewhere in between and a file boundary may pass meanwhile.
    const int64_t before = static_cast<int64_t>(std::time(nullptr));
    const int64_t from = before - 3600;
    std::time_t t = static_cast<std::time_t>(from);
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    Packet search = Packet::make(0xA5);
    search.header[8] = 2;  // channel 1
    // The year goes low byte first: 2024 is 0x07E8 and is sent as 0xE8, 0x07. The time was split
    // up as UTC, and tm_mon counts from 0, so the month needs one added.
    search.header[9] = static_cast<uint8_t>((tm.tm_year + 1900) & 0xFF);
    search.header[10] = static_cast<uint8_t>((tm.tm_year + 1900) >> 8);
    search.header[11] = static_cast<uint8_t>(tm.tm_mon + 1);
    search.header[12] = static_cast<uint8_t>(tm.tm_mday);
    search.header[13] = static_cast<uint8_t>(tm.tm_hour);
    search.header[14] = static_cast<uint8_t>(tm.tm_min);
    search.header[15] = static_cast<uint8_t>(tm.tm_sec);
    search.header[17] = 1;  // main stream
    std::string b = search.bytes();
    ::send(fd, b.data(), b.size(), MSG_NOSIGNAL);
    Packet answer = readPacket(fd);
    const int64_t after = static_cast<int64_t>(std::time(nullptr));
    ASSERT_EQ(answer.command(), 0xB6);
    ASSERT_EQ(answer.ext.size(), 5u * 24) << "five files of 2 s";
    auto entry = [&](int i) { return reinterpret_cast<const uint8_t*>(answer.ext.data()) + 24 * i; };
    const uint32_t lastEnd = getU32(entry(4) + 8);
    // Integer division rounds down to an even second. With 1001 before and 1002 after, the last
    // file may end at 1000 or at 1002, and both are right.
    EXPECT_TRUE(lastEnd == packDemoTime(before / 2 * 2) || lastEnd == packDemoTime(after / 2 * 2));
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(entry(i)[0], 0x11) << "channel 1";
        // Each 24-byte entry has its start at byte 4 and its end at byte 8. Every end must equal
        // the next start, so the files leave no gap and do not overlap.
        EXPECT_EQ(getU32(entry(i) + 8), i < 4 ? getU32(entry(i + 1) + 4) : lastEnd) << "one after the other";
        EXPECT_NE(getU32(entry(i) + 16) & 0x80000000u, 0u);
    }
    const uint32_t firstStart = getU32(entry(0) + 4);

    // The first file, played: the clip's frames, each dated from its start.
    Packet play = Packet::make(0xC2);
    play.header[8] = 2;
    // The value at byte 16 of the search entry names the file: it goes back unchanged in the play
    // request, where it starts at byte 17.
    putU32(&play.header[17], getU32(entry(0) + 16));
    b = play.bytes();
    ::send(fd, b.data(), b.size(), MSG_NOSIGNAL);
    std::string file;
    // A packet without extension marks the end of the file. Byte 14 is checked before that, so a
    // refused request cannot pass for an empty file.
    for (;;) {
        Packet p = readPacket(fd);
        ASSERT_EQ(p.command(), 0xBB);
        ASSERT_EQ(p.header[14], 0) << "the file is known";
        if (p.ext.empty()) break;
        file += p.ext;
    }
    const auto& frames = dev.clip(0).containerFrames;
    std::size_t at = 0;
    // Dating a frame changes header bytes but not its size, so the original frame sizes are enough
    // to find each frame in the played file.
    for (std::size_t i = 0; i < frames.size(); ++i) {
        ASSERT_LE(at + frames[i].size(), file.size());
        std::string frame = file.substr(at, frames[i].size());
        const auto* h = reinterpret_cast<const uint8_t*>(frame.data());
        // Frames 0 to 24 fall in the first second and 25 to 29 in the next. Files start on even
        // seconds, 58 at most, so adding 1 to the packed time never has to carry into the minutes.
        const uint32_t expected = i < 25 ? firstStart : firstStart + 1;  // an even second, plus one
        EXPECT_EQ(getU32(h + 16), expected) << "frame " << i;
        uint32_t sum = 0;
        // Byte 23 is the sum of bytes 0 to 22, modulo 256. The date at byte 16 lies within that
        // range, so a new date needs a new checksum, and the comparison with the original frame
        // starts only at byte 24.
        for (int k = 0; k < 23; ++k) sum += h[k];
        EXPECT_EQ(h[23], sum & 0xFF) << "frame " << i << "'s header checksum";
        EXPECT_EQ(frame.substr(24), frames[i].substr(24)) << "frame " << i;
        at += frames[i].size();
    }
    // Nothing may follow the last frame.
    EXPECT_EQ(at, file.size());
    ::close(fd);
}
