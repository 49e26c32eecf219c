// The registries of the special modules (face recognition, GPS, traffic and
// parking events, record backup, snapshots, video synopsis): the records a
// long-lived device subscription leaves behind (an open channel, the remote
// object it is attached on, buffers, events). The manager calls Init at SDK
// start, Uninit at clean-up and CloseChannelOfDevice when a device goes;
// those release the records (all of them, or the device's). The traffic
// camera's subscriptions (parking-space data, lane states, passing cars) end
// on the device: their detach request and the "trafficSnap" object's destroy
// go out, not waited for. The snapshot module acts on the device's own
// snapshot channels.
#pragma once
#ifndef TALVO_INSIDE_netsdk_core
#error "netsdk_core keeps this header to itself: include netsdk/include/qxnetsdk_api.h"
#endif

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>

#include "netsdk/include/qxnetsdk_api.h"
#include "netsdk/include/qxnetsdk_traffic.h"
#include "netsdk/transport/dvrdevice/DvrInterface.h"

class CManager;
class IPDU;
class CTrafficSnapDetach;

// One record of a registry.
class CSpecialRecord {
public:
    virtual ~CSpecialRecord() = default;
    // The device the record belongs to.
    virtual afk_device_s* Device() const = 0;
    // Releases what the record holds (channel, parser, buffers, event); with
    // `detach` an attachment first sends its detach and destroy requests
    // without waiting. 0, or -1 when its channel would not close.
    virtual int Release(bool detach) = 0;
};

// Sends `request` to the device on a JSON channel of `kind` that is closed
// at once: the answer is not waited for. `requestId` is (sequence << 8) |
// kind, or the bare sequence for a request that carries it so.
void SendWithoutAnswer(afk_device_s* device, IPDU& request, uint32_t requestId,
                       ChannelKind kind = ChannelKind::JsonCallEx, bool bareSequence = false);

// A subscription on a traffic camera's "trafficSnap" object: the session it
// was made in, the object, and the channel the device notifies on (null
// when it has none). Released with `detach`, it sends its detach request
// and then the object's destroy, each with a request id of its own (low
// byte 43), neither waited for; the channel is closed either way.
class CTrafficSnapAttachment : public CSpecialRecord {
public:
    CTrafficSnapAttachment(afk_device_s* device, uint32_t session, uint32_t objectId, afk_channel_s* channel)
        : m_pDevice(device), m_nSession(session), m_nObjectID(objectId), m_pChannel(channel)
    {
    }
    afk_device_s* Device() const override { return m_pDevice; }
    int Release(bool detach) override;

    afk_device_s* m_pDevice;
    uint32_t m_nSession;
    uint32_t m_nObjectID;
    afk_channel_s* m_pChannel;

protected:
    // The detach request of the subscription's kind.
    virtual std::unique_ptr<CTrafficSnapDetach> MakeDetach(uint32_t requestId) const = 0;
};

// Parking-space data, attached for one picture id.
class CParkingSpaceAttachment : public CTrafficSnapAttachment {
public:
    CParkingSpaceAttachment(afk_device_s* device, uint32_t session, uint32_t objectId, uint32_t pictureId,
                            afk_channel_s* channel = nullptr)
        : CTrafficSnapAttachment(device, session, objectId, channel), m_nPictureId(pictureId)
    {
    }
    uint32_t m_nPictureId;

protected:
    std::unique_ptr<CTrafficSnapDetach> MakeDetach(uint32_t requestId) const override;
};

// Lane states, attached for one lane.
class CLanesStateInfo : public CTrafficSnapAttachment {
public:
    CLanesStateInfo(afk_device_s* device, uint32_t session, uint32_t objectId, int32_t laneNumber,
                    afk_channel_s* channel = nullptr)
        : CTrafficSnapAttachment(device, session, objectId, channel), m_nLaneNumber(laneNumber)
    {
    }
    int32_t m_nLaneNumber;

protected:
    std::unique_ptr<CTrafficSnapDetach> MakeDetach(uint32_t requestId) const override;
};

// Passing cars.
class CCarPassInfo : public CTrafficSnapAttachment {
public:
    CCarPassInfo(afk_device_s* device, uint32_t session, uint32_t objectId, afk_channel_s* channel = nullptr)
        : CTrafficSnapAttachment(device, session, objectId, channel)
    {
    }

protected:
    std::unique_ptr<CTrafficSnapDetach> MakeDetach(uint32_t requestId) const override;
};

// A list of records under its own mutex, held only while it is walked.
class CSpecialRegistry {
public:
    void Add(std::unique_ptr<CSpecialRecord> record);
    // Releases and removes every record; 0, or -1 when a release failed.
    int ReleaseAll(bool detach);
    // Releases and removes the device's records (only its first with
    // `firstOnly`); 0, or -1 when a release failed.
    int ReleaseDevice(afk_device_s* device, bool detach, bool firstOnly = false);
    // Detaches and removes one record; false when it is not in the registry.
    bool Detach(const void* handle);
    std::size_t Size() const;

private:
    mutable std::mutex m_mutex;
    std::list<std::unique_ptr<CSpecialRecord>> m_records;
};

// A module of `N` registries: Uninit releases every record (attachments
// detached), CloseChannelOfDevice the device's (attachments detached only
// where `detachOnClose` says so).
template <std::size_t N>
class CSpecialModule {
public:
    explicit CSpecialModule(CManager* manager, std::array<bool, N> detachOnClose = {})
        : m_pManager(manager), m_detachOnClose(detachOnClose)
    {
    }
    virtual ~CSpecialModule() = default;
    CSpecialModule(const CSpecialModule&) = delete;
    CSpecialModule& operator=(const CSpecialModule&) = delete;
    int Init() { return 0; }
    int Uninit()
    {
        for (CSpecialRegistry& r : m_registries) r.ReleaseAll(true);
        return 0;
    }
    int CloseChannelOfDevice(afk_device_s* device)
    {
        for (std::size_t i = 0; i < N; ++i) m_registries[i].ReleaseDevice(device, m_detachOnClose[i]);
        return 0;
    }
    // Test seam: the registry `index` (0-based, in walking order).
    CSpecialRegistry& Registry(std::size_t index) { return m_registries.at(index); }
    static constexpr std::size_t kRegistries = N;

protected:
    CManager* m_pManager;
    std::array<CSpecialRegistry, N> m_registries;
    std::array<bool, N> m_detachOnClose;
};

// Face recognition: plain records, then communication records.
class CFaceRecognition : public CSpecialModule<2> {
public:
    explicit CFaceRecognition(CManager* manager) : CSpecialModule(manager) {}
};

// GPS subscriptions: channel records without buffers, then with a buffer and an event.
class CGPSSubcrible : public CSpecialModule<2> {
public:
    explicit CGPSSubcrible(CManager* manager) : CSpecialModule(manager) {}
};

// Traffic and parking events: sixteen registries; the second holds the
// parking-space attachments (released on a device's close without
// requests), the ninth and tenth the lanes-state and car-pass attachments
// (detached on a device's close too).
class CIntelligentDevice : public CSpecialModule<16> {
public:
    static constexpr std::size_t kParkingSpaces = 1;
    static constexpr std::size_t kLanesStates = 8;
    static constexpr std::size_t kCarPasses = 9;
    explicit CIntelligentDevice(CManager* manager);
    // The parking-space registry is detached one record at a time.
    int Uninit();
    // -1 when closing a parking-space record's channel failed, else 0.
    int CloseChannelOfDevice(afk_device_s* device);
    // Detaches one parking-space attachment (the handle of `in` is the
    // registered record): 1, or 0 with the last error NET_INVALID_HANDLE for
    // a null or unknown handle.
    int DetachParkingSpaceData(const tagNET_IN_DETACH_PARKINGSPACE* in, tagNET_OUT_DETACH_PARKINGSPACE* out);
    // Detach and release one lanes-state or car-pass record: a registered
    // one also leaves its registry (and is freed); one the caller holds is
    // released and stays the caller's. 0 for null, else 1.
    int DetachLanesState_Single(CLanesStateInfo* record);
    int RealDetachCarPassInfo(CCarPassInfo* record);
};

// Record backup and restore: plain records; a device's close removes only
// its first record.
class CRecBakRestoreMdl {
public:
    explicit CRecBakRestoreMdl(CManager* manager) : m_pManager(manager) {}
    virtual ~CRecBakRestoreMdl() { Uninit(); }
    CRecBakRestoreMdl(const CRecBakRestoreMdl&) = delete;
    CRecBakRestoreMdl& operator=(const CRecBakRestoreMdl&) = delete;
    virtual int Init() { return 0; }
    virtual int Uninit()
    {
        m_registry.ReleaseAll(false);
        return 0;
    }
    virtual int CloseChannelOfDevice(afk_device_s* device)
    {
        m_registry.ReleaseDevice(device, false, true);
        return 0;
    }
    CSpecialRegistry& Registry(std::size_t) { return m_registry; }

private:
    CManager* m_pManager;
    CSpecialRegistry m_registry;
};

// Snapshots: no registry; a device's close closes its open snapshot channels.
class CSnapPicture {
public:
    explicit CSnapPicture(CManager* manager) : m_pManager(manager) {}
    virtual ~CSnapPicture() = default;
    CSnapPicture(const CSnapPicture&) = delete;
    CSnapPicture& operator=(const CSnapPicture&) = delete;
    int Init() { return 0; }
    int Uninit() { return 0; }
    int CloseChannelOfDevice(afk_device_s* device);

private:
    CManager* m_pManager;
    std::mutex m_mutex;
};

// Video synopsis: five registries, the last of add-file-state attachments
// (released on a device's close without requests).
class CVideoSynopsis : public CSpecialModule<5> {
public:
    static constexpr std::size_t kAddFileStates = 4;
    explicit CVideoSynopsis(CManager* manager) : CSpecialModule(manager) {}
    int Uninit();
    // Detaches one add-file-state attachment: 1, or 0 with the last error
    // NET_INVALID_HANDLE for a null or unknown attachment.
    int DetachAddFileState(const void* attachment);
};
