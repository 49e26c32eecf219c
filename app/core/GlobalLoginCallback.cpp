#include "app/core/GlobalLoginCallback.h"

#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "app/core/AppText.h"
#include "app/core/MMDeviceManager.h"
#include "app/core/MMPublicFun.h"
#include "app/core/MainThread.h"
#include "app/core/Models.h"
#include "app/core/QXConfigration.h"
#include "app/core/QXDataBaseOperation.h"
#include "app/core/QXDeviceManager.h"
#include "app/core/QXPubfun.h"
#include "base/Log/MobileLog.h"
#include "components/player/LoginGate.h"
#include "netsdk/include/qxnetsdk_api.h"
#include "netsdk/include/qxnetsdk_config.h"
#include "netsdk/include/qxnetsdk_state.h"
#include "p2p/namesolution/NameSolution.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

namespace talvo::app {

namespace fd = platform::foundation;

namespace {

constexpr int kQueryWaitMs = 5000;
constexpr int kTalkCutOffMessage = 0x3003;
constexpr int kPreLoginLimit = 5;

// A text field of a device record: up to its first terminator, never past
// the field.
std::string fieldText(const char* field, std::size_t size)
{
    return std::string(field, ::strnlen(field, size));
}

bool contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

// Device type numbers supported unless the version text holds "KL".
bool refusedWithKL(int type)
{
    switch (type) {
    case 1: case 2: case 25: case 27: case 28: case 31: case 32: case 42: case 43: case 50: return true;
    default: return type >= 4 && type <= 15;
    }
}

}  // namespace

bool isSupportedDevice(int dvrType, const std::string& typeText, const std::string& versionText)
{
    if (contains(typeText, "NVD")) return false;
    if (dvrType > 50) return true;
    if (dvrType == 26) return false;
    if (refusedWithKL(dvrType)) return !contains(versionText, "KL");
    return true;
}

// --- listener ----------------------------------------------------------------

GlobalLoginListener::~GlobalLoginListener() = default;

void GlobalLoginListener::onDisConnect(const char* ip, int port, const char* deviceId)
{
    if (auto callback = GlobalLoginCallback::current()) callback->onDisConnect(ip, port, deviceId ? deviceId : "");
}

bool GlobalLoginListener::onDeviceRealLogin(const LoginInfo*, const LoginHandle* handle, const char*)
{
    auto callback = GlobalLoginCallback::current();
    if (!callback) return true;
    // The login component shows each listener a writable copy of its record
    // and takes the error code back from it.
    return callback->onDeviceRealLogin(const_cast<LoginHandle*>(handle)) == 0;
}

void GlobalLoginListener::onBeforeLogout(const char*) {}

// --- callback ------------------------------------------------------------------

namespace {

// The callback the login component's threads serve. Never destroyed: a
// play task still logging in while the process ends asked for it while the
// exit's destructors freed it (a data race on its control block).
struct Current {
    std::mutex mutex;
    std::weak_ptr<GlobalLoginCallback> callback;
};
Current& currentCallback()
{
    static auto* current = new Current;
    return *current;
}

std::mutex& channelNameRefreshLock()
{
    static std::mutex m;
    return m;
}
ChannelNameRefresh& channelNameRefresh()
{
    static auto* refresh = new ChannelNameRefresh;
    return *refresh;
}

}  // namespace

std::shared_ptr<GlobalLoginCallback> GlobalLoginCallback::current()
{
    Current& c = currentCallback();
    std::lock_guard lock(c.mutex);
    return c.callback.lock();
}

std::shared_ptr<GlobalLoginCallback> GlobalLoginCallback::init()
{
    static GlobalLoginListener* const listener = [] {
        auto* l = new GlobalLoginListener;  // kept by the login component for the process
        CLoginManager::instance()->attachListener(l);
        return l;
    }();
    auto callback = std::make_shared<GlobalLoginCallback>();
    callback->listnener = listener;
    {
        Current& c = currentCallback();
        std::lock_guard lock(c.mutex);
        c.callback = callback;
    }
    // The live players ask for a kept refusal right before they log in and
    // keep their own refusals at once: plays queued one after another for
    // one action reached a refusing device once each, before the first
    // result reached the main thread.
    Talvo::Mobile::LiveLoginGate gate;
    gate.keptRefusal = [](const TagLoginDeviceInfo& info) -> std::optional<int32_t> {
        if (auto kept = MMPublicFun::keptRefusal(info)) return static_cast<int32_t>(*kept);
        return std::nullopt;
    };
    gate.noteOutcome = [](const TagLoginDeviceInfo& info, int32_t errorCode) {
        MMPublicFun::noteLoginOutcome(info, errorCode);
    };
    Talvo::Mobile::setLiveLoginGate(std::move(gate));
    // The message callback finds the current callback itself (the user
    // value is not dereferenced: a callback made earlier may be gone).
    CLIENT_SetDVRMessCallBack(&GlobalLoginCallback::dvrMessCallBack, reinterpret_cast<LLONG>(callback.get()));
    NET_PARAM param{};
    param.nLoginWaitMs = 10000;
    param.nConnectTimeoutMs = 3000;
    param.nSubConnGapMs = 50;
    param.nTextWaitMs = 10000;
    CLIENT_SetNetworkParam(&param);
    return callback;
}

int GlobalLoginCallback::onDeviceRealLogin(LoginHandle* handle)
{
    if (!handle || handle->handle == 0) return 0;
    if (!checkDevVersion(*handle)) {
        handle->errorCode = kDeviceNotSupportedError;
        return -1;
    }
    if (!handle->deviceId || handle->channelNumber == 0) return 0;
    // The device's fields and channel list are the screens', read on the
    // main thread: changed from the login thread they raced with those reads
    // (a list replaced while a screen walked it). The device is asked here;
    // the model changes wait for the main thread (made at once by a login
    // on the main thread, before the login's caller goes on).
    LoginFacts facts;
    facts.deviceId = handle->deviceId;
    facts.deviceType = handle->dvrType;
    facts.channelCount = handle->channelNumber;
    facts.multiPicture = bSupportMultiRealPlay(*handle);
    onMainThread([facts] { applyLogin(facts); });
    return 0;
}

void GlobalLoginCallback::applyLogin(const LoginFacts& facts)
{
    std::shared_ptr<QXDevice> device;
    for (const auto& d : QXConfigration::shareInstance().pDevicesArray_)
        if (d && d->m_szUUID == facts.deviceId) {
            device = d;
            break;
        }
    if (!device || facts.channelCount <= 0) return;
    device->m_deviceType = facts.deviceType;
    device->m_nAnalogChnNum = static_cast<uint64_t>(facts.channelCount);
    device->m_bSupportZeroChannel = facts.multiPicture;
    int pictures = 0;
    int multiCount = 0;
    if (facts.multiPicture) {
        pictures = facts.channelCount < 9 ? 4 : 16;
        multiCount = facts.channelCount / pictures;
    }
    auto& db = QXDataBaseOperation::shareInstance();
    if (device->m_Channels.size() != static_cast<std::size_t>(facts.channelCount + multiCount)) {
        const std::string word = QXPubfun::DPLocalizedString("remote_chn_num");
        std::vector<std::shared_ptr<QXChannel>> channels;
        for (int i = 0; i < multiCount; ++i) {
            auto c = std::make_shared<QXChannel>();
            c->m_nZeroChannelSize = pictures;
            c->m_pDevice = device;
            c->m_szName = cutToField("0" + word + "-" + std::to_string(i), 64);
            c->m_nChannel = -(i + 1);
            channels.push_back(std::move(c));
        }
        for (int n = 0; n < facts.channelCount; ++n) {
            auto c = std::make_shared<QXChannel>();
            c->m_szName = cutToField(word + std::to_string(n + 1), 64);
            c->m_nChannel = n;
            c->m_pDevice = device;
            channels.push_back(std::move(c));
        }
        device->m_Channels = std::move(channels);
        db.updateChannels(device);
    }
    if (device->m_bVTO) {
        for (const auto& c : device->m_Channels) {
            c->m_bHaveVto = 1;
            db.modifyChannel(c);
        }
    }
    ChannelNameRefresh refresh;
    {
        std::lock_guard lock(channelNameRefreshLock());
        refresh = channelNameRefresh();
    }
    if (refresh) refresh(device);
}

void setChannelNameRefresh(ChannelNameRefresh refresh)
{
    std::lock_guard lock(channelNameRefreshLock());
    channelNameRefresh() = std::move(refresh);
}

void GlobalLoginCallback::onDisConnect(const char*, int, const std::string& deviceId)
{
    fd::NotificationCenter::defaultCenter().post(kDeviceDisconnectNotification, fd::Value(deviceId));
}

void GlobalLoginCallback::onTalkDisConnect(const char*, int)
{
    auto steps = [] {
        QXDeviceManager::instance().stopTalkToDevice({}, true);
        MMDeviceManager::instance().stopTalkToDevice({}, true);
        fd::NotificationCenter::defaultCenter().post(kTalkStateDisconnectNotification);
    };
    onMainThread(steps);
}

bool GlobalLoginCallback::checkDevVersion(const LoginHandle& handle)
{
    QXDEV_SOFTWARE_VERSION attributes{};
    int32_t returned = 0;
    if (!CLIENT_QueryDevState(handle.handle, QX_DEVSTATE_SOFTWARE, reinterpret_cast<char*>(&attributes),
                              static_cast<int32_t>(sizeof attributes), &returned, kQueryWaitMs))
        return true;
    const std::string type = fieldText(attributes.szDeviceType, sizeof attributes.szDeviceType);
    const std::string version = fieldText(attributes.szSoftwareVersion, sizeof attributes.szSoftwareVersion);
    MobileLogPrintFull(nullptr, 0, nullptr, Talvo::Mobile::LOG_LEVEL_DEBUG, "GlobalLogin",
                       "deviceType %s ,deviceVersion: %s", type.c_str(), version.c_str());
    if (contains(type, "NVD")) return false;
    checkVTO(handle, type);
    return isSupportedDevice(handle.dvrType, type, version);
}

void GlobalLoginCallback::checkVTO(const LoginHandle& handle, const std::string& devType)
{
    if (!handle.deviceId) return;
    auto apply = [self = shared_from_this(), id = std::string(handle.deviceId), vto = contains(devType, "VTO")] {
        LoginHandle h{};
        h.deviceId = id.c_str();
        if (auto device = self->deviceForLoginHandle(h)) device->m_bVTO = vto;
    };
    onMainThread(apply);
}

std::shared_ptr<QXDevice> GlobalLoginCallback::deviceForLoginHandle(const LoginHandle& handle)
{
    if (!handle.deviceId) return nullptr;
    for (const auto& d : QXConfigration::shareInstance().pDevicesArray_)
        if (d && d->m_szUUID == handle.deviceId) return d;
    return nullptr;
}

bool GlobalLoginCallback::bSupportMultiRealPlay(const LoginHandle& handle)
{
    char buffer[12] = {};
    int32_t returned = 0;
    if (!CLIENT_QuerySystemInfo(handle.handle, ABILITY_MULTI_REALPLAY, buffer, sizeof buffer, &returned,
                                kQueryWaitMs))
        return false;
    const auto* b = reinterpret_cast<const uint8_t*>(buffer);
    const uint32_t first = b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
    return first != 0;
}

LLONG GlobalLoginCallback::dvrMessCallBack(int32_t command, LLONG, char*, uint32_t, char* ip, int32_t port,
                                           LLONG user)
{
    (void)user;
    if (command != kTalkCutOffMessage) return 1;
    if (auto self = current()) self->onTalkDisConnect(ip, port);
    return 1;
}

// --- pre-login ----------------------------------------------------------------

void MMPreLoginModule::setDevices()
{
    std::vector<TagLoginDeviceInfo> taken;
    for (const auto& d : QXConfigration::shareInstance().pDevicesArray_) {
        if (!d || (d->m_ddnsType != 0 && d->m_ddnsType != 4)) continue;
        taken.push_back(MMPublicFun::getLoginDevice(*d));
        if (taken.size() == kPreLoginLimit) break;
    }
    if (!taken.empty()) NameSolution::setPreLoginDevice(taken.data(), static_cast<int>(taken.size()));
}

void MMPreLoginModule::startPreLogin()
{
    NameSolution::stopPreLoginService();
    NameSolution::startPreLoginService(kPreLoginLimit);
}

void MMPreLoginModule::stopPrelogin()
{
    NameSolution::stopPreLoginService();
}

}  // namespace talvo::app
