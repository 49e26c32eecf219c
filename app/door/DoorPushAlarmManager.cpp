/*
 * Subscribes this phone to a door station's notifications, or ends that, by sending the station a
 * JSON configuration request over its login handle. Both public calls differ only in the event
 * list they pass to subscribePushOld, which logs in, has requestText build the request, sends it
 * and judges the answer. The device's m_szSubscribeTime ties this to the receiving side: it is
 * sent as DevID, and DoorPushAlarmCenter finds the station of a notification by comparing ids with
 * it.
 */
#include "app/door/DoorPushAlarmManager.h"

#include <cstdio>
#include <vector>

#include "app/core/AppText.h"
#include "app/core/MMPublicFun.h"
#include "app/core/QXPubfun.h"
#include "app/core/QXConfigration.h"
#include "app/core/QXPublicFun.h"
#include "base/Log/MobileLog.h"
#include "components/login/LoginManager.h"
#include "netsdk/include/qxnetsdk_api.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/DateFormat.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/RunLoop.h"

namespace talvo::app {

namespace fd = platform::foundation;

namespace {

constexpr int kDoorPushWaitMs = 5000;
constexpr size_t kDoorNameBytes = 20;
// The station's answer is read whole; its options may run past a few
// hundred bytes.
constexpr size_t kDoorAnswerBytes = 4096;

std::string doorSetting(const char* key, const char* fallback)
{
    // An empty stored value counts as not set.
    std::string value = appDefault(key);
    return value.empty() ? fallback : value;
}

// The certificate: a bundle resource named by a setting (default
// "apns-production.pem"); nothing when it cannot be read.
std::optional<std::string> doorCertificate()
{
    const std::string file = doorSetting("DoorPushCertificate", "apns-production.pem");
    auto path = fd::Bundle::main().pathForResource(file, "");
    if (!path) return std::nullopt;
    auto bytes = fd::readFileBytes(*path);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

// Month to second, two digits each and no year: 5 March, 14:07:09 gives "0305140709".
std::string tenDigits(const fd::DateComponents& c)
{
    char text[32];
    std::snprintf(text, sizeof text, "%02d%02d%02d%02d%02d", c.month, c.day, c.hour, c.minute, c.second);
    return text;
}

}  // namespace

// The limit of 20 bytes applies before the dots are added, so a cut name can reach 23. Seven
// three-byte characters, 21 bytes, lose one and become 18 bytes plus "...".
std::string DoorPushAlarmManager::sentName(const std::string& name)
{
    std::string text = QXPublicFun::disableEmojiInString(name);
    bool cut = false;
    while (text.size() > kDoorNameBytes) {
        // Drop the last character (a whole UTF-8 sequence).
        size_t at = text.size() - 1;
        while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
        // The loop above stepped back over continuation bytes (10xxxxxx) to the character's first
        // byte; cutting between them would leave broken UTF-8 in the request.
        text.resize(at);
        cut = true;
    }
    if (cut) text += "...";
    return text;
}

// Lower-case hex with a space after every fourth byte but none at the end: 01 AB 23 CD EF becomes
// "01ab23cd ef". The text is part of the table key in requestText, so another format would name
// another entry.
std::string DoorPushAlarmManager::registerID(const fd::Bytes& token)
{
    std::string text;
    static constexpr char kHex[] = "0123456789abcdef";
    for (size_t i = 0; i < token.size(); ++i) {
        if (i > 0 && i % 4 == 0) text += ' ';
        text += kHex[token[i] >> 4];
        text += kHex[token[i] & 15];
    }
    return text;
}

// The date-and-time id, moved on to the next second another station does
// not hold already: two stations subscribed within one second would share
// it, and their notifications would all be taken for the first one's.
std::string DoorPushAlarmManager::newSubscriptionID()
{
    fd::Date date = fd::now();
    const auto& devices = DoorDataCenter::shareInstance().doorDevices();
    // If 0305140709 is held, 0305140710 is tried next. The ids carry no year, so the search stops
    // after 366 days of seconds, when values come round again.
    for (int step = 0; step < 366 * 86400; ++step) {
        std::string id = tenDigits(fd::Calendar::components(fd::Date{date.since1970 + step}));
        bool taken = false;
        for (const auto& d : devices)
            if (d && d->m_szSubscribeTime == id) taken = true;
        if (!taken) return id;
    }
    return tenDigits(fd::Calendar::components(date));
}

std::string DoorPushAlarmManager::requestText(DoorDevice& device, const fd::Value& config)
{
    // Building a request can change the device: a missing id is made here and then reused, so
    // later requests carry the same DevID.
    if (device.m_szSubscribeTime.empty()) device.m_szSubscribeTime = newSubscriptionID();
    const std::string appID = fd::Bundle::main().bundleIdentifier();
    const std::string registration = registerID(QXConfigration::shareInstance().deviceToken());
    fd::Value::Dictionary entry;
    if (auto certificate = doorCertificate()) entry.emplace_back("Certificate", *certificate);
    entry.emplace_back("Password", "");
    entry.emplace_back("PeriodOfValidity", 31536000);
    entry.emplace_back("PushServerAddr", doorSetting("DoorPushServerAddr", "push-relay.localdomain"));
    entry.emplace_back("PushServerPort", 2195);
    entry.emplace_back("ServerType", "Apple");
    entry.emplace_back("AuthServerPort", 0);
    entry.emplace_back("PushServerMain",
                       fd::Value(fd::Value::Dictionary{
                           {"Address", doorSetting("DoorPushServerMain", "push-gateway.localdomain")}, {"Port", 2195}}));
    entry.emplace_back("PushRedirectServer",
                       fd::Value(fd::Value::Dictionary{
                           {"Address", doorSetting("DoorPushRedirectServer", "push-redirect.localdomain")},
                           {"Port", 23680}}));
    entry.emplace_back("DevName", sentName(device.m_szDeviceName));
    entry.emplace_back("DevID", device.m_szSubscribeTime);
    // A nil config leaves the key out, while an empty array is still sent; unsubscribing relies on
    // that difference.
    if (!config.isNil()) entry.emplace_back("Subscribes", config);
    entry.emplace_back("User", "iOS");
    entry.emplace_back("AppID", appID);
    entry.emplace_back("RegisterID", registration);
    fd::Value request(fd::Value::Dictionary{
        {"method", "configManager.setConfig"},
        {"params", fd::Value(fd::Value::Dictionary{
                       {"channel", -1},
                       {"name", "MobilePushNotificationCfg"},
                       {"table", fd::Value(fd::Value::Dictionary{{registration + "+" + appID, fd::Value(entry)}})}})}});
    return fd::jsonText(request, fd::JsonStyle::Pretty).value_or(std::string());
}

bool DoorPushAlarmManager::subscribePushOld(const std::shared_ptr<DoorDevice>& device, const fd::Value& config,
                                            std::string* cause)
{
    if (!device) return false;
    bool accepted = false;
    std::string why = QXPubfun::DPLocalizedString("push_station_refused");
    // The callbacks write to locals by reference and the result is read right after this call, so
    // they must have run before it returns. A failed login replaces the default reason; an empty
    // request or a failed transmission keeps it.
    MMPublicFun::getDeviceLoginHandle(
        *device, false,
        [&](LoginHandle* handle) {
            std::string text = requestText(*device, config);
            if (text.empty()) return;
            std::vector<char> answer(kDoorAnswerBytes, 0);
            // One byte less than the buffer is offered, so the last zero stays and ends the text
            // read below.
            if (!CLIENT_TransmitInfoForWeb(handle->handle, text.data(), static_cast<uint32_t>(text.size()),
                                           answer.data(), static_cast<uint32_t>(answer.size() - 1), nullptr,
                                           kDoorPushWaitMs))
                return;
            // The station's answer decides: a refusal ("result" false) taken
            // as sent would report a subscription the station never made.
            auto reply = fd::jsonValue(std::string_view(answer.data()));
            // Only a boolean true counts as accepted; an unreadable answer or a missing "result"
            // is a refusal.
            accepted = reply && reply->isDictionary() && (*reply)["result"].kind() == fd::Value::Kind::Boolean &&
                       (*reply)["result"].boolValue();
            if (!accepted)
                MobileLogPrintFull(nullptr, 0, nullptr, 1, "DoorPush", "the station refused the subscription");
        },
        [&why](const std::string& reason) { why = reason; });
    if (!accepted && cause) *cause = why;
    return accepted;
}

bool DoorPushAlarmManager::subscribePushForVTO(const std::shared_ptr<DoorDevice>& device, std::string* cause)
{
    // The code ProfileAlarmTransmit is compared by its spelling in DoorPushAlarmCenter, which then
    // takes the event's type from SenseMethod.
    fd::Value list(fd::Value::Array{
        fd::Value(fd::Value::Dictionary{
            {"Code", "CallNoAnswered"}, {"Sound", "b.caf"}, {"Indexs", fd::Value(fd::Value::Array{0})}}),
        fd::Value(fd::Value::Dictionary{{"Code", "ProfileAlarmTransmit"}, {"Indexs", fd::Value::null()}}),
    });
    return subscribePushOld(device, list, cause);
}

bool DoorPushAlarmManager::unsubscribePushForVTO(const std::shared_ptr<DoorDevice>& device, std::string* cause)
{
    // With the token and app id unchanged, this names the same table entry as the subscription,
    // now with no events listed.
    return subscribePushOld(device, fd::Value(fd::Value::Array{}), cause);
}

}  // namespace talvo::app
