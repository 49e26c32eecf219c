// The JSON channel: every JSON-RPC exchange with a device and every
// subscription the device feeds with JSON notifications. The channel puts the
// answer's fragments together (in the caller's receive buffer, or in a buffer
// of its own for the extended channel), reports status and errors through the
// caller's slots and calls the caller's callback with the whole answer (the
// JSON text followed by its binary attachment). Closing a subscription sends
// the device the matching detach and destroy calls.
//
// The caller's slots, buffer and holder live in the caller's frame: once
// close (or the end of an asynchronous query) has taken the callback lock,
// no delivery touches them again. An answer whose "id" or "session" is not
// the request's is refused, and the extended channel's buffer grows with
// the bytes that really came, up to a settable maximum.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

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

// Settings of the JSON channels: the largest answer (JSON text and binary
// attachment together) the extended channel puts together; a longer one is
// refused with 0x80000016 however it is announced.
struct DvrJsonSettings {
    uint32_t maxAnswerBytes = 64u << 20;
};
DvrJsonSettings GetDvrJsonSettings();
void SetDvrJsonSettings(const DvrJsonSettings& settings);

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
    // Ends deliveries for good without telling the device anything (an
    // opening whose request could not be sent).
    void Retire();

protected:
    // Ends deliveries for good (the callback lock must be held): nothing of
    // the caller's is touched after this.
    void retireLocked();
    // Reports an assembly error through the slots and wakes the caller (the
    // callback lock must be held).
    int fail(uint32_t code);
    bool skipRest(const unsigned char* packet);
    // Back to the start of an answer.
    void resetAssembly();
    // Whether the fragment with this header index is the next one of the
    // answer; counts it when it is. Fragments are counted in 32 bits, so an
    // answer of 256 fragments or more completes although the header's index
    // byte wraps.
    bool takeFragment(const unsigned char* packet);
    // Whether a complete answer belongs to the request: an answer (a message
    // without "method") that carries "id" or "session" must carry the
    // request's values.
    bool answersRequest(const unsigned char* text, std::size_t length) const;
    // Sends one message the channel composed ("id" and "session" are set here).
    void sendComposed(NetSDK::Json::Value& message, int kind, uint32_t packetId, uint32_t sequence);
    uint32_t packetIdOf(uint32_t sequence) const;
    uint32_t objectId() const { return m_param.objectId != nullptr ? *m_param.objectId : 0; }
    uint32_t session() const;
    void bookkeeping(const unsigned char* packet);

    afk_json_channel_param m_param;
    void* m_pSubSocket = nullptr;
    unsigned m_openTick = 0;
    bool m_discarding = false;     // the current answer failed: its other pieces are dropped
    bool m_retired = false;        // under the callback lock: no more deliveries
    uint32_t m_fragments = 0;      // fragments of the current answer taken so far
    int32_t m_requestLength = 0;   // the record's JSON length is overwritten by answers
    // The request's own "id" and "session", when it has them.
    bool m_haveId = false;
    bool m_haveSession = false;
    uint64_t m_requestIdMember = 0;
    uint64_t m_requestSession = 0;
};

class CDvrJsonChannelEx : public CDvrJsonChannel {
public:
    using CDvrJsonChannel::CDvrJsonChannel;
    int OnRespond(unsigned char* packet, int length) override;
    void ResetReceived();

private:
    // Drops the answer put together so far and reports `code`.
    int failEx(uint32_t code);
    // The answer so far; it grows with the bytes received. Only deliveries
    // touch it, one at a time (m_assembly), without the callback lock, so
    // that close never waits for an allocation.
    std::mutex m_assembly;
    std::vector<char> m_answer;
    uint64_t m_total = 0;  // JSON and binary length the answer announced
};
