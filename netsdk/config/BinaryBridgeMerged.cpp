// The names whose answer joins the tables of several structures: "Network"
// (every interface entry carries the device's DNS servers), "Email" (with
// the health report of the text configuration "HealthMail") and
// "VideoWidget" (a channel's titles with its privacy covers and custom
// titles). Each structure is converted on its own and named members of the
// later answers move into the first one's table. A write hands the same
// table to every stage, each stage converting the members of its structure;
// stages are not rolled back, and the first stage that fails is the call's
// result.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "netsdk/config/BinaryBridgeCall.h"
#include "netsdk/config/DevConfig.h"
#include "netsdk/include/qxnetsdk_api.h"
#include "netsdk/include/qxnetsdk_config_fix.h"

using namespace binarybridge;
using NetSDK::Json::Value;

namespace {

enum Command : uint32_t {
    kCmdChannel = 3,
    kCmdCover = 17,
    kCmdMail = 27,
    kCmdDns = 28,
    kCmdOsd = 35,
};

constexpr bool kModule = true;     // the binary configuration module's own command
constexpr bool kExported = false;  // routed as the exported functions route it

// The most interfaces a network read fetches (and a write carries).
constexpr int kNetworkCards = 10;
constexpr const char* kNetworkDns = "Network_DNS";
constexpr const char* kDnsServers = "DnsServers";

// The health report: a text configuration by name, of the device as a whole.
constexpr const char* kHealthMail = "HealthMail";
constexpr const char* kHealthReport = "HealthReport";
constexpr int kHealthMailChannel = 0;
constexpr uint32_t kHealthMailText = 1024;
constexpr int kOlderText = 1;  // the converter's data type of a text configuration

// The stages of "VideoWidget" in their order, and the member each later
// stage gives the first one's table.
struct WidgetStage {
    const char* name;
    uint32_t command;
    uint32_t size;
    const char* member;
};
constexpr WidgetStage kWidgetStages[] = {
    {"VideoWidget_CHANNEL", kCmdChannel, sizeof(QXDEV_CHANNEL_CFG), nullptr},
    {"VideoWidget_COVER", kCmdCover, sizeof(__QXDEV_VIDEOCOVER_CFG), "Covers"},
    {"VideoWidget_OSD", kCmdOsd, sizeof(QX_DVR_VIDEOOSD_CFG), "CustomTitle"},
};

bool parse(const std::string& text, Value& value)
{
    NetSDK::Json::Reader reader;
    return reader.parse(text, value, false) && value.isObject();
}

// "params"."table" of an answer when the answer has an object there (or
// nothing yet), else null: a table of another shape takes no members.
Value* tableOf(Value& answer)
{
    if (!answer.isObject()) return nullptr;
    const Value& params = static_cast<const Value&>(answer)["params"];
    if (!params.isObject()) return nullptr;
    const Value& table = params["table"];
    if (!table.isObject()) return nullptr;
    return &answer["params"]["table"];
}

// A member of an answer's table; null when the answer has none.
const Value* memberOf(const Value& answer, const char* name)
{
    if (!answer.isObject() || !answer["params"].isObject() || !answer["params"]["table"].isObject()) return nullptr;
    const Value& member = answer["params"]["table"][name];
    return member.isNull() ? nullptr : &member;
}

std::string nameOf(const QXDEV_ETHERNET_EX& card) { return {card.szName, ::strnlen(card.szName, sizeof card.szName)}; }

char* bytesOf(void* p) { return static_cast<char*>(p); }

}  // namespace

int IBinaryBridgeHost::GetConfigByName(afk_device_s*, const char*, int, char*, uint32_t, int)
{
    return code(NET_UNSUPPORTED);
}

int IBinaryBridgeHost::SetConfigByName(afk_device_s*, const char*, int, char*, uint32_t, int)
{
    return code(NET_UNSUPPORTED);
}

int CBinaryConfigBridge::ReadCommand(Call& call, bool module, uint32_t command, int channel, void* buffer,
                                     uint32_t size)
{
    std::memset(buffer, 0, size);
    uint32_t returned = 0;
    const int r = module ? m_config.GetDevConfig(call.device, command, channel, buffer, size, &returned, call.waitMs)
                         : m_host.GetDevConfig(call.device, command, channel, buffer, size, &returned, call.waitMs);
    if (r < 0) return r;
    // A reader that succeeds with anything but one structure has not read
    // it: the read fails with a data error, as recording the reader's
    // non-negative result would report the failure as no error.
    return returned == size ? 0 : code(NET_RETURN_DATA_ERROR);
}

int CBinaryConfigBridge::WriteCommand(Call& call, bool module, uint32_t command, int channel, void* buffer,
                                      uint32_t size)
{
    const int r = module ? m_config.SetDevConfig(call.device, command, channel, buffer, size, call.waitMs)
                         : m_host.SetDevConfig(call.device, command, channel, buffer, size, call.waitMs);
    return r < 0 ? r : 1;
}

// --- network: the interfaces with the DNS servers -------------------------------

int CBinaryConfigBridge::ReadNetwork(Call& call, char* out, uint32_t outSize)
{
    auto network = std::make_unique<NET_CFG_EX>();
    if (const int r = m_config.GetDevConfig_NetCfg(call.device, *network, kNetworkCards, call.waitMs); r < 0) return r;
    std::string text;
    if (const int r = Serialize(call, packetRequest(call, bytesOf(network.get()), sizeof(NET_CFG_EX)), text); r < 0)
        return r;
    QXDEV_DNS_CFG dns{};
    if (const int r = ReadCommand(call, kModule, kCmdDns, call.channel, &dns, sizeof dns); r < 0) return r;
    std::string dnsText;
    if (const int r = Serialize(call, packetRequest(call, bytesOf(&dns), sizeof dns, kNetworkDns), dnsText); r < 0)
        return r;
    Value answer, dnsAnswer;
    const Value* servers = parse(dnsText, dnsAnswer) ? memberOf(dnsAnswer, kDnsServers) : nullptr;
    Value* table = servers != nullptr && parse(text, answer) ? tableOf(answer) : nullptr;
    if (table != nullptr) {
        const int cards = std::clamp(network->nEthernetNum, 0, kNetworkCards);
        for (int i = 0; i < cards; ++i) {
            const std::string name = nameOf(network->stEthernet[i]);
            if (!name.empty()) (*table)[name][kDnsServers] = *servers;
        }
        text = tightJson(answer);
    }
    return deliver(text, out, outSize);
}

int CBinaryConfigBridge::WriteNetwork(Call& call, const char* table)
{
    std::unique_ptr<INewConfigFixConverter> converter = m_host.MakeFixConverter();
    if (!converter) return code(NET_UNSUPPORTED);
    auto network = std::make_unique<NET_CFG_EX>();
    if (const int r = m_config.GetDevConfig_NetCfg(call.device, *network, kNetworkCards, call.waitMs); r < 0)
        call.fail(r);
    else if (converter->Deserialize(parseRequest(call, bytesOf(network.get()), sizeof(NET_CFG_EX)), table) != 1)
        call.fail(kNotConverted);
    else if (const int w = m_config.SetDevConfig_NetCfg(call.device, network.get(), kNetworkCards, call.waitMs); w < 0)
        call.fail(w);
    // The DNS servers are a stage of their own, whatever the first one did.
    QXDEV_DNS_CFG dns{};
    if (const int r = ReadCommand(call, kModule, kCmdDns, call.channel, &dns, sizeof dns); r < 0) {
        call.fail(r);
        return call.result();
    }
    if (converter->Deserialize(parseRequest(call, bytesOf(&dns), sizeof dns, kNetworkDns), table) != 1)
        call.fail(kNotConverted);
    else if (const int w = WriteCommand(call, kModule, kCmdDns, call.channel, &dns, sizeof dns); w < 0)
        call.fail(w);
    return call.result();
}

// --- mail: the mail settings with the health report ---------------------------------

int CBinaryConfigBridge::ReadEmail(Call& call, char* out, uint32_t outSize)
{
    // The health report comes from the text configuration, when the device has it.
    std::string health;
    std::vector<char> text(kHealthMailText, 0);
    if (m_host.GetConfigByName(call.device, kHealthMail, kHealthMailChannel, text.data(), kHealthMailText,
                               call.waitMs) >= 0) {
        NewConfigFixRequest request = packetRequest(call, text.data(), kHealthMailText, kHealthMail);
        request.dataType = kOlderText;
        if (Serialize(call, request, health) < 0) health.clear();
    }
    QXDEV_MAIL_CFG mail{};
    if (const int r = ReadCommand(call, kModule, kCmdMail, call.channel, &mail, sizeof mail); r < 0) return r;
    std::string answerText;
    if (const int r = Serialize(call, packetRequest(call, bytesOf(&mail), sizeof mail), answerText); r < 0) return r;
    Value answer, report;
    const Value* member = !health.empty() && parse(health, report) ? memberOf(report, kHealthReport) : nullptr;
    Value* table = member != nullptr && parse(answerText, answer) ? tableOf(answer) : nullptr;
    if (table != nullptr) {
        (*table)[kHealthReport] = *member;
        answerText = tightJson(answer);
    }
    return deliver(answerText, out, outSize);
}

int CBinaryConfigBridge::WriteEmail(Call& call, const char* table)
{
    std::unique_ptr<INewConfigFixConverter> converter = m_host.MakeFixConverter();
    if (!converter) return code(NET_UNSUPPORTED);
    QXDEV_MAIL_CFG mail{};
    if (const int r = ReadCommand(call, kModule, kCmdMail, call.channel, &mail, sizeof mail); r < 0)
        call.fail(r);
    else if (converter->Deserialize(parseRequest(call, bytesOf(&mail), sizeof mail), table) != 1)
        call.fail(kNotConverted);
    else if (const int w = WriteCommand(call, kModule, kCmdMail, call.channel, &mail, sizeof mail); w < 0)
        call.fail(w);
    // A device without the text configuration has no health report to write.
    std::vector<char> text(kHealthMailText, 0);
    if (m_host.GetConfigByName(call.device, kHealthMail, kHealthMailChannel, text.data(), kHealthMailText,
                               call.waitMs) < 0)
        return call.result();
    NewConfigFixRequest request = parseRequest(call, text.data(), kHealthMailText, kHealthMail);
    request.dataType = kOlderText;
    if (converter->Deserialize(request, table) != 1)
        call.fail(kNotConverted);
    else if (const int w = m_host.SetConfigByName(call.device, kHealthMail, kHealthMailChannel, text.data(),
                                                  kHealthMailText, call.waitMs);
             w < 0)
        call.fail(w);
    return call.result();
}

// --- video widgets: titles, covers and custom titles of a channel -------------------

int CBinaryConfigBridge::ReadVideoWidget(Call& call, char* out, uint32_t outSize)
{
    std::string texts[std::size(kWidgetStages)];
    bool any = false;
    int lastError = 0;  // the last failing read's code
    for (std::size_t i = 0; i < std::size(kWidgetStages); ++i) {
        const WidgetStage& stage = kWidgetStages[i];
        std::vector<char> structure(stage.size);
        if (const int r = ReadCommand(call, kExported, stage.command, call.channel, structure.data(), stage.size);
            r < 0) {
            lastError = r;
            continue;
        }
        any = true;
        if (const int r = Serialize(call, packetRequest(call, structure.data(), stage.size, stage.name), texts[i]);
            r < 0)
            return r;
    }
    if (!any) return lastError;
    // Without the channel's answer the covers and titles make a table of their own.
    Value answer;
    if (!texts[0].empty() && !parse(texts[0], answer)) answer = Value();
    for (std::size_t i = 1; i < std::size(kWidgetStages); ++i) {
        Value later;
        const Value* member = !texts[i].empty() && parse(texts[i], later)
                                  ? memberOf(later, kWidgetStages[i].member)
                                  : nullptr;
        Value* table = member != nullptr ? tableOf(answer) : nullptr;
        if (table != nullptr) (*table)[kWidgetStages[i].member] = *member;
    }
    return deliver(tightJson(answer), out, outSize);
}

int CBinaryConfigBridge::WriteVideoWidget(Call& call, const char* table)
{
    std::unique_ptr<INewConfigFixConverter> converter = m_host.MakeFixConverter();
    if (!converter) return code(NET_UNSUPPORTED);
    for (std::size_t i = 0; i < std::size(kWidgetStages); ++i) {
        const WidgetStage& stage = kWidgetStages[i];
        std::vector<char> structure(stage.size);
        if (const int r = ReadCommand(call, kExported, stage.command, call.channel, structure.data(), stage.size);
            r < 0) {
            // A device without covers or custom titles skips their stage;
            // the channel's own settings must be there.
            if (i == 0) call.fail(r);
            continue;
        }
        if (converter->Deserialize(parseRequest(call, structure.data(), stage.size, stage.name), table) != 1)
            call.fail(kNotConverted);
        else if (const int w = WriteCommand(call, kExported, stage.command, call.channel, structure.data(), stage.size);
                 w < 0)
            call.fail(w);
    }
    return call.result();
}
