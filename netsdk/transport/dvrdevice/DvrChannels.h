// The channel kinds beyond live media and JSON: record search and download,
// talk and upgrade, and the simple kinds (configuration, control, alarm,
// text-protocol request, new-style configuration, GPS, user, statistics,
// transparent serial, capture). Each copies its open record at construction
// and calls its caller's callback under the channel's callback lock.
#pragma once
#ifndef TALVO_INSIDE_netsdk_transport
#error "netsdk_transport keeps this header to itself: include netsdk/transport/dvrdevice/DvrInterface.h"
#endif

#include <atomic>
#include <cstdint>
#include <vector>

#include "netsdk/transport/dvrdevice/DvrChannel.h"
#include "netsdk/transport/dvrdevice/DvrInterface.h"
#include "netsdk/transport/platform/SdkBase.h"

// --- download (types 3 and 34) ----------------------------------------------
class CDvrDownLoadChannel : public CDvrChannel {
public:
    CDvrDownLoadChannel(CDvrDevice* device, ChannelKind kind, const afk_download_channel_param_s* param);
    ~CDvrDownLoadChannel() override;
    // Opening is a separate step after construction and returns a result, which a constructor
    // could not do.
    int channel_open();
    int channel_close() override;
    int channel_pause(bool pause) override;
    int channel_get_info(ChannelInfo type, void* data) override;
    int channel_set_info(ChannelInfo type, void* data) override;
    int OnRespond(unsigned char* packet, int length) override;
    // A registry lookup finds a channel through this override. The base version answers false, so
    // a kind that does not override it cannot be found by keys.
    bool MatchLookup(ChannelKind kind, unsigned int key1, unsigned int key2) const override;
    // The identifier comes from the copied open record, so it stays readable after the caller's
    // own record is gone.
    int GetConnectionId() const override { return m_param.conn.nConnectID; }
    // Among the kinds declared here, this is the one that reports a request word. The others
    // inherit the base result of 0.
    uint32_t GetRequestSequence() const override { return m_param.requestWord2; }
    bool IsStarted() const { return m_bStarted != 0; }
    // The re-login task marks a download to be started again on the
    // restored connection; the dynamic task restarts it.
    void SetRestart(bool on) { m_bRestart = on ? 1 : 0; }
    bool NeedsRestart() const { return m_bRestart != 0; }
    void* GetSubSocket() const { return m_pSubSocket; }
    // This refers to the channel's own copy, so the caller must hold a channel reference for as
    // long as it uses the result. Speed() returns a copy and has no such limit.
    const afk_download_channel_param_s& Record() const { return m_param; }
    afk_playspeed_control_param_s Speed() const { return m_speed; }

private:
    int sendStart();
    afk_download_channel_param_s m_param;
    // Null means that no sub-connection is open. CloseSubConn in the base tests this and clears
    // it, so a repeated close does nothing.
    void* m_pSubSocket = nullptr;
    std::atomic<uint8_t> m_bStarted{0};
    std::atomic<uint8_t> m_byFrameRate{0};
    // Atomic because the re-login task sets the mark and another task reads it.
    std::atomic<uint8_t> m_bRestart{0};
    afk_playspeed_control_param_s m_speed{};
};

// --- search (type 2) ----------------------------------------------------------
class CDvrSearchChannel : public CDvrChannel {
public:
    CDvrSearchChannel(CDvrDevice* device, ChannelKind kind, const afk_search_channel_param_s* param);
    int channel_close() override;
    int channel_get_info(ChannelInfo type, void* data) override;
    int channel_set_info(ChannelInfo type, void* data) override;
    int OnRespond(unsigned char* packet, int length) override;
    bool MatchLookup(ChannelKind kind, unsigned int key1, unsigned int key2) const override;
    const afk_search_channel_param_s& Record() const { return m_param; }

protected:
    // Protected rather than private, so the name-query subclass can read the record. The counters
    // below stay out of its reach.
    afk_search_channel_param_s m_param;

private:
    uint32_t m_expected = 0;
    int32_t m_received = 0;
    unsigned m_openTick = 0;
    uint8_t m_endAfterFirst = 0;
};

// The name query of a name-server device (query type 100).
class CDvrSearchChannel_DDNS : public CDvrSearchChannel {
public:
    using CDvrSearchChannel::CDvrSearchChannel;
    // Answers are the one thing this kind treats differently. Closing, the information types and
    // the registry lookup are those of the base search channel.
    int OnRespond(unsigned char* packet, int length) override;
};

// --- talk (type 11) -----------------------------------------------------------
class CDvrTalkChannel : public CDvrChannel {
public:
    CDvrTalkChannel(CDvrDevice* device, ChannelKind kind, const afk_talk_channel_param_s* param);
    int channel_open();
    int channel_close() override;
    // data: {const unsigned char* data; int32_t length} (afk_talk_data_s).
    int channel_set_info(ChannelInfo type, void* data) override;
    int OnRespond(unsigned char* packet, int length) override;
    int GetConnectionId() const override { return m_param.conn.nConnectID; }
    // Talk channels do not override MatchLookup, so a lookup by keys does not find them. This
    // number from the open record is what tells one from another.
    int TalkIndex() const { return m_param.no; }

private:
    afk_talk_channel_param_s m_param;
    void* m_pSubSocket = nullptr;
    uint8_t m_bTalking = 1;
    std::atomic<uint8_t> m_bNotified{0};
};

// --- upgrade (type 4) ---------------------------------------------------------
class CDvrUpgradeChannel : public CDvrChannel {
public:
    CDvrUpgradeChannel(CDvrDevice* device, ChannelKind kind, const afk_upgrade_channel_param_s* param);
    ~CDvrUpgradeChannel() override;
    int channel_close() override;
    // Starts sending the file on a thread of its own.
    int channel_set_info(ChannelInfo type, void* data) override;
    int OnRespond(unsigned char* packet, int length) override;
    bool MatchLookup(ChannelKind kind, unsigned int key1, unsigned int key2) const override;
    UpgradeMode Mode() const { return m_param.mode; }

private:
    // Static because a thread entry takes one untyped pointer and cannot be a member call. The
    // object behind that pointer has to outlive the thread.
    static unsigned UpgradeThreadProc(void* self);
    void run();
    int sendPiece(int index, const unsigned char* data, int length, afk_upgrade_channel_param_s& record);
    afk_upgrade_channel_param_s m_param;
    COSThread m_thread;
    // Members are destroyed in reverse order, so this event goes before m_thread, and both go
    // after the destructor body. The thread must therefore have ended by the time that body
    // finishes.
    COSEvent m_stop;
    bool m_threadStarted = false;
    std::atomic<uint8_t> m_bAllSent{0};
    std::atomic<pthread_t> m_threadId{};
};

// --- simple kinds -------------------------------------------------------------
class CDvrConfigChannel : public CDvrChannel {
public:
    CDvrConfigChannel(CDvrDevice* device, ChannelKind kind, const afk_config_channel_param_s* param);
    int channel_close() override;
    int OnRespond(unsigned char* packet, int length) override;
    bool MatchLookup(ChannelKind kind, unsigned int key1, unsigned int key2) const override;

private:
    // This kind keeps a callback, its user pointer and a kind instead of the whole open record.
    // Other fields of that record are gone after construction, so a method that needs one must
    // have it stored here first.
    afk_channel_callback m_fun;
    void* m_user;
    ConfigKind m_kind;
};

class CDvrControlChannel : public CDvrChannel {
public:
    CDvrControlChannel(CDvrDevice* device, ChannelKind kind, const afk_control_channel_param_s* param);
    int channel_close() override;
    int OnRespond(unsigned char* packet, int length) override;
    // Control channels keep the base MatchLookup, which answers false. Code that looks for one has
    // to compare this word from the open record, for example with kRegisteredControl, which is 4.
    int ControlType() const { return m_param.type; }

private:
    afk_control_channel_param_s m_param;
};

class CDvrAlarmChannel : public CDvrChannel {
public:
    CDvrAlarmChannel(CDvrDevice* device, ChannelKind kind, const afk_alarm_channel_param_s* param);
    int channel_close() override;
    int OnRespond(unsigned char* packet, int length) override;

private:
    afk_alarm_channel_param_s m_param;
    // Starts as all zero and lives as long as the channel, so its contents carry over from one
    // packet to the next.
    afk_alarm_state_s m_state{};
};

class CRequestChannel : public CDvrChannel {
public:
    CRequestChannel(CDvrDevice* device, ChannelKind kind, const afk_request_channel_param_s* param);
    int channel_close() override;
    int channel_get_info(ChannelInfo type, void* data) override;
    int channel_set_info(ChannelInfo type, void* data) override;
    int OnRespond(unsigned char* packet, int length) override;
    bool MatchLookup(ChannelKind kind, unsigned int key1, unsigned int key2) const override;

private:
    // The result code is a parameter while the rest can come from the channel. The method is
    // const, so building a reply leaves the request's state unchanged.
    afk_reply_info_s reply(int32_t result) const;
    void endSelf();
    afk_request_channel_param_s m_param;
    // The brace form compiles because the enum has a fixed underlying type, which allows it to
    // hold a value that is not one of its named requests.
    TextRequest m_answerType = TextRequest{-1};  // none yet
    int32_t m_answerId = 0;
    unsigned m_openTick = 0;
};

class CDvrNewConfigChannel : public CDvrChannel {
public:
    CDvrNewConfigChannel(CDvrDevice* device, ChannelKind kind, const afk_newconfig_channel_param* param);
    int channel_close() override;
    int OnRespond(unsigned char* packet, int length) override;
    bool MatchLookup(ChannelKind kind, unsigned int key1, unsigned int key2) const override;

private:
    afk_newconfig_channel_param m_param;
    // Counts from 0 for each channel object, so one channel's progress does not mix with that of
    // another request.
    int32_t m_received = 0;
};

class CDvrGpsChannel : public CDvrChannel {
public:
    CDvrGpsChannel(CDvrDevice* device, ChannelKind kind, const afk_gps_channel_param_s* param);
    int channel_close() override;
    int OnRespond(unsigned char* packet, int length) override;
    bool MatchLookup(ChannelKind kind, unsigned int key1, unsigned int key2) const override;

private:
    afk_gps_channel_param_s m_param;
};

class CDvrUserChannel : public CDvrChannel {
public:
    CDvrUserChannel(CDvrDevice* device, ChannelKind kind, const afk_user_channel_param_s* param);
    int channel_close() override;
    int OnRespond(unsigned char* packet, int length) override;

private:
    afk_user_channel_param_s m_param;
};

class CDvrStatiscChannel : public CDvrChannel {
public:
    // Takes no open record, unlike the other kinds here, because the channel to count is named
    // later in channel_get_info.
    CDvrStatiscChannel(CDvrDevice* device, ChannelKind kind);
    int channel_close() override;
    // data: the channel to count (null: the device).
    int channel_get_info(ChannelInfo type, void* data) override;
    // No packets are meant for this kind. A packet that reaches it is refused with -1 and is not
    // counted, since the base version is not called.
    int OnRespond(unsigned char*, int) override { return -1; }
};

class CDvrTransChannel : public CDvrChannel {
public:
    CDvrTransChannel(CDvrDevice* device, ChannelKind kind, const afk_trans_channel_param_s* param);
    int channel_close() override;
    // data: afk_talk_data_s (data pointer and length).
    int channel_set_info(ChannelInfo type, void* data) override;
    int OnRespond(unsigned char* packet, int length) override;
    bool MatchLookup(ChannelKind kind, unsigned int key1, unsigned int key2) const override;
    uint32_t PortKind() const { return m_param.port; }
    // The three parts need 8 + 8 + 16 = 32 bits and so fill a 32-bit value completely, with no bit
    // left for a flag. ParseParam is the reverse, and the two must change together.
    static unsigned int PacketParam(uint8_t a, uint8_t b, uint16_t c);
    static void ParseParam(unsigned int value, uint8_t& a, uint8_t& b, uint16_t& c);

private:
    afk_trans_channel_param_s m_param;
};

class CDvrSnapChannel : public CDvrChannel {
public:
    // The limit is 5 × 1,048,576 = 5,242,880, which fits easily in the signed 32-bit type that
    // m_collected also uses.
    static constexpr int32_t kMaxPicture = 0x500000;
    CDvrSnapChannel(CDvrDevice* device, ChannelKind kind, const afk_snap_channel_param_s* param);
    int channel_close() override;
    int OnRespond(unsigned char* packet, int length) override;
    // An empty vector stands for having no buffer, so no separate flag has to be kept in step with
    // it.
    bool HasBuffer() const { return !m_buffer.empty(); }
    int ChannelNo() const { return m_param.no; }

private:
    afk_snap_channel_param_s m_param;
    std::vector<unsigned char> m_buffer;
    int32_t m_collected = 0;
    bool m_overflow = false;
};
