// The per-device resources the extended configuration module keeps for
// other operations of the SDK: channels with a local file or a completion
// event, shared channels with a use count, plain records, the attachments
// of remote network-storage and SCADA objects, and other objects. Each
// registry has its own lock, held only while it is walked. The module
// releases everything when the SDK stops (Uninit) and a device's entries
// when the device goes (CloseChannelOfDevice); an entry is released only
// there, never when the registries are destroyed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <list>
#include <memory>
#include <mutex>

#include "netsdk/transport/dvrdevice/DvrInterface.h"

class COSEvent;

// A remote object the device keeps for this client: a network-storage
// write-info or SCADA alarm attachment. The registries' owner detaches it
// (SetDetach); without an owner's detach, `detach` is run instead.
struct CRemoteAttachment {
    afk_device_s* device = nullptr;
    uint32_t objectId = 0;
    std::function<void(const CRemoteAttachment&)> detach;
};
using CNetStorageAttachWriteInfo = CRemoteAttachment;
using CSCADAAlarmInfo = CRemoteAttachment;

// Any other per-device object: destroyed on release.
struct CDeviceObject {
    virtual ~CDeviceObject() = default;
    afk_device_s* device = nullptr;
};

class CConfigRegistries {
public:
    CConfigRegistries();
    ~CConfigRegistries();
    CConfigRegistries(const CConfigRegistries&) = delete;
    CConfigRegistries& operator=(const CConfigRegistries&) = delete;

    enum class Registry : int {
        FileChannels,
        EventChannels,
        SharedChannels,
        Records,
        NetStorage,
        Scada,
        Objects,
    };

    // How the attachments are detached when released: the owner's requests
    // to the device. Until set (or for a null one), the static functions
    // below, which run the entry's own `detach`.
    using Detach = int (*)(CRemoteAttachment* info);
    void SetDetach(Detach netStorage, Detach scada);

    // --- registration ---------------------------------------------------------
    // A channel whose data goes to a local file (closed with it).
    void AddFileChannel(afk_channel_s* channel, std::FILE* file);
    // A channel whose requests end on a completion event.
    void AddEventChannel(afk_channel_s* channel, std::unique_ptr<COSEvent> event);
    // A channel several users share; its closes count down `uses`.
    void AddSharedChannel(afk_device_s* device, afk_channel_s* channel, std::unique_ptr<COSEvent> event, int uses);
    // A plain record of the device.
    void AddRecord(afk_device_s* device, std::shared_ptr<void> record);
    void AddNetStorage(std::unique_ptr<CNetStorageAttachWriteInfo> info);
    void AddScada(std::unique_ptr<CSCADAAlarmInfo> info);
    void AddObject(std::unique_ptr<CDeviceObject> object);

    // Releases every entry, in the module's order; `stopSearch` ends a running
    // LAN search between the channel records and the plain records. 0.
    int Uninit(const std::function<void()>& stopSearch);
    // Releases the entries of `device` (a channel's device is the channel's
    // own); every other entry stays. A shared channel whose close fails stays
    // registered. 0.
    int CloseChannelOfDevice(afk_device_s* device);

    // The entries of a registry.
    std::size_t Count(Registry registry) const;

    // The detach of an attachment: 0, or NET_INVALID_HANDLE without one.
    static int DoNetStorageDetachWriteInfo(CNetStorageAttachWriteInfo* info);
    static int DoSCADADetachAlarmInfo(CSCADAAlarmInfo* info);

    struct Registries;

private:
    std::unique_ptr<Registries> m_registries;
};
