/*
 * Implements what the channel kinds share: the C operation table, the reference count, the byte
 * statistics and the opening and closing of a sub-connection. The constructor fills the table with
 * forwarders and takes a device reference, which the destructor returns after leaving the
 * registry. Holders pair channel_addRef or a successful channel_tryAddRef with channel_decRef, and
 * the last decrement deletes the object.
 */
#include "netsdk/transport/dvrdevice/DvrChannel.h"

#include "netsdk/transport/dvrdevice/DvrDevice.h"
#include "netsdk/transport/dvrdevice/DvrForwarders.h"

CDvrChannel::CDvrChannel(CDvrDevice* device, ChannelKind kind) : m_pDevice(device)
{
    afk_channel_s::get_device = interface_get_device;
    afk_channel_s::close = interface_close_ch;
    afk_channel_s::pause = interface_pause_ch;
    afk_channel_s::get_info = interface_get_info_ch;
    afk_channel_s::set_info = interface_set_info_ch;
    afk_channel_s::decRef = interface_channel_decRef;
    afk_channel_s::m_device = device;
    afk_channel_s::m_type = kind;
    InterlockedSetEx(&m_nRefCount, 1);
    if (m_pDevice != nullptr) m_pDevice->device_AddRef();
}

CDvrChannel::~CDvrChannel()
{
    afk_channel_s::get_device = nullptr;
    afk_channel_s::close = nullptr;
    afk_channel_s::pause = nullptr;
    afk_channel_s::get_info = nullptr;
    afk_channel_s::set_info = nullptr;
    afk_channel_s::decRef = nullptr;
    if (m_pDevice != nullptr) {
        // A channel that goes without having been closed leaves no entry
        // behind in the registry.
        m_pDevice->device_remove_channel(this);
        // The device reference goes last, because dropping it may end the device that the removal
        // above still uses.
        m_pDevice->device_DecRef();
    }
}

int CDvrChannel::channel_addRef() { return InterlockedIncrementEx(&m_nRefCount); }

int CDvrChannel::channel_decRef()
{
    int n = InterlockedDecrementEx(&m_nRefCount);
    if (n <= 0) {
        delete this;
        return 0;
    }
    return n;
}

bool CDvrChannel::channel_tryAddRef()
{
    // The test and the increment share one hold of the mutex. If they were split, the last
    // reference could go in between and a dying channel would be handed out.
    pthread_mutex_lock(&m_nRefCount.mutex);
    bool alive = m_nRefCount.value > 0;
    if (alive) ++m_nRefCount.value;
    pthread_mutex_unlock(&m_nRefCount.mutex);
    return alive;
}

int CDvrChannel::channel_refValue()
{
    pthread_mutex_lock(&m_nRefCount.mutex);
    int v = m_nRefCount.value;
    pthread_mutex_unlock(&m_nRefCount.mutex);
    return v;
}

void CDvrChannel::startstatisc()
{
    m_dwStatBytes = 0;
    m_bStatOn = 1;
}

unsigned int CDvrChannel::statisc()
{
    m_bStatOn = 0;
    // Reading and clearing are one step, so bytes added by another thread cannot fall between
    // them.
    return m_dwStatBytes.exchange(0);
}

int CDvrChannel::OnRespond(unsigned char*, int length)
{
    if (length < 0) return -1;
    if (m_bStatOn != 0) m_dwStatBytes += static_cast<uint32_t>(length);
    return 1;
}

bool CDvrChannel::MatchLookup(ChannelKind, unsigned int, unsigned int) const { return false; }

int CDvrChannel::LeaveDevice()
{
    m_pDevice->device_remove_channel(this);
    return 1;
}

void* CDvrChannel::OpenSubConn(afk_connect_param_t& conn)
{
    // This writes into the caller's record. Closing later needs the same record, since the
    // connection type and identifier identify the sub-connection.
    conn.userdata = this;
    return m_pDevice->CreateSubConn(&conn);
}

void CDvrChannel::CloseSubConn(const afk_connect_param_t& conn, void*& socket)
{
    if (socket != nullptr) {
        m_pDevice->DestroySubConn(conn.nConnType, socket, conn.nConnectID);
        socket = nullptr;
    }
}
