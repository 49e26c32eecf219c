/*
 * Describes the four upgrader calls as rows and adds reply handling where the shared
 * CDomainRequest reader is not enough. The instance reply is read entirely here, because its
 * "result" is an object id and not a success flag. The check and start replies go through the
 * shared reader first, which settles the return value, and are parsed again only after a failure,
 * to log a refusal. The upgrade state stays inside the check request until GetUpgradeState copies
 * it out.
 */
#include "netsdk/requests/ReqUpgrade.h"

#include <cstring>

#include "netsdk/transport/platform/LogManager.h"

namespace domain::upgrade {

namespace {
// The position in the list is the value stored in emState, so "Upgrading" gives 3; the order must
// stay in step with the enum.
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
// The 4 is the length of kCheckFields, kept by hand; a field added there needs it raised.
const Row kCheck = {"upgrader.check", S, ObjectRule::Work, nullptr, 0, kCheckFields, 4, "params.info",
                    ReplyRule::Envelope};
const Row kStart = {"upgrader.start", S, ObjectRule::Work, nullptr, 0, nullptr, 0, nullptr, ReplyRule::Envelope};
const Row kDestroy = {"upgrader.destroy", S, ObjectRule::Destroy, nullptr, 0, nullptr, 0, nullptr,
                      ReplyRule::Envelope};

}  // namespace domain::upgrade

namespace {

// A refusal ("result" missing or read as false) of an upgrader request that parsed
// is logged in the request's own words; the mapped error stays the result.
void logRefusal(const NetSDK::Json::Value& reply, uint32_t trace, const char* words)
{
    if (!reply.isObject()) return;
    const NetSDK::Json::Value& ok = reply["result"];
    // A missing "result" is null and reads as false, so it is logged too. A failure with "result"
    // true logs nothing.
    if (ok.asBool()) return;
    SetBasicInfo("ReqUpgrade.cpp", __LINE__, SDKLOG_ERROR);
    SDKLogTraceOut(static_cast<int>(trace), "%s", words);
}

}  // namespace

int CReqUpgradeInstance::Deserialize(const char* text, int)
{
    NetSDK::Json::Value reply;
    if (text == nullptr || !ParseReply(text, reply) || !domain::isObjectReply(reply))
        return static_cast<int>(NET_SDK_ERROR_RETURN_DATA);
    const NetSDK::Json::Value& result = reply["result"];
    // A "result" of 17 makes m_object 17 and returns 0. Without a "result" m_object keeps its
    // earlier value, which the test below then judges.
    if (!result.isNull()) m_object = result.asUInt();
    if (m_object == 0) {
        SetBasicInfo("ReqUpgrade.cpp", __LINE__, SDKLOG_ERROR);
        SDKLogTraceOut(static_cast<int>(0x90090004u), "Failed to get device upgrade instance!");
        return static_cast<int>(0x90090004u);
    }
    return 0;
}

int ReqUpgradeCheck::Deserialize(const char* text, int length)
{
    const int r = CDomainRequest::Deserialize(text, length);
    NetSDK::Json::Value reply;
    // This second parse serves the log alone; r is returned unchanged.
    if (r != 0 && text != nullptr && ParseReply(text, reply))
        logRefusal(reply, 0x90090006u, "Failed to get device's upgrade state! Result is false.");
    return r;
}

int CReqUpgradeStart::Deserialize(const char* text, int length)
{
    const int r = CDomainRequest::Deserialize(text, length);
    NetSDK::Json::Value reply;
    if (r != 0 && text != nullptr && ParseReply(text, reply))
        logRefusal(reply, 0x90090007u, "Failed to upgrade device, result false.");
    return r;
}

void ReqUpgradeCheck::GetUpgradeState(tagQXDEV_UPGRADE_STATE_INFO* out) const
{
    if (out == nullptr) {
        SetBasicInfo("ReqUpgrade.cpp", __LINE__, SDKLOG_ERROR);
        SDKLogTraceOut(static_cast<int>(0x90000001u), "Invalid params");
        return;
    }
    // Copies the whole structure, so out must have room for the full current layout.
    std::memcpy(out, &m_state, sizeof m_state);
}
