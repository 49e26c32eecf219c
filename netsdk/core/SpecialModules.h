// The registries of the special modules (face recognition, GPS, traffic and
// parking events, record backup, snapshots, video synopsis): the records a
// long-lived device subscription leaves behind (an open channel, the remote
// object it is attached on, buffers, events). The manager calls Init at SDK
// start, Uninit at clean-up and CloseChannelOfDevice when a device goes;
// those release the records (all of them, or the device's). Nothing in this
// SDK makes such a subscription yet, so the registries stay empty outside
// tests; the snapshot module acts on the device's own snapshot channels.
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
    // Detaches one parking-space attachment: 1, or 0 with the last error
    // NET_INVALID_HANDLE for a null or unknown handle.
    int DetachParkingSpaceData(const tagNET_IN_DETACH_PARKINGSPACE* in, tagNET_OUT_DETACH_PARKINGSPACE* out);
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
