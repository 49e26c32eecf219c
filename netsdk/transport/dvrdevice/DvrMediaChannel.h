// The live media channel (type 1) and the multi-picture preview channel
// (type 5): open the stream (a sub-connection where the device needs one,
// then the start request), hand every packet of the stream to the caller's
// callback unchanged, and stop it on close.
#pragma once

#include <atomic>
#ifndef TALVO_INSIDE_netsdk_transport
#error "netsdk_transport keeps this header to itself: include netsdk/transport/dvrdevice/DvrInterface.h"
#endif

#include "netsdk/transport/dvrdevice/DvrChannel.h"

class CDvrMediaChannel : public CDvrChannel {
public:
    CDvrMediaChannel(CDvrDevice* device, ChannelKind kind, const afk_media_channel_param_s* param);
    ~CDvrMediaChannel() override;

    // 0, or 0x90002003 (no sub-connection) / 0x90002008 (start not sent).
    int channel_open();
    int channel_close() override;
    int channel_set_info(ChannelInfo type, void* data) override;
    int OnRespond(unsigned char* packet, int length) override;
    bool MatchLookup(ChannelKind kind, unsigned int key1, unsigned int key2) const override;
    int GetConnectionId() const override { return m_param.conn.nConnectID; }
    uint32_t GetRequestSequence() const override { return m_param.requestSeq; }
    bool OnAnnouncedSubConn() const override
    {
        return m_pSubSocket == nullptr && m_param.conn.nConnType == ConnectionKind::Tcp;
    }

    int GetChannelNo() const { return m_param.no; }
    int GetStreamType() const { return m_param.subtype; }
    ConnectionKind GetConnType() const { return m_param.conn.nConnType; }
    bool IsStarted() const { return m_bStarted != 0; }
    void SetStarted(bool on) { m_bStarted = on ? 1 : 0; }
    void* GetSubSocket() const { return m_pSubSocket; }
    // The re-login marks a stream to be started again; the dynamic task
    // restarts it and clears the mark.
    void SetRestart(bool on) { m_bRestart = on ? 1 : 0; }
    bool NeedsRestart() const { return m_bRestart != 0; }
    const afk_media_channel_param_s& Record() const { return m_param; }

private:
    afk_media_channel_param_s m_param;
    void* m_pSubSocket = nullptr;
    // Read by other threads building their monitor requests.
    std::atomic<uint8_t> m_bStarted{0};
    uint8_t m_bRestart = 0;
};

class CDvrPreviewChannel : public CDvrChannel {
public:
    CDvrPreviewChannel(CDvrDevice* device, ChannelKind kind, const afk_preview_channel_param_s* param);
    ~CDvrPreviewChannel() override;

    int channel_open();
    int channel_close() override;
    int OnRespond(unsigned char* packet, int length) override;
    bool MatchLookup(ChannelKind kind, unsigned int key1, unsigned int key2) const override;
    int GetConnectionId() const override { return m_param.conn.nConnectID; }
    uint32_t GetRequestSequence() const override { return m_param.requestSeq; }
    bool OnAnnouncedSubConn() const override { return !m_bSubConn; }

    void GetPreviewType(int* split, int* subMode) const;
    const afk_preview_channel_param_s& Record() const { return m_param; }

private:
    afk_preview_channel_param_s m_param;
    void* m_pSubSocket = nullptr;
    bool m_bSubConn = false;
    uint8_t m_bStarted = 0;
};
