// Device control's storage devices and burner trays: hot spares (225 on
// devices that list the method), partition format (231), eject (232) and
// load (233) of a storage device, and the burner's tray close (234) and
// eject or safe eject (235).
#include <cstdint>
#include <cstring>
#include <vector>

#include "netsdk/core/CoreLog.h"
#include "netsdk/core/CoreModules.h"
#include "netsdk/core/DomainCall.h"
#include "netsdk/core/Manager.h"
#include "netsdk/include/qxnetsdk_state.h"
#include "netsdk/requests/ReqStorage.h"

namespace {

const char* const kSource = "DevControl";
int code(uint32_t c) { return static_cast<int>(c); }
bool empty(const char* text) { return text == nullptr || text[0] == '\0'; }
// Null becomes an empty string because these values are printed with %s, which must not be given a
// null pointer.
const char* shown(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

// Only asks whether the device lists the method. SetHotSpares does not ask again, so this check
// belongs before it.
bool CDevControl::ListsHotSpare(afk_device_s* device, int waitMs)
{
    return m_pManager->MatrixFunMdl().IsMethodSupported(device, domain::storage::kHotSpare.method, waitMs);
}

// Runs one create, set and destroy sequence per record and stops at the first failure. With three
// orders, a failure on the second returns its code, the third is never sent and the first is not
// undone. A count of zero or less sends nothing and returns 0.
int CDevControl::SetHotSpares(afk_device_s* device, const _CTRL_SPARE_DISK_INFO_A* param, int waitMs)
{
    if (param == nullptr) return code(NET_ILLEGAL_PARAM);
    // A count above QX_MAX_SPARE_DISK is cut to that limit without an error, which bounds the
    // index into stuSpareDiskInfo.
    const int count = param->nSparediskNum < QX_MAX_SPARE_DISK ? param->nSparediskNum : QX_MAX_SPARE_DISK;
    for (int i = 0; i < count; ++i) {
        const _CTRL_SPARE_DISK_INFO& order = param->stuSpareDiskInfo[i];
        CReqStorageDevInstance instance(order.pszStorageName);
        CReqStorageDevDestroy destroy;
        CReqStorageDevSetHotSpare spare(order);
        // The caller's check of the method stands for every order.
        const int r = qxcore::CallSequenceB(device, instance, destroy, spare, nullptr, waitMs, nullptr, false);
        if (r < 0) return r;
    }
    return 0;
}

// Type 231 formats, 232 ejects and any other value loads. The record is checked before the device
// handle, so a bad record gives NET_ILLEGAL_PARAM even when the device is null.
int CDevControl::StorageControl(afk_device_s* device, int type, const void* param, int waitMs)
{
    constexpr int kFormat = 231;
    constexpr int kEject = 232;
    // Every storage record starts with dwSize.
    uint32_t size = 0;
    if (param != nullptr) std::memcpy(&size, param, sizeof size);
    if (param == nullptr || size == 0) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90000001, "pInfo=%p", param);
        return code(NET_ILLEGAL_PARAM);
    }
    // The names start as null, so one that the conversion leaves unset is refused by the checks
    // below.
    tagQX_FORMAT_PATITION format{sizeof format, nullptr, nullptr};
    tagQX_EJECT_STORAGE_DEVICE eject{sizeof eject, nullptr};
    const char* storage = nullptr;
    if (type == kFormat) {
        CReqStorageDevFormatPatition::InterfaceParamConvert(static_cast<const tagQX_FORMAT_PATITION*>(param), &format);
        if (empty(format.pszStorageName) || empty(format.pszPatitionName)) {
            CORE_LOG(kSource, SDKLOG_ERROR, 0x90000001, "pszStorageName=%s, pszPatitionName=%s",
                     shown(format.pszStorageName), shown(format.pszPatitionName));
            return code(NET_ILLEGAL_PARAM);
        }
        storage = format.pszStorageName;
    } else {
        // Eject and load share this record layout, so a load caller must also pass a
        // tagQX_EJECT_STORAGE_DEVICE.
        CReqStorageDevEject::InterfaceParamConvert(static_cast<const tagQX_EJECT_STORAGE_DEVICE*>(param), &eject);
        if (empty(eject.pszStorageName)) {
            CORE_LOG(kSource, SDKLOG_ERROR, 0x90000001, "pszStorageName=%s", shown(eject.pszStorageName));
            return code(NET_ILLEGAL_PARAM);
        }
        storage = eject.pszStorageName;
    }
    CReqStorageDevFormatPatition formatRequest(format.pszPatitionName);
    CReqStorageDevEject ejectRequest;
    CReqStorageDevLoad loadRequest;
    // Binds the chosen request to the common base so that the support check and the sending below
    // are written once. The casts give the conditional operator one type, since the three request
    // classes differ.
    IREQ& request = type == kFormat ? static_cast<IREQ&>(formatRequest)
                    : type == kEject ? static_cast<IREQ&>(ejectRequest)
                                     : static_cast<IREQ&>(loadRequest);
    CMatrixFunMdl& matrix = m_pManager->MatrixFunMdl();
    if (device == nullptr) return code(NET_INVALID_HANDLE);
    // Asked before the object is made, so an unsupported method leaves nothing on the device to
    // destroy.
    if (!matrix.IsMethodSupported(device, request.m_method, waitMs)) return code(NET_UNSUPPORTED);
    // The storage device's object, made by its name and destroyed after the
    // request whatever its answer.
    uint32_t object = 0;
    const int made = matrix.StorageDevInstance(device, storage, object, waitMs);
    if (made < 0) return made;
    // The request is addressed to the object just made, so its parameters can only be built after
    // StorageDevInstance has filled in the id.
    const tagReqPublicParam p = qxcore::GetReqPublicParam(device, object, ChannelKind::JsonCallEx);
    request.SetRequestInfo(p);
    // The request id is passed without its low eight bits: 0x1203 becomes 0x12.
    const int r = matrix.BlockCommunicate(device, request, p.nRequestID >> 8, waitMs);
    // The result of the destroy is not looked at; the caller gets the answer to the request
    // itself.
    matrix.StorageDevDestroy(device, object, waitMs);
    return r;
}

// The record is both input and output: it names the burner and the kind of eject, and bResult
// comes back in it. Closing and plain eject work on an object made from the burner's name, while
// safe eject goes through the burner manager and needs no name.
int CDevControl::BurnerDoor(afk_device_s* device, int type, tagNET_CTRL_BURNERDOOR* param, int waitMs)
{
    constexpr int kClose = 234;
    if (param == nullptr) return code(NET_ILLEGAL_PARAM);
    if (param->dwSize == 0) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90000001, "dwSize=%d", 0);
        return code(NET_ILLEGAL_PARAM);
    }
    tagNET_CTRL_BURNERDOOR copy{};
    copy.dwSize = sizeof copy;
    CReqDevBurnerControlDoor::InterfaceParamConvert(param, &copy);
    // Closing ignores bSafeEject, so a close with the flag set still requires a burner name.
    const bool safe = type != kClose && copy.bSafeEject != 0;
    if (!safe && copy.szBurnerName == nullptr) {
        if (type == kClose)
            CORE_LOG(kSource, SDKLOG_ERROR, 0x90000001, "szBurnerName=%p", static_cast<const void*>(copy.szBurnerName));
        else
            CORE_LOG(kSource, SDKLOG_ERROR, 0x90000001, "bSafeEject=%d, szBurnerName=%p", copy.bSafeEject,
                     static_cast<const void*>(copy.szBurnerName));
        return code(NET_ILLEGAL_PARAM);
    }
    const domain::Row& row = type == kClose ? domain::storage::kBurnerClose
                             : safe         ? domain::storage::kBurnerSafeEject
                                            : domain::storage::kBurnerEject;
    CReqDevBurnerControlDoor door(row);
    int r = 0;
    if (safe) {
        CReqBurnerManagerInstance instance;
        CReqBurnerManagerDestroy destroy;
        r = qxcore::CallSequenceA(device, instance, destroy, door, nullptr, waitMs);
    } else {
        CReqDevBurnerinstance instance(copy.szBurnerName);
        CReqDevBurnerdestroy destroy;
        r = qxcore::CallSequenceA(device, instance, destroy, door, nullptr, waitMs);
    }
    // The flag goes back once the tray command was asked, whatever its answer.
    if (r == code(NET_UNSUPPORTED) || r == code(NET_ERROR_GET_INSTANCE)) return r;
    // Reached on failures too: a negative r other than the two codes above stores 0, and zero or
    // more stores 1. After those two codes the caller's bResult is left as it was.
    copy.bResult = r >= 0 ? 1 : 0;
    CReqDevBurnerControlDoor::InterfaceParamConvert(&copy, param);
    return r;
}

int CDevControl::QueryBurnerDoor(afk_device_s* device, tagNET_DEVSTATE_BURNERDOOR* state, int waitMs)
{
    if (state == nullptr) return code(NET_ILLEGAL_PARAM);
    // The caller's record as far as its dwSize reaches, and back the same way.
    tagNET_DEVSTATE_BURNERDOOR copy{};
    copy.dwSize = sizeof copy;
    CReqDevBurnerIsEjected::InterfaceParamConvert(state, &copy);
    // Only a null name is refused here; an empty one goes on to the instance request.
    if (copy.szBurnerName == nullptr) return code(NET_ILLEGAL_PARAM);
    CReqDevBurnerinstance instance(copy.szBurnerName);
    CReqDevBurnerdestroy destroy;
    CReqDevBurnerIsEjected tray;
    // An answer without "isEjected" tells nothing of the tray: the caller's
    // flag stays as it was.
    constexpr int32_t kUnanswered = INT32_MIN;
    // Must be set before the call, so that a value still in place afterwards shows the answer did
    // not fill the field.
    tray.m_tray.isEjected = kUnanswered;
    const int r = qxcore::CallSequenceA(device, instance, destroy, tray, nullptr, waitMs);
    if (r < 0) return r;
    if (tray.m_tray.isEjected != kUnanswered) copy.bEjected = tray.m_tray.isEjected != 0 ? 1 : 0;
    CReqDevBurnerIsEjected::InterfaceParamConvert(&copy, state);
    return 0;
}

int CDevControl::QueryBurnerDataCheck(afk_device_s* device, tagNET_DEVSTATE_DATA_CHECK* check, int waitMs)
{
    if (check == nullptr) return code(NET_ILLEGAL_PARAM);
    // The caller's record as far as its dwSize reaches, and back the same
    // way: a shorter record gets only the members it has.
    tagNET_DEVSTATE_DATA_CHECK copy{};
    copy.dwSize = sizeof copy;
    CReqDevBurnerGetDataCheck::InterfaceParamConvert(check, &copy);
    if (copy.szBurnerName == nullptr) return code(NET_ILLEGAL_PARAM);
    CReqDevBurnerinstance instance(copy.szBurnerName);
    CReqDevBurnerdestroy destroy;
    CReqDevBurnerGetDataCheck progress;
    // A "result" false still brings the state and the percentage back, with
    // its failure; a reply that filled nothing leaves the caller's record.
    const int r = qxcore::CallSequenceA(device, instance, destroy, progress, nullptr, waitMs);
    if (r < 0 && !progress.m_filled) return r;
    // Copies the full size of the destination, so the reply's state must be at least that long.
    // The last byte is then overwritten to guarantee a terminator.
    std::memcpy(copy.szState, progress.m_check.state, sizeof copy.szState);
    copy.szState[sizeof copy.szState - 1] = '\0';
    copy.nPercent = progress.m_check.percent;
    CReqDevBurnerGetDataCheck::InterfaceParamConvert(&copy, check);
    // A failure code can come with a freshly filled record, so a negative return does not mean the
    // record is unchanged. Positive results are reduced to 0.
    return r < 0 ? r : 0;
}

int CDevControl::QueryBurnerDevices(afk_device_s* device, void* list, int length, int waitMs)
{
    if (list == nullptr || length < static_cast<int>(sizeof(_QX_BURNING_DEVINFO))) return code(NET_ILLEGAL_PARAM);
    CReqBurnerManagerInstance instance;
    CReqBurnerManagerDestroy destroy;
    CReqBurnerManagerGetDeviceList devices;
    const int r = qxcore::CallSequenceB(device, instance, destroy, devices, nullptr, waitMs, nullptr);
    if (r < 0) return r;
    _QX_BURNING_DEVINFO out;
    // Starts from the caller's bytes, so whatever GetDeviceList leaves alone goes back unchanged.
    // Copying through a local also avoids relying on the alignment of the caller's buffer.
    std::memcpy(&out, list, sizeof out);
    devices.GetDeviceList(out);
    std::memcpy(list, &out, sizeof out);
    return 0;
}

int CBurn::GetBurnSessionNum(afk_device_s* device, int& num, int waitMs)
{
    if (device == nullptr) return code(NET_INVALID_HANDLE);
    CReqBurnSessionManagerInstance instance;
    CReqBurnSessionManagerDestroy destroy;
    CReqBurnSessionManagerGetSessionNum count;
    const int r = qxcore::CallSequenceB(device, instance, destroy, count, nullptr, waitMs, nullptr);
    // On failure num keeps the caller's value, so the return code has to be checked first.
    if (r >= 0) num = count.m_num.num;
    return r;
}

// Reads one disk's number out of the device's raw disk reply. Every failure, from a negative disk
// to an unknown layout, gives -1.
int CDevControl::QueryDiskIndex(afk_device_s* device, int disk)
{
    constexpr int kReplySize = 12576;
    constexpr int kEntry = 48;
    std::vector<unsigned char> reply(kReplySize);
    int length = 0;
    if (disk < 0 ||
        m_pManager->DevConfig().QuerySystemInfo(device, 2, reinterpret_cast<char*>(reply.data()), kReplySize, &length,
                                                2000) < 0)
        return -1;
    // Four bytes are the least the first u32 needs, and the upper limit keeps later offsets inside
    // the buffer.
    if (length < 4 || length > kReplySize) return -1;
    // Reads a little-endian value whatever the host's byte order: bytes 3, 1, 0, 0 give 259.
    // Widening before the shift keeps the top byte out of a signed int's sign bit.
    auto u32 = [&reply](std::size_t at) {
        return static_cast<uint32_t>(reply[at]) | (static_cast<uint32_t>(reply[at + 1]) << 8) |
               (static_cast<uint32_t>(reply[at + 2]) << 16) | (static_cast<uint32_t>(reply[at + 3]) << 24);
    };
    // The current layout (259 first, a 144-byte head) or the older one (the
    // disk count first, a 288-byte head); anything else is not understood.
    std::size_t head = 0;
    // The older layout must agree with its own length: 384 bytes hold (384 - 288) / 48 = 2 disks,
    // so the first word must be 2. The two cannot be confused, since 12576 bytes hold at most 256
    // older entries, fewer than 259.
    if (u32(0) == 259 && length >= 144) head = 144;
    else if (length >= 288 && u32(0) == static_cast<uint32_t>((length - 288) / kEntry)) head = 288;
    else return -1;
    // The division drops a partial last entry: 250 bytes after a 144-byte head give 106 / 48 = 2.
    const std::size_t count = (static_cast<std::size_t>(length) - head) / kEntry;
    if (static_cast<std::size_t>(disk) >= count) return -1;
    // The value is the last four bytes of the entry. Disk 1 in the current layout is read at 144 +
    // 48 + 44 = 236, and the count check above keeps that inside the reply.
    return static_cast<int>(u32(head + static_cast<std::size_t>(disk) * kEntry + 44));
}
