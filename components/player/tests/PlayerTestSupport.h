// Shared pieces of the player tests: a demo device with clips made by
// ffmpeg, direct cameras that reach it, and waiting.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <thread>

#include "components/player/Camera.h"
#include "play/media/tests/GLFixtures.h"
#include "tools/demo-device/DemoDevice.h"
#include "tools/testsupport/TestSupport.h"

namespace playertest {

inline constexpr char kUser[] = "viewer";
inline constexpr char kPassword[] = "pw-Kx93-player";

// A 320x240 H.264 clip of 50 frames at 25 per second.
inline std::string liveClip()
{
    return talvo::test::mediaFixture("player-live-320x240.h264",
                                     "-f lavfi -i testsrc=size=320x240:rate=25 -frames:v 50 -c:v libx264 "
                                     "-pix_fmt yuv420p -g 25 -bf 0 -f h264");
}

inline talvo::demo::DeviceOptions deviceOptions(const std::string& clip)
{
    talvo::demo::DeviceOptions o;
    o.authenticate = true;
    o.user = kUser;
    o.password = kPassword;
    o.channelCount = 4;
    o.mainClip = {clip, 320, 240, 25};
    o.subClip = {clip, 320, 240, 25};
    o.livePace = 2;
    o.mediaPacketSize = 4000;
    return o;
}

// Seconds since the epoch of a UTC calendar time.
inline int64_t utc(int y, int mo, int d, int h, int mi, int s)
{
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    return static_cast<int64_t>(timegm(&t));
}

// The demo device holding one record file of 2 s: a 320x240 clip of one
// second.
inline talvo::demo::DeviceOptions recordingDeviceOptions()
{
    talvo::demo::DeviceOptions options = deviceOptions(liveClip());
    options.recordings = {{talvo::test::mediaFixture("player-record-320x240.h264",
                                                     "-f lavfi -i testsrc=size=320x240:rate=25 -frames:v 25 -c:v "
                                                     "libx264 -pix_fmt yuv420p -g 25 -bf 0 -f h264"),
                           320, 240, 25}};
    options.recordDurationSeconds = 2;
    return options;
}

// A unique device id per call, so that tests never share a login.
inline std::string deviceId(const std::string& base)
{
    static int n = 0;
    return "player-" + base + "-" + std::to_string(++n);
}

inline TagLoginDeviceInfo loginInfo(const talvo::demo::DemoDevice& device, const std::string& id,
                                    const std::string& password = kPassword)
{
    TagLoginDeviceInfo d;
    d.nLoginType = DEVICE_LOGIN_BY_ADDRESS;
    d.strDeviceID = id;
    d.strDomain = "127.0.0.1";
    d.strUser = kUser;
    d.strPassword = password;
    d.nPort = device.port();
    return d;
}

inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace playertest
