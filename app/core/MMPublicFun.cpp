#include "app/core/MMPublicFun.h"

#include <string>

#include "app/core/DatabaseSupport.h"
#include "app/core/Models.h"
#include "app/core/QXPublicFun.h"
#include "p2p/namesolution/NameSettings.h"
#include "p2p/namesolution/NameSolution.h"

namespace talvo::app {

namespace {

std::string loginPassword(const MMDevice& device)
{
    // A door station's items are of their own service, and its record holds
    // the stored value since loading: the camera-mode item of the same ID
    // belongs to another device.
    if (dynamic_cast<const DoorDevice*>(&device)) return device.m_szPassword;
    // Identifiers start at 1 once a device is saved; 0 is a device not yet
    // in the database.
    if (device.m_nDeviceID > 0)
        if (auto stored = detail::storedDevicePassword(device.m_nDeviceID)) return *std::move(stored);
    return device.m_szPassword;
}

}  // namespace

TagLoginDeviceInfo MMPublicFun::getLoginDevice(const MMDevice& device)
{
    TagLoginDeviceInfo info;
    info.strDomain = device.m_szIP;
    info.strDeviceSeq = device.m_szIP;
    info.strUser = device.m_szUser;
    info.strPassword = loginPassword(device);
    info.nPort = device.m_nPort;
    info.strDeviceID = device.m_szUUID;
    switch (device.m_ddnsType) {
    case 0:
    case 4: {
        const Talvo::Mobile::NameSolutionSettings settings = Talvo::Mobile::nameSolutionSettings();
        info.nLoginType = DEVICE_LOGIN_BY_SERIAL;
        if (device.m_ddnsType == 0) info.vecP2PServers = {settings.makerP2PServerHost, settings.cloudP2PServerHost};
        else info.vecP2PServers = {settings.cloudP2PServerHost, settings.makerP2PServerHost};
        break;
    }
    case 1:
    case 2:
        info.nLoginType = DEVICE_LOGIN_BY_DDNS;
        break;
    case 3:
        info.nLoginType = DEVICE_LOGIN_BY_ADDRESS;
        break;
    default:
        // No way in: the description keeps login type -1.
        break;
    }
    return info;
}

void MMPublicFun::getDeviceLoginHandle(const MMDevice& device, bool popMsg, const HandleSuccess& success,
                                       const HandleFailure& failed)
{
    TagLoginDeviceInfo info = getLoginDevice(device);
    std::string server;
    LoginHandle handle = NameSolution::GetDeviceHandle(&info, &server);
    if (handle.handle != 0) {
        if (success) success(&handle);
        CLoginManager::instance()->release(info.strDeviceID.c_str());
        return;
    }
    const std::string text = getErrDescription(handle.errorCode);
    if (popMsg) showMsgTip(text);
    if (failed) failed(text);
}

std::string MMPublicFun::getErrDescription(int64_t code)
{
    return QXPublicFun::getErrDescription(code);
}

void MMPublicFun::showMsg(const std::string& text)
{
    QXPublicFun::showMsg(text);
}

void MMPublicFun::showMsgTip(const std::string& text)
{
    QXPublicFun::showMsgTip(text);
}

}  // namespace talvo::app
