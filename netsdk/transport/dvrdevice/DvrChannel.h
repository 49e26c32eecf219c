// Base of every channel: one conversation with a logged-in device on behalf
// of one caller. The channel carries the C operation table of afk_channel_s,
// a reference count (the opener's reference belongs to the caller), a byte
// counter for statistics and the callback lock that serialises deliveries
// against close. A channel keeps its device alive (it holds a device
// reference from construction to destruction), so a device is never
// destroyed under a channel that somebody still holds.
#pragma once
#ifndef TALVO_INSIDE_netsdk_transport
#error "netsdk_transport keeps this header to itself: include netsdk/transport/dvrdevice/DvrInterface.h"
#endif

#include <atomic>
#include <cstdint>
#include <cstring>

#include "netsdk/transport/dvrdevice/DvrInterface.h"
#include "netsdk/transport/platform/SdkBase.h"

class CDvrDevice;

// Families of channel kinds.
constexpr bool IsJsonCallKind(ChannelKind k)
{
    using K = ChannelKind;
    return k == K::JsonCall || k == K::JsonCall28 || k == K::JsonCallEx || k == K::JsonCall44 ||
           k == K::JsonCallEx62 || k == K::JsonCallEx65;
}
// The JSON kinds whose answers go into a buffer of the channel's own.
constexpr bool IsExtendedJsonKind(ChannelKind k)
{
    return k == ChannelKind::JsonCallEx || k == ChannelKind::JsonCallEx62 || k == ChannelKind::JsonCallEx65;
}
constexpr bool IsLoadPictureKind(ChannelKind k)
{
    using K = ChannelKind;
    return k == K::LoadPicture || k == K::SynopsisDetachObject || k == K::SynopsisDetachState || k == K::FileReader;
}
constexpr bool IsAsyncQueryKind(ChannelKind k)
{
    using K = ChannelKind;
    return k == K::AsyncQuery || k == K::AsyncQuery52 || k == K::AsyncQuery53 || k == K::AsyncFileFind;
}
// Kinds within the range that the engine refuses.
constexpr bool IsRefusedKind(ChannelKind k)
{
    const int v = static_cast<int>(k);
    return (v >= 13 && v <= 16) || v == 29 || v == 39 || v == 46 || v == 48;
}
// The control word of the one control channel the device registers.
constexpr int32_t kRegisteredControl = 4;
// The word of a GPS open record that names the subscription.
constexpr int kGpsSubscriptionWord = 2;

class CDvrChannel : public afk_channel_s {
public:
    CDvrChannel(CDvrDevice* device, ChannelKind kind);
    ~CDvrChannel() override;

    int channel_addRef();
    // Drops one reference; the last one deletes the channel (result 0).
    int channel_decRef();
    // Adds a reference only while the channel is alive (count above 0):
    // lookups use it so that a channel on its way out is never revived.
    bool channel_tryAddRef();
    int channel_refValue();

    void startstatisc();
    unsigned int statisc();

    virtual int channel_close() = 0;
    // Pausing and the information types do nothing (0) unless a kind says
    // otherwise.
    virtual int channel_pause(bool) { return 0; }
    virtual int channel_get_info(ChannelInfo, void*) { return 0; }
    virtual int channel_set_info(ChannelInfo, void*) { return 0; }
    // Base: -1 for a negative length; otherwise counts the bytes while
    // statistics run and returns 1.
    virtual int OnRespond(unsigned char* packet, int length);

    // Whether this channel is the one a registry lookup of `kind` with these
    // keys asks for (each kind states its own rule).
    virtual bool MatchLookup(ChannelKind kind, unsigned int key1, unsigned int key2) const;
    // The connection identifier of the channel's stream (-1 without one).
    virtual int GetConnectionId() const { return -1; }
    // The stream comes on one of the device's announced TCP sub-connections
    // (kept by the device, found by the connection identifier), not on a
    // sub-connection of the channel's own.
    virtual bool OnAnnouncedSubConn() const { return false; }
    // The transaction id of the channel's opening request (0 without one).
    virtual uint32_t GetRequestSequence() const { return 0; }

    CDvrDevice* GetDevice() const { return m_pDevice; }
    ChannelKind GetChannelType() const { return m_type; }
    int GetPurpose() const { return m_nPurpose; }

protected:
    // The write lock on m_csCallback, held around every delivery to the
    // caller and every change of the caller's callback.
    class CallbackLock : public QXTools::CReadWriteMutexLock {
    public:
        explicit CallbackLock(QXTools::CReadWriteMutex& m) : QXTools::CReadWriteMutexLock(m, true, true) {}
        void unlock() { Unlock(); }
    };

    // Clears the caller's callback under the callback lock: once it returns,
    // no delivery runs and none starts.
    template <typename Fn>
    void StopDeliveries(Fn& callback)
    {
        CallbackLock lock(m_csCallback);
        callback = nullptr;
    }
    // Takes the channel out of its device's registry; 1 (the result of a close).
    int LeaveDevice();
    // Opens the channel's own sub-connection with the channel as its
    // context: the socket, or null.
    void* OpenSubConn(afk_connect_param_t& conn);
    // Gives back a sub-connection opened so, when there is one, and clears
    // the pointer.
    void CloseSubConn(const afk_connect_param_t& conn, void*& socket);

    // The caller's record copied whole; all zero for a null record.
    template <typename T>
    static T copyRecord(const T* param)
    {
        T r;
        std::memset(&r, 0, sizeof r);
        if (param != nullptr) r = *param;
        return r;
    }

    CDvrDevice* m_pDevice;
    int m_nPurpose = 0;
    // Counted on the poll thread, read and reset by the caller.
    std::atomic<uint32_t> m_dwStatBytes{0};
    std::atomic<uint8_t> m_bStatOn{0};
    QXTools::CReadWriteMutex m_csCallback;
    atomic_t m_nRefCount;
};
