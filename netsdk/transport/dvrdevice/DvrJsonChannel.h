// The JSON channel: every JSON-RPC exchange with a device and every
// subscription the device feeds with JSON notifications. The channel puts the
// answer's fragments together (in the caller's receive buffer, or in a buffer
// of its own for the extended channel), reports status and errors through the
// caller's slots and calls the caller's callback with the whole answer (the
// JSON text followed by its binary attachment). Closing a subscription sends
// the device the matching detach and destroy calls.
#pragma once

#include <cstdint>

#include "netsdk/transport/dvrdevice/DvrChannel.h"
#include "netsdk/transport/platform/JsonValue.h"

class COSEvent;
namespace QXTools {
class CBaseReferablePtr;
}

// Open record of the JSON channels (copied whole into the channel).
struct afk_json_channel_param {
    afk_channel_callback fun;
    void* userdata;
    uint32_t requestId;        // the constructor keeps its low 24 bits
    const char* jsonText;      // the request, NUL-terminated
    const unsigned char* binaryData;
    int32_t jsonLength;        // overwritten by each answer with the answer's
    int32_t binaryLength;      // overwritten by each answer with the answer's
    char codeText[128];        // event code name of the traffic-flow detach
    int32_t kind;              // the channel's JSON kind (callers: the open type)
    uint8_t severalFiles;      // "mediaFileFind.findNextFiles" instead of ...File
    unsigned char* recvBuf;    // assembly buffer of the plain channel; null: direct delivery
    int32_t recvBufSize;
    int32_t* lengthSlot;       // bytes assembled
    int32_t* jsonLengthSlot;
    int32_t* binaryLengthSlot;
    int32_t lastIndex;         // header byte 15 of the latest answer
    int32_t prevIndex;         // callers set -1
    COSEvent* waitEvent;
    int32_t* resultSlot;       // status byte, then an error code
    int32_t* status2Slot;      // header byte 13
    uint32_t* objectId;        // remote object id
    afk_connect_param_t conn;  // for kinds that open their own sub-connection
    QXTools::CBaseReferablePtr* answerHolder;  // the extended channel's answer (a CAutoBuffer)
    uint32_t timeoutMs;        // asynchronous queries
    uint32_t procId;
    uint32_t sid;
    int32_t daDirection;       // set from 0xDA answers (extended channel)
};
static_assert(offsetof(afk_json_channel_param, codeText) == 48, "afk_json_channel_param layout");
static_assert(offsetof(afk_json_channel_param, conn) == 264, "afk_json_channel_param layout");
static_assert(sizeof(afk_json_channel_param) == 624, "afk_json_channel_param layout");

// Time of the JSON messages (six u32: year, month, day, hour, minute, second).
struct afk_time_s {
    uint32_t year, month, day, hour, minute, second;
};
// One condition of mediaFileReader.startEx2.
struct akf_downlaod_condition_info {
    int32_t unused;
    int32_t channel;
    afk_time_s start;
    afk_time_s end;
    int32_t timeType;  // 0 snapshot, 1 storage
    int32_t dataType;  // 0 video, 1 picture
    unsigned char reserved[260];
};
static_assert(sizeof(akf_downlaod_condition_info) == 324, "akf_downlaod_condition_info layout");

// channel_set_info(36): start reading media files.
struct afk_file_reading_info {
    int32_t mode;  // 0 by name or paths, 1 by conditions
    const char* fileName;
    const char* const* filePaths;
    int32_t pathCount;
    const akf_downlaod_condition_info* conditions;
    int32_t conditionCount;
};
// channel_set_info(46): authenticate on a sub-connection of its own.
struct afk_json_auth_info {
    int32_t devicePort;
    const char* authText;
    int32_t connectTimeoutMs;
    int32_t connectAttempts;
    int32_t recvBufSize;
    int32_t answerWaitMs;
    void* engine;
};
// channel_set_info(32, 33): task ids.
struct afk_task_id_list {
    const uint32_t* ids;
    int32_t count;
};
// channel_set_info(48): a text to send as it is.
struct afk_json_text {
    int32_t length;
    const char* text;
};

// Maps a failure answer's "error"."code" to the SDK error code. This is the
// transport's own copy of the request framework's mapping (the framework
// builds on the transport, so the transport cannot call it).
namespace DvrJson {
uint32_t ParseErrorCode(const NetSDK::Json::Value& reply);
int SetJsonTime(NetSDK::Json::Value& value, const afk_time_s& time);
int PacketSearchInfo(NetSDK::Json::Value& value, const akf_downlaod_condition_info* info);
}  // namespace DvrJson

class CDvrJsonChannel : public CDvrChannel {
public:
    CDvrJsonChannel(CDvrDevice* device, int type, const afk_json_channel_param* param);
    ~CDvrJsonChannel() override;

    // Opens the sub-connection where the device wants one and sends the
    // request: 0, 0x90002003 or 0x90002008.
    int channel_open();
    int channel_close() override;
    int channel_pause(bool pause) override;
    int channel_get_info(int type, void* data) override;
    int channel_set_info(int type, void* data) override;
    int OnRespond(unsigned char* packet, int length) override;
    bool MatchLookup(int kind, unsigned int key1, unsigned int key2) const override;
    uint32_t GetRequestSequence() const override { return m_param.requestId; }

    const afk_json_channel_param& Record() const { return m_param; }
    void* GetSubSocket() const { return m_pSubSocket; }

protected:
    // Reports an assembly error through the slots and wakes the caller.
    int fail(uint32_t code);
    bool skipRest(const unsigned char* packet);
    // Sends one message the channel composed ("id" and "session" are set here).
    void sendComposed(NetSDK::Json::Value& message, int kind, uint32_t packetId, uint32_t sequence);
    uint32_t packetIdOf(uint32_t sequence) const;
    uint32_t objectId() const { return m_param.objectId != nullptr ? *m_param.objectId : 0; }
    uint32_t session() const;
    void bookkeeping(const unsigned char* packet);

    afk_json_channel_param m_param;
    void* m_pSubSocket = nullptr;
    unsigned m_openTick = 0;
    bool m_discarding = false;
    int32_t m_requestLength = 0;  // the record's JSON length is overwritten by answers  // the current answer failed: its other pieces are dropped
};

class CDvrJsonChannelEx : public CDvrJsonChannel {
public:
    using CDvrJsonChannel::CDvrJsonChannel;
    int OnRespond(unsigned char* packet, int length) override;
    void ResetReceived() { m_received = 0; }

private:
    int failEx(uint32_t code);
    int32_t m_received = 0;
};
