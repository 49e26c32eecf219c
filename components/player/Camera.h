// Component cameras: what one window plays, as the player manager and the
// players see it. getIdentify() is the queue key of the camera's tasks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "p2p/namesolution/LoginDeviceInfo.h"

namespace Talvo {
namespace Mobile {

// getType() returns these numbers, which are set by hand and skip 2, so a new entry must not shift
// the others.
enum CameraType : int {
    CAMERA_FILE = 0,
    CAMERA_RTSP = 1,
    CAMERA_DIRECT_RT = 3,
    CAMERA_DIRECT_PB = 4,
    CAMERA_KAVEO_RT = 5,
    CAMERA_KAVEO_PB = 6,
    CAMERA_CLOUD = 7,
    CAMERA_MEETING = 8,
};

class CCamera {
public:
    // Virtual, so that deleting a camera through a CCamera pointer also destroys the strings of
    // the derived class.
    virtual ~CCamera() = default;
    virtual std::string getIdentify() const = 0;
    virtual int getType() const = 0;

    bool m_useMiniMemory = false;  // the player opens its port with a small pool
    std::string m_dataSavePath;    // carried along; no player reads it
};

class CFileCamera : public CCamera {
public:
    // The path is the whole key, so two cameras on the same file share it.
    std::string getIdentify() const override { return m_filePath; }
    int getType() const override { return CAMERA_FILE; }

    std::string m_filePath;
};

class CRTSPCamera : public CCamera {
public:
    // The playback and encryption settings are not part of the key; cameras with the same URL
    // share one whatever those say.
    std::string getIdentify() const override { return m_rtspUrl; }
    int getType() const override { return CAMERA_RTSP; }

    std::string m_rtspUrl;
    bool m_isPlayBack = false;
    bool m_isEncrypt = false;
    std::string m_psk;
};

// Leaves getIdentify() and getType() pure, so only the live and playback cameras below can be
// created.
class CDirectBaseCamera : public CCamera {
public:
    int m_channel = 0;
    int m_streamType = 0;
    TagLoginDeviceInfo m_loginInfo;
};

class CDirectRTCamera : public CDirectBaseCamera {
public:
    std::string getIdentify() const override;
    int getType() const override { return CAMERA_DIRECT_RT; }
};

class CDirectPBCamera : public CDirectBaseCamera {
public:
    std::string getIdentify() const override;
    int getType() const override { return CAMERA_DIRECT_PB; }

    // Both times go into the key, so two ranges of one channel, say 100 to 200 and 200 to 300,
    // have different keys.
    int64_t m_startTime = 0;  // seconds since 1970
    int64_t m_endTime = 0;
};

// Abstract as well. Of these fields, the camera id and the stream type enter the keys; the handle
// and the permission flag do not.
class CKaveoBaseCamera : public CCamera {
public:
    int m_dpHandle = 0;
    std::string m_cameraId;
    int m_streamType = 0;
    bool m_isCheckPermission = false;
};

class CKaveoRTCamera : public CKaveoBaseCamera {
public:
    std::string getIdentify() const override;
    int getType() const override { return CAMERA_KAVEO_RT; }

    // Not in the key: cameras differing only here share one.
    int m_mediaType = 0;
};

struct KaveoRecordFileInfo {
    int64_t beginTime = 0;
    int64_t endTime = 0;
    int index = 0;
};

class CKaveoPBCamera : public CKaveoBaseCamera {
public:
    std::string getIdentify() const override;
    int getType() const override { return CAMERA_KAVEO_PB; }

    // The key takes the time range but not the mode, the source or the record files, so a change
    // to these alone keeps the key.
    int m_requestMode = 0;
    int m_recordSource = 0;
    int64_t m_beginTime = 0;
    int64_t m_endTime = 0;
    std::vector<KaveoRecordFileInfo> m_recordFiles;
};

class CCloudCamera : public CCamera {
public:
    // Only the playlist URL identifies the camera; the slice prefix and the decryption settings
    // are left out.
    std::string getIdentify() const override { return m_m3u8Url; }
    int getType() const override { return CAMERA_CLOUD; }

    std::string m_m3u8Url;
    std::string m_sliceUrlPrefix;
    std::string m_decryptKey;
    bool m_needDecrypt = false;
};

class CMeetingCamera : public CCamera {
public:
    std::string getIdentify() const override { return m_meetingId; }
    int getType() const override { return CAMERA_MEETING; }

    std::string m_meetingId;  // never filled by the conversion: the identity is empty
    std::string m_sipServerIp;
    int m_sipServerPort = 0;
    std::string m_p2pServerIp;
    int m_p2pServerPort = 0;
};

}  // namespace Mobile
}  // namespace Talvo
