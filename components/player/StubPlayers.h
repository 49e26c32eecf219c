// Players of the source kinds whose SDKs this system does not contain
// (RTSP, the management platform, cloud recordings): each operation that
// would reach such an SDK logs the missing SDK and answers a fixed value.
#pragma once
#ifndef TALVO_INSIDE_components_player
#error "components_player keeps this header to itself: include a door of components/player"
#endif

#include <string>

#include "components/player/StreamPlayer.h"

namespace Talvo {
namespace Mobile {

class RtspClientListener {
public:
    virtual void onData(unsigned char* block, int length) = 0;
    virtual void onMessage(int message) = 0;

protected:
    ~RtspClientListener() = default;
};

class RTSPClient {
public:
    int init(int mode, RtspClientListener* listener);
    // -1: there is no streaming SDK. The key is never logged.
    int getStream(const std::string& address, bool isEncrypt, const std::string& psk);
    int closeStream();
    int pauseStream();
    int resumeStream();

private:
    int m_mode = 0;
    RtspClientListener* m_listener = nullptr;
};

class RTSPRTPlayer : public StreamPlayer, public RtspClientListener {
public:
    RTSPRTPlayer();
    ~RTSPRTPlayer() override;
    int getPlayerType() override { return 0; }
    bool isAsyncPlayer() override { return true; }
    int getStream() override;
    int closeStream() override { return m_client->closeStream(); }
    int pauseStream() override { return m_client->pauseStream(); }
    int resumeStream() override { return m_client->resumeStream(); }
    void onData(unsigned char* block, int length) override;
    void onMessage(int message) override;

private:
    RTSPClient* m_client;
};

class RTSPPBPlayer : public StreamPlaybackPlayer, public RtspClientListener {
public:
    RTSPPBPlayer();
    ~RTSPPBPlayer() override;
    int getPlayerType() override { return 0; }
    bool isAsyncPlayer() override { return true; }
    int getStream() override;
    int closeStream() override { return m_client->closeStream(); }
    int pauseStream() override { return m_client->pauseStream(); }
    int resumeStream() override { return m_client->resumeStream(); }
    void onData(unsigned char* block, int length) override;
    void onMessage(int message) override;

private:
    RTSPClient* m_client;
};

class KaveoRTPlayer : public StreamPlayer {
public:
    ~KaveoRTPlayer() override { shutdown(); }
    int getPlayerType() override { return 0; }
    int getStream() override;
    int closeStream() override;
    int pauseStream() override { return 1; }
    int resumeStream() override { return 1; }
};

class KaveoPBPlayer : public StreamPlaybackPlayer {
public:
    ~KaveoPBPlayer() override { shutdown(); }
    int getPlayerType() override { return 1; }
    int getStream() override;
    int closeStream() override { return 0; }
    int pauseStream() override;
    int resumeStream() override;
    int seekByTime(int64_t time) override;
    bool setPlaySpeed(float) override { return false; }
};

class CQXCloudPlayer : public StreamPlaybackPlayer {
public:
    ~CQXCloudPlayer() override { shutdown(); }
    int getPlayerType() override { return 1; }
    bool isAsyncPlayer() override { return true; }
    int getStream() override;
    int closeStream() override;
    int pauseStream() override;
    int resumeStream() override;
    int seekByTime(int64_t time) override;
    bool startRecordToPath(const std::string& path, int recordType) override;
};

}  // namespace Mobile
}  // namespace Talvo
