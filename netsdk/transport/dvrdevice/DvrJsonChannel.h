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
#ifndef TALVO_INSIDE_netsdk_transport
#error "netsdk_transport keeps this header to itself: include netsdk/transport/dvrdevice/DvrInterface.h"
#endif

#include <cstdint>
#include <mutex>
#include <vector>

#include "netsdk/transport/dvrdevice/DvrChannel.h"
#include "netsdk/transport/platform/JsonValue.h"

class COSEvent;
namespace QXTools {
class CBaseReferablePtr;
}

// Maps a failure answer's "error"."code" to the SDK error code. This is the
// transport's own copy of the request framework's mapping (the framework
// builds on the transport, so the transport cannot call it).
namespace DvrJson {
uint32_t ParseErrorCode(const NetSDK::Json::Value& reply);
// The SDK error code an answer sent with the error status (header byte 12
// set) carries: its "error"."code" of any type mapped by ParseErrorCode
// (0x80000015 for a code that is no integer or an unknown one). False when
// the answer carries no code or does not parse; the caller then reads the
// status byte. Every channel kind reports an error answer so, never as a
// success.
bool ErrorAnswerCode(const unsigned char* payload, std::size_t length, uint32_t& code);
int SetJsonTime(NetSDK::Json::Value& value, const afk_time_s& time);
int PacketSearchInfo(NetSDK::Json::Value& value, const akf_downlaod_condition_info* info);
}  // namespace DvrJson

class CDvrJsonChannel : public CDvrChannel {
public:
    CDvrJsonChannel(CDvrDevice* device, ChannelKind kind, const afk_json_channel_param* param);
    ~CDvrJsonChannel() override;

    // Opens the sub-connection where the device wants one and sends the
    // request: 0, 0x90002003 or 0x90002008.
    int channel_open();
    int channel_close() override;
    int channel_pause(bool pause) override;
    int channel_get_info(ChannelInfo type, void* data) override;
    int channel_set_info(ChannelInfo type, void* data) override;
    int OnRespond(unsigned char* packet, int length) override;
    bool MatchLookup(ChannelKind kind, unsigned int key1, unsigned int key2) const override;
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
    void sendComposed(NetSDK::Json::Value& message, ChannelKind kind, uint32_t packetId, uint32_t sequence);
    uint32_t packetIdOf(uint32_t sequence) const;
    uint32_t objectId() const { return m_param.objectId != nullptr ? *m_param.objectId : 0; }
    uint32_t session() const;
    void bookkeeping(const unsigned char* packet);

    afk_json_channel_param m_param;
    void* m_pSubSocket = nullptr;
    unsigned m_openTick = 0;
    bool m_discarding = false;     // the current answer failed: its other pieces are dropped
    bool m_errorHeld = false;      // the caller was woken with an error: only a whole answer clears it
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
    // The answer being put together came with the error status: its caller
    // reads the mapped error, not a success, once it is whole.
    bool m_errorAnswer = false;
};
