// The special modules' registries (see SpecialModules.h).
#include <algorithm>
#include <cstring>

#include "netsdk/core/CoreModules.h"
#include "netsdk/core/JsonRpcCall.h"
#include "netsdk/core/Manager.h"
#include "netsdk/requests/ReqTraffic.h"

// Ends the subscriptions that the traffic, parking and video modules hold on a device, and keeps
// the lists that own their records. A module's close or detach operation picks a registry, the
// registry walks its records under its own mutex, and a traffic record's Release sends its
// farewell requests through SendWithoutAnswer before it closes its channel. A registry owns what
// is added to it, so a handle is good only until its record is removed. The snapshot module keeps
// no records and closes the device's channels directly.
void SendWithoutAnswer(afk_device_s* device, IPDU& request, uint32_t requestId, ChannelKind kind, bool bareSequence)
{
    afk_json_channel_param block{};
    // The block carries the sequence without the kind byte: 1323, which is (5 << 8) | 43, becomes
    // 5, while a bare sequence passes unchanged.
    block.requestId = bareSequence ? requestId : requestId >> 8;
    block.kind = kind;
    qxcore::JsonCommunicate(device, &request, &block, 0, 1024, nullptr);
}

// --- traffic-camera subscriptions -----------------------------------------------------

int CTrafficSnapAttachment::Release(bool detach)
{
    if (detach && m_pDevice != nullptr) {
        const uint32_t kind = static_cast<uint32_t>(ChannelKind::JsonCallEx);
        const uint32_t detachId = MakeRequestId(CManager::GetPacketSequence(), kind);
        std::unique_ptr<CTrafficSnapDetach> request = MakeDetach(detachId);
        // Both requests name the same object id, so the detach has to go out before the destroy
        // ends that object.
        SendWithoutAnswer(m_pDevice, *request, detachId);
        const uint32_t destroyId = MakeRequestId(CManager::GetPacketSequence(), kind);
        CReqTrafficSnapDestroy destroy(m_nSession, destroyId, m_nObjectID);
        SendWithoutAnswer(m_pDevice, destroy, destroyId);
    }
    int result = 0;
    // A close that returns 0 is the failure case; a missing channel or a missing close function
    // counts as released. The pointer is cleared in every case, so a second Release cannot close
    // the channel again.
    if (m_pChannel != nullptr && m_pChannel->close != nullptr && m_pChannel->close(m_pChannel) == 0) result = -1;
    m_pChannel = nullptr;
    return result;
}

std::unique_ptr<CTrafficSnapDetach> CParkingSpaceAttachment::MakeDetach(uint32_t requestId) const
{
    return std::make_unique<CDetachParkingSpaceData>(m_nSession, requestId, m_nObjectID, m_nPictureId);
}

std::unique_ptr<CTrafficSnapDetach> CLanesStateInfo::MakeDetach(uint32_t requestId) const
{
    return std::make_unique<CDetachLanesState>(m_nSession, requestId, m_nObjectID, m_nLaneNumber);
}

std::unique_ptr<CTrafficSnapDetach> CCarPassInfo::MakeDetach(uint32_t requestId) const
{
    return std::make_unique<CDetachCarPassInfo>(m_nSession, requestId, m_nObjectID);
}

void CSpecialRegistry::Add(std::unique_ptr<CSpecialRecord> record)
{
    // The walks below dereference each entry unchecked, so a null record must not get in.
    if (record == nullptr) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_records.push_back(std::move(record));
}

// Release runs with the mutex held, and std::mutex is not recursive, so a record's Release must
// not call back into its registry.
int CSpecialRegistry::ReleaseAll(bool detach)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int result = 0;
    // One failure sets the result but does not stop the walk, and a record whose channel would not
    // close is freed with the rest.
    for (auto& record : m_records)
        if (record->Release(detach) < 0) result = -1;
    m_records.clear();
    return result;
}

int CSpecialRegistry::ReleaseDevice(afk_device_s* device, bool detach, bool firstOnly)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int result = 0;
    for (auto it = m_records.begin(); it != m_records.end();) {
        if ((*it)->Device() != device) {
            ++it;
            continue;
        }
        if ((*it)->Release(detach) < 0) result = -1;
        // Erasing frees the record and yields the next position, which keeps the walk valid. With
        // records of devices A, B, A, a call for A leaves B, or B and A with firstOnly.
        it = m_records.erase(it);
        if (firstOnly) break;
    }
    return result;
}

bool CSpecialRegistry::Detach(const void* handle)
{
    if (handle == nullptr) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_records.begin(); it != m_records.end(); ++it) {
        // The handle is only compared as an address, so an unknown one is refused without being
        // read.
        if (it->get() != handle) continue;
        (*it)->Release(true);
        m_records.erase(it);
        return true;
    }
    return false;
}

std::size_t CSpecialRegistry::Size() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_records.size();
}

// --- traffic and parking events ---------------------------------------------------------

namespace {
std::array<bool, 16> intelligentDetachOnClose()
{
    std::array<bool, 16> detach{};
    // Entries not set here stay false, so on a device's close the parking-space records are
    // released without sending anything.
    detach[CIntelligentDevice::kLanesStates] = true;
    detach[CIntelligentDevice::kCarPasses] = true;
    return detach;
}
}  // namespace

CIntelligentDevice::CIntelligentDevice(CManager* manager) : CSpecialModule(manager, intelligentDetachOnClose()) {}

int CIntelligentDevice::Uninit()
{
    // Every record is detached, the parking-space ones one at a time the
    // way their detach operation does it.
    return CSpecialModule::Uninit();
}

// Hides the base version, which is not virtual: a call made through CSpecialModule would return 0
// even when a parking-space channel failed to close. A failure does not end the loop, so the later
// registries are still released.
int CIntelligentDevice::CloseChannelOfDevice(afk_device_s* device)
{
    int result = 0;
    for (std::size_t i = 0; i < kRegistries; ++i) {
        const int r = m_registries[i].ReleaseDevice(device, m_detachOnClose[i]);
        if (i == kParkingSpaces && r < 0) result = -1;
    }
    return result;
}

int CIntelligentDevice::DetachParkingSpaceData(const tagNET_IN_DETACH_PARKINGSPACE* in, tagNET_OUT_DETACH_PARKINGSPACE*)
{
    tagNET_IN_DETACH_PARKINGSPACE copy{};
    copy.dwSize = sizeof copy;
    CDetachParkingSpaceData::InterfaceParamConvert(in, &copy);
    if (copy.lAttachHandle == nullptr || !m_registries[kParkingSpaces].Detach(copy.lAttachHandle)) {
        CManager::SetLastError(NET_INVALID_HANDLE);
        return 0;
    }
    return 1;
}

namespace {
// A registered record leaves its registry (and is freed there); one the
// caller holds is only released.
int detachOne(CSpecialRegistry& registry, CSpecialRecord* record)
{
    if (record == nullptr) return 0;
    // Detach comes first because it releases and frees a registered record, after which the
    // pointer must not be used. The result of Release is dropped, so a channel that would not
    // close still gives 1.
    if (!registry.Detach(record)) record->Release(true);
    return 1;
}
}  // namespace

int CIntelligentDevice::DetachLanesState_Single(CLanesStateInfo* record)
{
    return detachOne(m_registries[kLanesStates], record);
}

int CIntelligentDevice::RealDetachCarPassInfo(CCarPassInfo* record)
{
    return detachOne(m_registries[kCarPasses], record);
}

// --- video synopsis -------------------------------------------------------------------------

int CVideoSynopsis::Uninit() { return CSpecialModule::Uninit(); }

int CVideoSynopsis::DetachAddFileState(const void* attachment)
{
    if (attachment == nullptr || !m_registries[kAddFileStates].Detach(attachment)) {
        CManager::SetLastError(NET_INVALID_HANDLE);
        return 0;
    }
    return 1;
}

// --- snapshots --------------------------------------------------------------------------------

int CSnapPicture::CloseChannelOfDevice(afk_device_s* device)
{
    if (device == nullptr || device->channelcount == nullptr || device->get_channel == nullptr) return 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    const int channels = device->channelcount(device);
    for (int i = 0; i < channels; ++i) {
        // The index runs up to the device's channel count, and a position that gives no snapshot
        // channel is skipped.
        afk_channel_s* channel = device->get_channel(device, ChannelKind::Capture, static_cast<unsigned>(i), 0);
        if (channel == nullptr) continue;
        if (channel->decRef != nullptr) channel->decRef(channel);  // the reference just taken
        if (channel->close != nullptr) channel->close(channel);
    }
    return 0;
}
