// Two-way audio with a device over its talk channel: the device's audio goes
// to the caller's callback on the network thread, the caller's audio goes to
// the device. A start waits for the device's answer without holding the
// module's lock, so other talks keep sending meanwhile.
#pragma once
#ifndef TALVO_INSIDE_netsdk_core
#error "netsdk_core keeps this header to itself: include netsdk/include/qxnetsdk_api.h"
#endif

#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>

#include "netsdk/transport/dvrdevice/DvrInterface.h"
#include "netsdk/include/qxnetsdk_api.h"

class CManager;
class CQXVideoRender;

struct st_Talk_Info {
    afk_device_s* device = nullptr;
    afk_channel_s* channel = nullptr;
    int32_t talkChannel = 0;
    int32_t encodeFormat = 0;
    pfAudioDataCallBack audioCallback = nullptr;
    LLONG audioUser = 0;
    uint32_t connectionId = 0;
    int32_t replyType = -1;
    int32_t transferMode = 0;
    uint8_t talkModeByte = 0;
    int32_t protocolVersion = 0;
    bool running = false;  // false while starting
    std::mutex replyMutex;
    std::condition_variable replyCv;
    bool replied = false;
};

class CTalk {
public:
    explicit CTalk(CManager* manager) : m_pManager(manager) {}
    virtual ~CTalk();
    CTalk(const CTalk&) = delete;
    CTalk& operator=(const CTalk&) = delete;

    int Init();
    int UnInit();
    int CloseChannelOfDevice(afk_device_s* device);

    LLONG StartTalk(afk_device_s* device, pfAudioDataCallBack callback, LLONG user);
    // The bytes sent, or -1 with the last error set.
    LLONG TalkSendData(LLONG handle, const char* data, uint32_t length);
    // The caller's audio to the talk's channel: the length, or -1 with the
    // last error.
    LLONG SendData2Dev(LLONG handle, const char* data, uint32_t length);
    bool StopTalk(LLONG handle);

    static int TalkFunc(afk_channel_s* channel, unsigned char* data, unsigned int length, void* reply, void* user);

    // The format the module keeps for the last start (for the record).
    int FrameLength() const { return m_nFrameLength; }
    int SampleRate() const { return m_nSampleRate; }
    int Bits() const { return m_nBits; }
    int EncodeCode() const { return m_nEncodeCode; }

private:
    // How much of a talk a close undoes on the device: a stop tells it and
    // ends the media session, a removed device's talk ends the session, a
    // shut-down only closes the channel.
    enum class CloseKind { Stop, Device, ShutDown };
    void CloseEntry(st_Talk_Info* entry, CloseKind kind);
    // The module format of the talk encoding record; false when the device
    // lists no talk format at all.
    bool ApplyEncoding(afk_device_s* device, const unsigned char* record);

    CManager* m_pManager;
    int m_nFrameLength = 1024;
    int m_nSampleRate = 8000;
    int m_nBits = 8;
    int m_nEncodeCode = 0;
    CQXVideoRender* m_pRender = nullptr;
    std::list<st_Talk_Info*> m_lstTalk;
    std::mutex m_mutex;
};
