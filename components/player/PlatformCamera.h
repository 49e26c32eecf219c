// The screens' cameras (platform objects) and their conversion to and from
// the component cameras, and TimeInfo, the calendar time of the component.
// A string property that is none is an empty optional.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "components/player/Camera.h"

namespace Talvo {
namespace Mobile {

class Camera {
public:
    virtual ~Camera() = default;

    bool useMiniMemory = false;
    std::optional<std::string> dataSavePath;
};

class DirectBaseCamera : public Camera {
public:
    // -1 when the device id is empty; otherwise the id read as an integer
    // (leading spaces, an optional sign, the leading digits; 0 without any).
    int getDeviceID() const;

    TagLoginDeviceInfo loginDeviceInfo;
    int channel = 0;
    int streamType = 0;
};

class DirectRTCamera : public DirectBaseCamera {};

class DirectPBCamera : public DirectBaseCamera {
public:
    int64_t startTime = 0;
    int64_t endTime = 0;
};

class FileCamera : public Camera {
public:
    std::string description() const;  // "FileCamera [filePath = ...]"
    std::string identifyValue() const { return description(); }

    std::optional<std::string> filePath;
};

class RTSPCamera : public Camera {
public:
    bool isPlayBack = false;
    std::optional<std::string> rtspURL;
    bool isEncrypt = false;
    std::optional<std::string> PSK;
};

class CloudCamera : public Camera {
public:
    std::optional<std::string> m3u8Url;
    std::optional<std::string> sliceUrlPrefix;
    std::optional<std::string> decryptKey;
    bool needDecrypt = false;
};

class MeetingCamera : public Camera {
public:
    std::optional<std::string> P2pServerIP;
    int P2pServerPort = 0;
    std::optional<std::string> SipServerIP;
    int SipServerPort = 0;
    std::optional<std::string> decryptKey;
    bool needDecrypt = false;
};

class KaveoBaseCamera : public Camera {
public:
    int dpHandle = 0;
    std::optional<std::string> cameraID;
    int streamType = 0;
    bool isCheckPermission = false;
};

class KaveoRTCamera : public KaveoBaseCamera {
public:
    int mediaType = 0;
};

class KaveoRecordFile {
public:
    int64_t beginTime = 0;
    int64_t endTime = 0;
    int index = 0;
};

class KaveoPBCamera : public KaveoBaseCamera {
public:
    int requestMode = 0;
    int reocrdSource = 0;
    int64_t beginTime = 0;
    int64_t endTime = 0;
    std::vector<std::shared_ptr<KaveoRecordFile>> recordFiles;
};

// A new component camera for the platform camera (owned by the caller), or
// none for no camera and for a class without a component camera.
CCamera* getCCamera(const Camera* camera);
// A new platform camera for the component camera, or none.
std::shared_ptr<Camera> getOCamera(const CCamera* camera);

// Calendar time in the local time zone.
class TimeInfo {
public:
    // The instant's local year, month, day, hour, minute and second.
    static std::shared_ptr<TimeInfo> initWithSecond(int64_t seconds);
    // The fields read back through a date formatter in the local zone
    // ("yyyy-MM-dd HH-mm-ss"); 0 when they name no local time.
    double toSeconds() const;
    bool equals(const TimeInfo& other) const { return toSeconds() == other.toSeconds(); }

    int year = 0;
    int month = 0;  // 1 to 12
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

}  // namespace Mobile
}  // namespace Talvo
