// Device control's attached peripherals: the outputs of a power sequencer
// (242 open, 243 close, 244 open all, 245 close all), a projector's screen
// (246 rise, 247 fall, 248 stop), each on an object made for the attached
// device's id, and the matrix's switch schemes (425 save, 426 restore).
#include <cstring>

#include "netsdk/core/CoreLog.h"
#include "netsdk/core/CoreModules.h"
#include "netsdk/core/DomainCall.h"
#include "netsdk/core/Manager.h"
#include "netsdk/requests/ReqDevCaps.h"
#include "netsdk/requests/ReqMatrix.h"

namespace {

// Operates power sequencers, projector screens and matrix switch schemes. The first two convert
// the caller's record, require a device id, choose a request by command and run it through
// qxcore::CallSequenceB on an object made for that id. The matrix schemes need no object: the
// request is checked for support and sent directly with the scheme's name.
const char* const kPeripheralSource = "DevControl";
int peripheralCode(uint32_t c) { return static_cast<int>(c); }
bool emptyText(const char* text) { return text == nullptr || text[0] == '\0'; }

// Returns the record's leading size word, or 0 for null; memcpy avoids any need for alignment.
uint32_t sizeWord(const void* param)
{
    uint32_t size = 0;
    if (param != nullptr) std::memcpy(&size, param, sizeof size);
    return size;
}

}  // namespace

int CDevControl::ControlSequencePower(afk_device_s* device, int type, const void* param, int waitMs)
{
    if (device == nullptr) return peripheralCode(NET_INVALID_HANDLE);
    if (param == nullptr || sizeWord(param) == 0) return peripheralCode(NET_ILLEGAL_PARAM);
    tagNET_CTRL_SEQPOWER_PARAM copy{sizeof copy, nullptr, 0};
    CReqSequencePowerOpen::InterfaceParamConvert(static_cast<const tagNET_CTRL_SEQPOWER_PARAM*>(param), &copy);
    // The copy's pointer starts null, so an id the conversion did not fill is refused here
    // together with an empty one.
    if (emptyText(copy.pszDeviceID)) {
        CORE_LOG(kPeripheralSource, SDKLOG_ERROR, 0x90000001, "Invalid device id");
        return peripheralCode(NET_ILLEGAL_PARAM);
    }
    CReqSequencePowerOpen open;
    CReqSequencePowerClose close;
    CReqSequencePowerOpenAll openAll;
    CReqSequencePowerCloseAll closeAll;
    // All four requests exist on the stack and work points to the one chosen. An unknown type
    // returns before an object is made.
    IREQ* work = nullptr;
    switch (type) {
    case NET_CTRL_SEQPOWER_OPEN: work = &open; break;
    case NET_CTRL_SEQPOWER_CLOSE: work = &close; break;
    case NET_CTRL_SEQPOWER_OPEN_ALL: work = &openAll; break;
    case NET_CTRL_SEQPOWER_CLOSE_ALL: work = &closeAll; break;
    default: return peripheralCode(NET_ILLEGAL_PARAM);
    }
    // The channel is set on both single-output requests, whichever is sent; the two that act on
    // all outputs take none.
    open.m_channel = close.m_channel = copy.nChannel;
    CReqSequencePowerInstance instance;
    instance.m_deviceId = copy.pszDeviceID;
    CReqSequencePowerDestroy destroy;
    return qxcore::CallSequenceB(device, instance, destroy, *work, nullptr, waitMs, nullptr);
}

int CDevControl::ControlProjector(afk_device_s* device, int type, const void* param, int waitMs)
{
    if (device == nullptr) return peripheralCode(NET_INVALID_HANDLE);
    if (param == nullptr || sizeWord(param) == 0) return peripheralCode(NET_ILLEGAL_PARAM);
    tagNET_CTRL_PROJECTOR_PARAM copy{sizeof copy, nullptr};
    CReqProjectorRise::InterfaceParamConvert(static_cast<const tagNET_CTRL_PROJECTOR_PARAM*>(param), &copy);
    if (emptyText(copy.pszDeviceID)) {
        CORE_LOG(kPeripheralSource, SDKLOG_ERROR, 0x90000001, "Invalid device id");
        return peripheralCode(NET_ILLEGAL_PARAM);
    }
    CReqProjectorRise rise;
    CReqProjectorFall fall;
    CReqProjectorStop stop;
    // Any type other than rise or fall becomes stop. The casts are needed because pointers to
    // different request classes have no common type in a conditional expression.
    IREQ* work = type == NET_CTRL_PROJECTOR_RISE   ? static_cast<IREQ*>(&rise)
                 : type == NET_CTRL_PROJECTOR_FALL ? static_cast<IREQ*>(&fall)
                                                   : &stop;
    CReqProjectorInstance instance;
    instance.m_deviceId = copy.pszDeviceID;
    CReqProjectorDestroy destroy;
    return qxcore::CallSequenceB(device, instance, destroy, *work, nullptr, waitMs, nullptr);
}

// Unlike the other two methods here, this one reports a zero size as NET_ERROR_INVALID_DWSIZE.
int CDevControl::MatrixSwitch(afk_device_s* device, int type, const void* param, int waitMs)
{
    if (device == nullptr) return peripheralCode(NET_INVALID_HANDLE);
    if (param == nullptr) return peripheralCode(NET_ILLEGAL_PARAM);
    if (sizeWord(param) == 0) return peripheralCode(NET_ERROR_INVALID_DWSIZE);
    // Both schemes' records have the same layout.
    tagNET_CTRL_MATRIX_SAVE_SWITCH copy{sizeof copy, nullptr};
    CReqMatrixSave::InterfaceParamConvert(static_cast<const tagNET_CTRL_MATRIX_SAVE_SWITCH*>(param), &copy);
    if (emptyText(copy.pszName)) {
        CORE_LOG(kPeripheralSource, SDKLOG_ERROR, 0x90000001, "Invalid switch name");
        return peripheralCode(NET_ILLEGAL_PARAM);
    }
    CReqMatrixSave save;
    CReqMatrixRestore restore;
    // The cast makes both arms the base type, so the reference binds to save or restore itself and
    // not to a sliced copy. Any type other than save means restore.
    CReqMatrixSwitch& request = type == NET_CTRL_MATRIX_SAVE_SWITCH ? static_cast<CReqMatrixSwitch&>(save) : restore;
    if (!m_pManager->MatrixFunMdl().IsMethodSupported(device, request.m_method, waitMs))
        return peripheralCode(NET_UNSUPPORTED);
    // Object id 0, because this request is not sent on an object made beforehand.
    request.SetRequestInfo(qxcore::GetReqPublicParam(device, 0, ChannelKind::JsonCallEx), copy.pszName);
    return qxcore::JsonRpcCall(device, &request, waitMs);
}
