/*
 * Opens a live or preview stream on a device, passes its packets to the caller's callback and
 * shuts it down again. Opening makes a sub-connection where protocol version and connection type
 * ask for one, sends the start request and records that the stream runs; closing acts on that
 * record. Both classes work on their own copy of the caller's parameters, whose connection id is
 * also the key by which a lookup matches them. Packets enter through OnRespond and share one
 * delivery helper, which holds the callback lock during the call. A close first stops deliveries,
 * then sends the stop request, leaves the device and drops the sub-connection.
 */
#include "netsdk/transport/dvrdevice/DvrMediaChannel.h"

#include "netsdk/transport/dvrdevice/DvrDevice.h"
#include "netsdk/transport/dvrdevice/DvrSend.h"
#include "netsdk/transport/platform/LogManager.h"

namespace {

const char* const kSource = "dvrdevice/dvrmediachannel";

// The address texts of a caller's record end within their fields.
void terminateAddresses(afk_connect_param_t& conn)
{
    // The last byte is overwritten unconditionally, so a text that fills its whole field loses its
    // final character, while a shorter one is unchanged.
    conn.szDevIp[sizeof conn.szDevIp - 1] = '\0';
    conn.szLocalIp[sizeof conn.szLocalIp - 1] = '\0';
}

// Hands one packet of the stream to the caller's callback under the
// channel's callback lock, then counts it; the callback's result (-1 without
// a callback or a packet).
template <typename Record>
int deliver(CDvrChannel* channel, QXTools::CReadWriteMutex& callbackLock, const Record& record,
            unsigned char* packet, int length)
{
    // A missing packet is neither delivered nor counted.
    if (packet == nullptr) return -1;
    int result = -1;
    {
        QXTools::CReadWriteMutexLock lock(callbackLock, true);
        // The callback pointer is tested under the lock, so the test and the call see the same
        // value.
        if (record.fun != nullptr) {
            result = record.fun(channel, packet, static_cast<unsigned int>(length), nullptr, record.userdata);
        }
    }
    // The qualified name calls the base version directly. A plain virtual call would land in the
    // override that called this helper and recurse without end. It runs after the callback lock is
    // released, and also when there is no callback.
    channel->CDvrChannel::OnRespond(packet, length);
    return result;
}

}  // namespace

// ---------------------------------------------------------------------------
// Media

CDvrMediaChannel::CDvrMediaChannel(CDvrDevice* device, ChannelKind kind, const afk_media_channel_param_s* param)
    : CDvrChannel(device, kind), m_param(copyRecord(param))
{
    // Works on the member copy, so the caller's record keeps its own bytes.
    terminateAddresses(m_param.conn);
    m_nPurpose = m_param.conn.nPurpose;
}

CDvrMediaChannel::~CDvrMediaChannel() = default;

int CDvrMediaChannel::channel_open()
{
    const int version = m_pDevice->ProtocolVersion();
    const ConnectionKind kind = m_param.conn.nConnType;
    // Version 5 with Tcp skips this block and leaves m_pSubSocket null, which is what
    // OnAnnouncedSubConn tests; version 6 with Tcp, or Udp on any version, opens its own
    // connection.
    if (version > 5 || kind == ConnectionKind::Udp || kind == ConnectionKind::Multicast) {
        m_pSubSocket = OpenSubConn(m_param.conn);
        if (m_pSubSocket == nullptr) {
            SDK_LOG(kSource, SDKLOG_ERROR, 0x90002003, "Create SubSocket Failed");
            return static_cast<int>(0x90002003);
        }
    }
    {
        // The lock spans both the request and the change of m_bStarted, because other threads read
        // that flag while building their monitor requests.
        std::lock_guard<std::mutex> lock(m_pDevice->MonitorLock());
        if (sendMonitor_dvr2(m_pDevice, m_param.no, m_param.subtype, true, kind, m_param.conn.nConnectID,
                             m_param.conn.szLocalIp, m_param.conn.nLocalPort, m_param.requestSeq)) {
            m_bStarted = 1;
            return 0;
        }
    }
    // Reached only when the start was not sent; m_bStarted is still 0, so a later close sends no
    // stop request.
    CloseSubConn(m_param.conn, m_pSubSocket);
    SDK_LOG(kSource, SDKLOG_ERROR, 0x90002008, "Send Monitor Data Failed");
    return static_cast<int>(0x90002008);
}

int CDvrMediaChannel::channel_close()
{
    // Comes first, so that the caller's callback is shut off before the stream is taken down.
    StopDeliveries(m_param.fun);
    {
        std::lock_guard<std::mutex> lock(m_pDevice->MonitorLock());
        if (m_bStarted != 0) {
            // The stop repeats the start's channel, stream type and connection data, but carries
            // sequence 0 instead of the request's own.
            sendMonitor_dvr2(m_pDevice, m_param.no, m_param.subtype, false, m_param.conn.nConnType,
                             m_param.conn.nConnectID, m_param.conn.szLocalIp, m_param.conn.nLocalPort, 0);
            // Cleared whatever the send returned, so a repeated close does not send a second stop.
            m_bStarted = 0;
        }
    }
    m_pDevice->device_remove_channel(this);
    CloseSubConn(m_param.conn, m_pSubSocket);
    return 1;
}

int CDvrMediaChannel::channel_set_info(ChannelInfo type, void* data)
{
    // The new id takes effect for MatchLookup and for later start and stop requests; other types,
    // or null data, change nothing and give 0.
    if (type == ChannelInfo::MediaConnectionId && data != nullptr) {
        m_param.conn.nConnectID = *static_cast<int*>(data);
        return 1;
    }
    return 0;
}

int CDvrMediaChannel::OnRespond(unsigned char* packet, int length)
{
    return deliver(this, m_csCallback, m_param, packet, length);
}

bool CDvrMediaChannel::MatchLookup(ChannelKind kind, unsigned int key1, unsigned int) const
{
    return kind == ChannelKind::Media && static_cast<unsigned int>(m_param.conn.nConnectID) == key1;
}

// ---------------------------------------------------------------------------
// Preview

CDvrPreviewChannel::CDvrPreviewChannel(CDvrDevice* device, ChannelKind kind, const afk_preview_channel_param_s* param)
    : CDvrChannel(device, kind), m_param(copyRecord(param))
{
    terminateAddresses(m_param.conn);
    m_nPurpose = m_param.conn.nPurpose;
}

CDvrPreviewChannel::~CDvrPreviewChannel() = default;

int CDvrPreviewChannel::channel_open()
{
    const int version = m_pDevice->ProtocolVersion();
    // Kept in a member because the close and OnAnnouncedSubConn need the same decision later,
    // without asking for the protocol version again.
    m_bSubConn = version > 5 || m_param.conn.nConnType != ConnectionKind::Tcp;
    if (m_bSubConn) {
        m_pSubSocket = OpenSubConn(m_param.conn);
        if (m_pSubSocket == nullptr) return static_cast<int>(0x90002003);
    }
    const ConnectionKind kind = m_bSubConn ? m_param.conn.nConnType : ConnectionKind::Tcp;
    if (sendPreview_dvr2(m_pDevice, m_param.splitType, m_param.subMode, true, kind, m_param.conn.nConnectID,
                         m_param.conn.szLocalIp, m_param.conn.nLocalPort, m_param.requestSeq)) {
        // Set only once the start went out; channel_close sends a stop request only for a stream
        // marked this way.
        m_bStarted = 1;
        return 0;
    }
    CloseSubConn(m_param.conn, m_pSubSocket);
    return static_cast<int>(0x90002008);
}

int CDvrPreviewChannel::channel_close()
{
    StopDeliveries(m_param.fun);
    if (m_bStarted != 0) {
        const ConnectionKind kind = m_bSubConn ? m_param.conn.nConnType : ConnectionKind::Tcp;
        sendPreview_dvr2(m_pDevice, m_param.splitType, m_param.subMode, false, kind, m_param.conn.nConnectID,
                         m_param.conn.szLocalIp, m_param.conn.nLocalPort, 0);
        m_bStarted = 0;
    }
    // The channel leaves the device before its sub-connection is closed.
    m_pDevice->device_remove_channel(this);
    CloseSubConn(m_param.conn, m_pSubSocket);
    return 1;
}

int CDvrPreviewChannel::OnRespond(unsigned char* packet, int length)
{
    return deliver(this, m_csCallback, m_param, packet, length);
}

bool CDvrPreviewChannel::MatchLookup(ChannelKind kind, unsigned int key1, unsigned int) const
{
    return kind == ChannelKind::Preview && static_cast<unsigned int>(m_param.conn.nConnectID) == key1;
}

void CDvrPreviewChannel::GetPreviewType(int* split, int* subMode) const
{
    // Either pointer may be null when the caller wants just one of the two values.
    if (split != nullptr) *split = m_param.splitType;
    if (subMode != nullptr) *subMode = m_param.subMode;
}
