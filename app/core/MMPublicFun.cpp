#include "app/core/MMPublicFun.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "app/core/DatabaseSupport.h"
#include "app/core/Models.h"
#include "app/core/QXPubfun.h"
#include "app/core/QXPublicFun.h"
#include "p2p/namesolution/NameSettings.h"
#include "p2p/namesolution/NameSolution.h"
#include "platform/foundation/Platform.h"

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

// The refusals kept, by device identifier: the code and a digest of the
// credentials refused (the password itself is not kept).
struct Refusal {
    int64_t code = 0;
    std::size_t credentials = 0;
};
std::mutex g_refusalsLock;
std::map<std::string, Refusal>& refusals()
{
    // A new run (a platform start) begins with none.
    static auto* kept = [] {
        auto* map = new std::map<std::string, Refusal>;
        platform::foundation::Platform::addResetHook([map] {
            std::lock_guard lock(g_refusalsLock);
            map->clear();
        });
        return map;
    }();
    return *kept;
}

std::size_t credentialsOf(const TagLoginDeviceInfo& info)
{
    std::size_t digest = std::hash<std::string>{}(info.strDomain);
    for (const std::string* part : {&info.strDeviceSeq, &info.strUser, &info.strPassword}) {
        digest = digest * 1000003u ^ std::hash<std::string>{}(*part);
    }
    return digest * 1000003u ^ static_cast<std::size_t>(info.nPort) ^ static_cast<std::size_t>(info.nLoginType) << 20;
}

}  // namespace

bool MMPublicFun::isCredentialRefusal(int64_t errorCode)
{
    switch (static_cast<uint32_t>(errorCode)) {
    case 0x80000064u:  // wrong password
    case 0x80000065u:  // no such user
    case 0x80000068u:  // the user is locked
    case 0x80000069u:  // the user is on the block list
        return true;
    default: return false;
    }
}

void MMPublicFun::noteLoginOutcome(const MMDevice& device, int64_t errorCode)
{
    noteLoginOutcome(getLoginDevice(device), errorCode);
}

void MMPublicFun::noteLoginOutcome(const TagLoginDeviceInfo& info, int64_t errorCode)
{
    if (info.strDeviceID.empty()) return;
    const bool refused = isCredentialRefusal(errorCode);
    const std::size_t credentials = refused ? credentialsOf(info) : 0;
    std::lock_guard lock(g_refusalsLock);
    if (refused) refusals()[info.strDeviceID] = Refusal{errorCode, credentials};
    else refusals().erase(info.strDeviceID);
}

std::optional<int64_t> MMPublicFun::keptRefusal(const MMDevice& device)
{
    return keptRefusal(getLoginDevice(device));
}

std::optional<int64_t> MMPublicFun::keptRefusal(const TagLoginDeviceInfo& info)
{
    Refusal kept;
    {
        std::lock_guard lock(g_refusalsLock);
        auto it = refusals().find(info.strDeviceID);
        if (it == refusals().end()) return std::nullopt;
        kept = it->second;
    }
    if (kept.credentials != credentialsOf(info)) return std::nullopt;
    return kept.code;
}

void MMPublicFun::forgetRefusal(const MMDevice& device)
{
    std::lock_guard lock(g_refusalsLock);
    refusals().erase(device.m_szUUID);
}

LoginHandle MMPublicFun::loginUnlessRefused(const MMDevice& device, TagLoginDeviceInfo& info)
{
    if (auto kept = keptRefusal(device)) {
        LoginHandle refused{};
        refused.errorCode = *kept;
        return refused;
    }
    std::string server;
    LoginHandle handle = NameSolution::GetDeviceHandle(&info, &server);
    noteLoginOutcome(device, handle.handle != 0 ? 0 : handle.errorCode);
    return handle;
}

std::string MMPublicFun::keptRefusalText(int64_t code)
{
    return QXPublicFun::failureWithCause(getErrDescription(code), QXPubfun::DPLocalizedString("login_not_retried"));
}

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
    // An entry refused for its credentials is not tried again by itself.
    const bool kept = keptRefusal(device).has_value();
    LoginHandle handle = loginUnlessRefused(device, info);
    if (handle.handle != 0) {
        if (success) success(&handle);
        CLoginManager::instance()->release(info.strDeviceID.c_str());
        return;
    }
    const std::string text = kept ? keptRefusalText(handle.errorCode) : getErrDescription(handle.errorCode);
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
