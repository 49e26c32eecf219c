#include "netsdk/requests/ReqUpgrade.h"

#include <cstring>

#include "netsdk/transport/platform/LogManager.h"

namespace domain::upgrade {

namespace {
const char* const kStateWords[] = {"None", "Regular", "Emergency", "Upgrading"};
const WordTable kStates = {kStateWords, 4, false};
const Field kCheckFields[] = {
    DOMAIN_FIELD(tagQXDEV_UPGRADE_STATE_INFO, emState, "State", Word, Place::Params, &kStates),
    DOMAIN_FIELD(tagQXDEV_UPGRADE_STATE_INFO, szOldVersion, "OldVersion", Text),
    DOMAIN_FIELD(tagQXDEV_UPGRADE_STATE_INFO, szNewVersion, "NewVersion", Text),
    DOMAIN_FIELD(tagQXDEV_UPGRADE_STATE_INFO, nProgress, "Progress", UInt32),
};
constexpr Envelope S = Envelope::SelfEnveloping;
}  // namespace

// The factory leaves "object" out; "result" false is the device's error, a
// "result" of 0 or none is judged by the caller (no object).
const Row kInstance = {"upgrader.factory.instance", Envelope::Plain, ObjectRule::Instance, nullptr, 0, nullptr, 0,
                       nullptr, ReplyRule::Envelope};
const Row kCheck = {"upgrader.check", S, ObjectRule::Work, nullptr, 0, kCheckFields, 4, "params.info",
                    ReplyRule::Envelope};
const Row kStart = {"upgrader.start", S, ObjectRule::Work, nullptr, 0, nullptr, 0, nullptr, ReplyRule::Envelope};
const Row kDestroy = {"upgrader.destroy", S, ObjectRule::Destroy, nullptr, 0, nullptr, 0, nullptr,
                      ReplyRule::Envelope};

}  // namespace domain::upgrade

void ReqUpgradeCheck::GetUpgradeState(tagQXDEV_UPGRADE_STATE_INFO* out) const
{
    if (out == nullptr) {
        SetBasicInfo("ReqUpgrade.cpp", __LINE__, SDKLOG_ERROR);
        SDKLogTraceOut(static_cast<int>(0x90000001u), "Invalid params");
        return;
    }
    std::memcpy(out, &m_state, sizeof m_state);
}
