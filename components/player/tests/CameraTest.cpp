/*
 * Checks the conversion between the app's camera classes and the component's: getCCamera turns a
 * Camera into a CCamera, getOCamera turns it back, and the tests compare the identity text in the
 * middle and the fields at the end. Fields that do not survive the round trip are pinned as well
 * as those that do, so a change in either direction shows up here. The remaining tests cover the
 * reading of a device ID as a number and the split of seconds into calendar fields under named
 * time zones. Nothing here opens a device or a stream.
 */
#include <gtest/gtest.h>

#include <memory>

#include "components/player/PlatformCamera.h"
#include "tools/testsupport/TestSupport.h"

using namespace Talvo::Mobile;

namespace {

// The serial and the domain get an "SN-" prefix so that they differ from the ID: for "12" they are
// "SN-12". An identity text built from the wrong field would then fail to match
// "deviceId12channel:0".
TagLoginDeviceInfo device(const std::string& id)
{
    TagLoginDeviceInfo d;
    d.nLoginType = DEVICE_LOGIN_BY_SERIAL;
    d.strDeviceID = id;
    d.strDeviceSeq = "SN-" + id;
    d.strDomain = "SN-" + id;
    d.strUser = "admin";
    d.strPassword = "secret";
    d.nPort = 37777;
    d.vecP2PServers = {"p2p-a", "p2p-b"};
    return d;
}

// getCCamera hands over a raw pointer that the caller must delete, hence the unique_ptr. A null
// result becomes a text of its own, so a camera that fails to convert shows as a mismatch instead
// of a crash.
std::string identity(const Camera& camera)
{
    std::unique_ptr<CCamera> c(getCCamera(&camera));
    return c ? c->getIdentify() : std::string("<none>");
}

}  // namespace

TEST(CameraTest, IdentityTexts)
{
    DirectRTCamera live;
    live.loginDeviceInfo = device("12");
    DirectPBCamera playback;
    playback.loginDeviceInfo = device("12");
    playback.startTime = 1000;
    playback.endTime = 2000;
    KaveoRTCamera kaveoLive;
    kaveoLive.cameraID = "A1";
    kaveoLive.streamType = 1;
    KaveoPBCamera kaveoPlayback;
    kaveoPlayback.cameraID = "A1";
    kaveoPlayback.streamType = 1;
    kaveoPlayback.beginTime = 5;
    kaveoPlayback.endTime = 9;
    FileCamera file;
    file.filePath = "/tmp/a.dav";
    RTSPCamera rtsp;
    rtsp.rtspURL = "rtsp://127.0.0.1/x";
    CloudCamera cloud;
    cloud.m3u8Url = "https://cloud/x.m3u8";
    MeetingCamera meeting;
    meeting.SipServerIP = "sip";
    DirectRTCamera seven;
    seven.loginDeviceInfo = device("7");
    seven.channel = 2;

    // The texts are compared character by character, uneven punctuation included: "endTime2000"
    // has no colon, while the Kaveo playback text has "endTime: 9" with a space. Playback texts
    // add the time range, so two ranges of one channel get different identities.
    const struct {
        const Camera* camera;
        const char* identity;
    } cases[] = {
        {&live, "deviceId12channel:0"},
        {&playback, "deviceId12channel:0beginTime:1000endTime2000"},
        {&seven, "deviceId7channel:2"},
        {&kaveoLive, "cameraID : A1 streamType:1"},
        {&kaveoPlayback, "cameraID : A1 streamType:1 beginTime:5 endTime: 9"},
        {&file, "/tmp/a.dav"},
        {&rtsp, "rtsp://127.0.0.1/x"},
        {&cloud, "https://cloud/x.m3u8"},
        {&meeting, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(identity(*c.camera), c.identity);
}

TEST(CameraTest, ClassesWithoutComponentCamera)
{
    // Both general classes give null, as does a null input in either direction, so callers have to
    // check the result before using it.
    Camera plain;
    DirectBaseCamera base;
    EXPECT_EQ(getCCamera(&plain), nullptr);
    EXPECT_EQ(getCCamera(&base), nullptr);
    EXPECT_EQ(getCCamera(nullptr), nullptr);
    EXPECT_EQ(getOCamera(nullptr), nullptr);
    CFileCamera file;
    EXPECT_NE(getOCamera(&file), nullptr);
}

TEST(CameraTest, ThereAndBack)
{
    DirectPBCamera playback;
    playback.loginDeviceInfo = device("42");
    playback.channel = 3;
    playback.streamType = 1;
    // A negative start has to come back as -5, which shows that neither direction clamps it to
    // zero.
    playback.startTime = -5;
    playback.endTime = 1700000000;
    playback.useMiniMemory = true;
    playback.dataSavePath = "/save";
    std::unique_ptr<CCamera> c(getCCamera(&playback));
    ASSERT_EQ(c->getType(), CAMERA_DIRECT_PB);
    EXPECT_TRUE(c->m_useMiniMemory);
    EXPECT_EQ(c->m_dataSavePath, "/save");
    auto back = std::dynamic_pointer_cast<DirectPBCamera>(getOCamera(c.get()));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->channel, 3);
    EXPECT_EQ(back->streamType, 1);
    EXPECT_EQ(back->startTime, -5);
    EXPECT_EQ(back->endTime, 1700000000);
    EXPECT_TRUE(back->useMiniMemory);
    EXPECT_FALSE(back->dataSavePath);  // not carried back
    const TagLoginDeviceInfo& info = back->loginDeviceInfo;
    EXPECT_EQ(info.nLoginType, DEVICE_LOGIN_BY_SERIAL);
    EXPECT_EQ(info.strDeviceID, "42");
    EXPECT_EQ(info.strPassword, "secret");
    EXPECT_EQ(info.nPort, 37777);
    EXPECT_EQ(info.vecP2PServers, (std::vector<std::string>{"p2p-a", "p2p-b"}));

    KaveoPBCamera kaveo;
    kaveo.cameraID = "K9";
    kaveo.dpHandle = 4;
    kaveo.streamType = 2;
    kaveo.isCheckPermission = true;
    kaveo.requestMode = 1;
    kaveo.reocrdSource = 3;
    kaveo.beginTime = 10;
    kaveo.endTime = 20;
    // The two files differ in every field, so the checks on the second one (begin 11, end 16,
    // index 1) also prove that the order is kept and that no entry is copied twice.
    for (int i = 0; i < 2; ++i) {
        auto f = std::make_shared<KaveoRecordFile>();
        f->beginTime = 10 + i;
        f->endTime = 15 + i;
        f->index = i;
        kaveo.recordFiles.push_back(f);
    }
    std::unique_ptr<CCamera> k(getCCamera(&kaveo));
    // The cast is unchecked and relies on getCCamera making a CKaveoPBCamera from a KaveoPBCamera.
    // The source does arrive here as 3, so it is the way back that drops it.
    EXPECT_EQ(static_cast<CKaveoPBCamera*>(k.get())->m_recordSource, 3);
    auto kb = std::dynamic_pointer_cast<KaveoPBCamera>(getOCamera(k.get()));
    ASSERT_TRUE(kb);
    EXPECT_EQ(kb->reocrdSource, 0);  // the record source is not carried back
    EXPECT_EQ(*kb->cameraID, "K9");
    EXPECT_EQ(kb->dpHandle, 4);
    EXPECT_EQ(kb->streamType, 2);
    EXPECT_TRUE(kb->isCheckPermission);
    EXPECT_EQ(kb->requestMode, 1);
    ASSERT_EQ(kb->recordFiles.size(), 2u);
    EXPECT_EQ(kb->recordFiles[1]->beginTime, 11);
    EXPECT_EQ(kb->recordFiles[1]->endTime, 16);
    EXPECT_EQ(kb->recordFiles[1]->index, 1);

    // The key is set in both rounds but comes back only when isEncrypt is true; without encryption
    // the returned camera has no PSK at all.
    for (bool encrypted : {false, true}) {
        RTSPCamera rtsp;
        rtsp.rtspURL = "rtsp://h/s";
        rtsp.isEncrypt = encrypted;
        rtsp.PSK = "key";
        rtsp.isPlayBack = true;
        std::unique_ptr<CCamera> r(getCCamera(&rtsp));
        auto rb = std::dynamic_pointer_cast<RTSPCamera>(getOCamera(r.get()));
        ASSERT_TRUE(rb);
        EXPECT_EQ(rb->PSK.has_value(), encrypted);
        EXPECT_TRUE(rb->isPlayBack);
        EXPECT_EQ(*rb->rtspURL, "rtsp://h/s");
    }

    MeetingCamera meeting;
    meeting.P2pServerIP = "p";
    meeting.P2pServerPort = 1;
    meeting.SipServerIP = "s";
    meeting.SipServerPort = 2;
    meeting.decryptKey = "k";
    std::unique_ptr<CCamera> m(getCCamera(&meeting));
    auto mb = std::dynamic_pointer_cast<MeetingCamera>(getOCamera(m.get()));
    ASSERT_TRUE(mb);
    EXPECT_EQ(*mb->P2pServerIP, "p");
    EXPECT_EQ(mb->SipServerPort, 2);
    // The key set above is lost over the round trip, while the server addresses and ports are
    // kept.
    EXPECT_FALSE(mb->decryptKey);

    CloudCamera cloud;
    cloud.m3u8Url = "u";
    cloud.needDecrypt = true;
    std::unique_ptr<CCamera> cl(getCCamera(&cloud));
    auto cb = std::dynamic_pointer_cast<CloudCamera>(getOCamera(cl.get()));
    ASSERT_TRUE(cb);
    EXPECT_EQ(*cb->m3u8Url, "u");
    // The prefix was never set on the source camera, yet it comes back holding a value, so it can
    // be dereferenced here.
    EXPECT_EQ(*cb->sliceUrlPrefix, "");
    EXPECT_TRUE(cb->needDecrypt);
}

TEST(CameraTest, DeviceIdAsNumber)
{
    // Leading spaces and a sign are accepted and reading stops at the first character that is no
    // digit, so "  -7x" gives -7 and "abc" gives 0. Values beyond an int stop at its limits:
    // 99999999999 gives 2147483647. The lowest int is written as a subtraction because 2147483648
    // does not fit in an int literal.
    const struct {
        const char* id;
        int value;
    } cases[] = {{"", -1},
                 {"12", 12},
                 {"  -7x", -7},
                 {"+3", 3},
                 {"abc", 0},
                 {"99999999999", 2147483647},
                 {"-99999999999", -2147483647 - 1}};
    for (const auto& c : cases) {
        DirectRTCamera camera;
        camera.loginDeviceInfo.strDeviceID = c.id;
        EXPECT_EQ(camera.getDeviceID(), c.value) << c.id;
    }
    FileCamera file;
    file.filePath = "/f.mp4";
    EXPECT_EQ(file.identifyValue(), "FileCamera [filePath = /f.mp4]");
}

TEST(CameraTest, TimeInfoRoundTripsInPinnedZones)
{
    // The same instant, 1700000000, is 22:13:20 in UTC and 06:13:20 on the next day in Shanghai,
    // eight hours ahead. In Berlin the hour from 02:00 is passed twice on the change day, so 03:00
    // is the first local time after it that names a single instant.
    const struct {
        const char* zone;
        int64_t seconds;
        int year, month, day, hour, minute, second;
    } cases[] = {
        {"UTC", 0, 1970, 1, 1, 0, 0, 0},
        {"UTC", 1700000000, 2023, 11, 14, 22, 13, 20},
        {"Asia/Shanghai", 1700000000, 2023, 11, 15, 6, 13, 20},
        {"America/New_York", 1710054000, 2024, 3, 10, 3, 0, 0},  // first hour after the spring change
        {"Europe/Berlin", 1698544800, 2023, 10, 29, 3, 0, 0},    // first hour after the autumn change
    };
    for (const auto& c : cases) {
        // The zone has to be set before initWithSecond and stay set until toSeconds, as both
        // depend on it; the object therefore lives for the whole iteration.
        talvo::test::ScopedTimeZone zone(c.zone);
        auto t = TimeInfo::initWithSecond(c.seconds);
        EXPECT_EQ(t->year, c.year) << c.zone;
        EXPECT_EQ(t->month, c.month) << c.zone;
        EXPECT_EQ(t->day, c.day) << c.zone;
        EXPECT_EQ(t->hour, c.hour) << c.zone;
        EXPECT_EQ(t->minute, c.minute) << c.zone;
        EXPECT_EQ(t->second, c.second) << c.zone;
        // Exact comparison of doubles is fine here, since whole seconds of this size have an exact
        // double value.
        EXPECT_EQ(t->toSeconds(), static_cast<double>(c.seconds)) << c.zone;
        EXPECT_TRUE(t->equals(*TimeInfo::initWithSecond(c.seconds)));
    }
}
