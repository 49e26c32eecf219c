// Configuration by name from binary-protocol devices, the names that join
// several structures ("Network" with the DNS servers, "Email" with the
// health report of the text configuration, "VideoWidget" with the covers
// and custom titles) and the per-channel records of "VideoWaterMark" and
// "VideoInOptions": golden answers, the same table written back leaving the
// device's bytes as they were, one changed member changing only its bytes,
// and failing stages surfacing their codes.
#include "netsdk/config/tests/BridgeTestUtil.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace bridgetest;
using NetSDK::Json::Value;

namespace {

// The commands behind the names.
enum Command : uint32_t {
    kCmdChannel = 3,
    kCmdCover = 17,
    kCmdWatermark = 20,
    kCmdCamera = 24,
    kCmdMail = 27,
    kCmdOsd = 35,
};

// Offsets of the cover and custom-title records the test's converter reads
// (their declarations pin them).
constexpr int kCoverCountAt = 37;
constexpr std::size_t kFirstCoverColourAt = 40 + 32;
constexpr uint32_t kCoverSize = 1224;
constexpr int kFirstTitleAt = 36;
constexpr uint32_t kOsdSize = 788;
constexpr int kTitleText = 64;

// Device blocks behind the names.
constexpr int kNetworkBlock = 2;
constexpr int kMailBlock = 11;
constexpr int kDnsBlock = 40;
constexpr int kCoverBlock = 34;
constexpr int kWatermarkBlock = 29;
constexpr int kCameraBlock = 38;
constexpr int kEncodeBlock = 127;
constexpr const char* kDnsText = "PrimaryIp=1.1.1.1::SecondaryIp=2.2.2.2::Extra=5";
constexpr const char* kHealthText = R"({"HealthMail":{"Enable":true,"Interval":30}})";

// A device that takes a watermark item of one channel in place of that
// channel's item.
std::string mergeWatermarks(const std::string& kept, const std::string& written)
{
    const auto items = [](const std::string& text) {
        std::vector<std::string> out;
        for (std::size_t at = 0; at <= text.size();) {
            const std::size_t end = std::min(text.find("&&", at), text.size());
            out.push_back(text.substr(at, end - at));
            at = end + 2;
        }
        return out;
    };
    const auto number = [](const std::string& item) { return item.substr(0, item.find("::")); };
    std::vector<std::string> all = items(kept);
    for (const std::string& item : items(written)) {
        auto it = std::find_if(all.begin(), all.end(), [&](const std::string& k) { return number(k) == number(item); });
        if (it != all.end()) *it = item;
        else all.push_back(item);
    }
    std::string text;
    for (const std::string& item : all) text += (text.empty() ? "" : "&&") + item;
    return text;
}

// The key a block was read under: the device is told a channel's covers
// by the channel's number from 0 and asked for them from 1.
std::pair<int, int> readKeyOf(int type, int param) { return {type, type == kCoverBlock ? param + 1 : param}; }

Value parsed(const std::string& text)
{
    Value v;
    NetSDK::Json::Reader reader;
    EXPECT_TRUE(reader.parse(text, v, false)) << text;
    return v;
}

std::string setOne(const char* stage, std::size_t at, int value)
{
    return std::string("{\"") + stage + "\":{\"Set\":{\"" + std::to_string(at) + "\":" + std::to_string(value) + "}}}";
}

class BridgeMergedNamesTest : public BinaryBridgeTest {
protected:
    void SetUp() override
    {
        BinaryBridgeTest::SetUp();
        talvo::demo::installNetworkBlockImages(m_services);
        talvo::demo::installCoverImages(m_services, 4);
        talvo::demo::installOsdImages(m_services, 4);
        talvo::demo::installWatermarkImages(m_services, 4);
        talvo::demo::installCameraImages(m_services, 4);
        m_services.setBlock(kDnsBlock, 0, kDnsText);
        m_services.setWriteMerge(kWatermarkBlock, 0, mergeWatermarks);
        // The camera records are sent up to the channel written; the device
        // keeps the records after them.
        m_services.setWriteMerge(kCameraBlock, 0, [](const std::string& kept, const std::string& written) {
            return written + kept.substr(std::min(written.size(), kept.size()));
        });
        std::string encode(4 * 180, '\0');
        for (std::size_t i = 0; i < encode.size(); ++i) encode[i] = static_cast<char>(i % 11);
        // A stream's flags byte is written as its three bits alone.
        for (std::size_t c = 0; c < 4; ++c) {
            for (std::size_t flags : {12, 20, 28, 36, 44, 52, 124, 132}) encode[c * 180 + flags] &= 7;
        }
        m_services.setBlock(kEncodeBlock, 0, encode);
        m_bridgeHost.texts["HealthMail"] = kHealthText;
        // The stage answers carry the members the merged names move.
        m_bridgeHost.log.decorate = [this](const NewConfigFixRequest& r, Value& table) {
            const std::string name = r.name;
            if (name == "Network") {
                NET_CFG_EX net{};
                std::memcpy(&net, r.packet, sizeof net);
                for (int i = 0; i < net.nEthernetNum; ++i)
                    table[net.stEthernet[i].szName]["Address"] = net.stEthernet[i].szIP;
            } else if (name == "Network_DNS" && m_dnsServers) {
                QXDEV_DNS_CFG dns{};
                std::memcpy(&dns, r.packet, sizeof dns);
                table["DnsServers"].append(dns.szPrimaryDns);
                table["DnsServers"].append(dns.szSecondaryDns);
            } else if (name == "HealthMail") {
                table["HealthReport"] = parsed(std::string(r.packet))["HealthMail"];
            } else if (name == "VideoWidget_COVER") {
                table["Covers"] = static_cast<int>(static_cast<uint8_t>(r.packet[kCoverCountAt]));
            } else if (name == "VideoWidget_OSD") {
                table["CustomTitle"] = std::string(r.packet + kFirstTitleAt, ::strnlen(r.packet + kFirstTitleAt,
                                                                                        kTitleText));
            }
        };
    }

    // One structure as the bridge's host reads it.
    std::string direct(uint32_t command, int channel, uint32_t size)
    {
        std::string s(size, '\0');
        uint32_t returned = 0;
        EXPECT_EQ(m_bridgeHost.GetDevConfig(dev(), command, channel, s.data(), size, &returned, kWait), 0) << command;
        EXPECT_EQ(returned, size) << command;
        return s;
    }
    std::string network()
    {
        NET_CFG_EX net{};
        EXPECT_EQ(m_config->GetDevConfig_NetCfg(dev(), net, 10, kWait), 0);
        return {reinterpret_cast<const char*>(&net), sizeof net};
    }
    Value answerValue(int channel, const std::string& bytes)
    {
        Value v;
        v["channel"] = channel;
        v["id"] = 0;
        v["params"]["table"]["Bytes"] = hexOf(bytes.data(), static_cast<int>(bytes.size()));
        v["result"] = true;
        return v;
    }
    // The blocks a read saw, by (type, parameter).
    std::map<std::pair<int, int>, std::string> blocksReadSince(std::size_t mark)
    {
        std::map<std::pair<int, int>, std::string> blocks;
        for (const auto& q : requestsSince(mark, kRead)) blocks[{q.type, q.param}] = m_services.block(q.type, q.param);
        return blocks;
    }
    // Writing the table leaves every block it writes as the read found it.
    void writesChangeNothing(const char* name, int channel)
    {
        std::string answer;
        const std::size_t mark = m_services.requests().size();
        ASSERT_EQ(get(name, channel, answer), 1) << name;
        const auto blocks = blocksReadSince(mark);
        const std::size_t writeMark = m_services.requests().size();
        ASSERT_EQ(set(name, channel, "{}"), 1) << name;
        const auto writes = requestsSince(writeMark, kWrite);
        EXPECT_FALSE(writes.empty()) << name;
        for (const auto& w : writes) {
            const auto it = blocks.find(readKeyOf(w.type, w.param));
            ASSERT_NE(it, blocks.end()) << name << " wrote a block it did not read: " << w.type;
            EXPECT_EQ(m_services.block(w.type, w.param), it->second) << name << " " << w.type;
        }
    }
    // The bytes that differ between two images of one structure.
    static std::vector<std::size_t> changed(const std::string& before, const std::string& after)
    {
        std::vector<std::size_t> at;
        for (std::size_t i = 0; i < before.size() && i < after.size(); ++i)
            if (before[i] != after[i]) at.push_back(i);
        return at;
    }

    bool m_dnsServers = true;
};

}  // namespace

TEST_F(BridgeMergedNamesTest, WatermarksAndCameraOptionsAreOneRecordOfTheChannel)
{
    const struct {
        const char* name;
        uint32_t command;
        uint32_t size;
        std::size_t member;  // a byte the change test flips
    } rows[] = {
        {"VideoWaterMark", kCmdWatermark, sizeof(__QXDEV_WATERMAKE_CFG), 4},  // the switch
        {"VideoInOptions", kCmdCamera, sizeof(__QXDEV_CAMERA_CFG), 7},        // mirror
    };
    for (const auto& r : rows) {
        for (const int channel : {0, 3}) {
            const std::string before = direct(r.command, channel, r.size);
            std::string answer;
            ASSERT_EQ(get(r.name, channel, answer), 1) << r.name << std::hex << " " << CLIENT_GetLastError();
            EXPECT_EQ(answer, tight(answerValue(channel, before))) << r.name;
            writesChangeNothing(r.name, channel);
            const int value = before[r.member] == 0 ? 1 : 0;
            ASSERT_EQ(set(r.name, channel, "{\"Set\":{\"" + std::to_string(r.member) + "\":" + std::to_string(value) +
                                               "}}"),
                      1)
                << r.name;
            const std::string after = direct(r.command, channel, r.size);
            EXPECT_EQ(changed(before, after), std::vector<std::size_t>{r.member}) << r.name << " " << channel;
        }
        // The channel must be one of the device's.
        const std::size_t before = m_services.requests().size();
        std::string answer;
        for (const int channel : {-1, 4}) {
            EXPECT_EQ(get(r.name, channel, answer), code(NET_ILLEGAL_PARAM)) << r.name;
            EXPECT_EQ(set(r.name, channel, "{}"), code(NET_ILLEGAL_PARAM)) << r.name;
        }
        EXPECT_EQ(m_services.requests().size(), before);
    }
}

TEST_F(BridgeMergedNamesTest, NetworkGivesEveryInterfaceTheDnsServers)
{
    const std::string net = network();
    std::string answer;
    ASSERT_EQ(get("network", 2, answer), 1) << std::hex << CLIENT_GetLastError();
    Value expected = answerValue(2, net);
    Value servers;
    servers.append("1.1.1.1");
    servers.append("2.2.2.2");
    expected["params"]["table"]["eth0"]["Address"] = "192.168.1.108";
    expected["params"]["table"]["eth0"]["DnsServers"] = servers;
    expected["params"]["table"]["eth1"]["Address"] = "10.1.0.5";
    expected["params"]["table"]["eth1"]["DnsServers"] = servers;
    EXPECT_EQ(answer, tight(expected));
    // A DNS answer without servers leaves the network answer as converted.
    m_dnsServers = false;
    ASSERT_EQ(get("Network", 2, answer), 1);
    expected["params"]["table"]["eth0"].removeMember("DnsServers");
    expected["params"]["table"]["eth1"].removeMember("DnsServers");
    EXPECT_EQ(answer, tight(expected));
    m_dnsServers = true;

    writesChangeNothing("Network", 0);
    // One DNS address changes; the network blocks stay.
    const std::string block = m_services.block(kNetworkBlock, 0);
    ASSERT_EQ(set("Network", 0, setOne("Network_DNS", 0, '9')), 1);
    EXPECT_EQ(m_services.block(kDnsBlock, 0), "PrimaryIp=9.1.1.1::SecondaryIp=2.2.2.2::Extra=5");
    EXPECT_EQ(m_services.block(kNetworkBlock, 0), block);
    EXPECT_EQ(network(), net);
}

TEST_F(BridgeMergedNamesTest, NetworkStagesThatFailSurface)
{
    std::string answer;
    // A refused DNS read fails the read; the write's network stage is still made.
    m_services.setReadStatus(kDnsBlock, 1);
    EXPECT_LT(get("Network", 0, answer), 0);
    std::size_t mark = m_services.requests().size();
    EXPECT_LT(set("Network", 0, "{}"), 0);
    EXPECT_FALSE(requestsSince(mark, kWrite).empty());
    m_services.setReadStatus(kDnsBlock, 0);
    // A refused network write is not hidden by the DNS stage that succeeded.
    m_services.setWriteStatus(kNetworkBlock, 3);
    EXPECT_LT(set("Network", 0, setOne("Network_DNS", 0, '8')), 0);
    EXPECT_EQ(m_services.block(kDnsBlock, 0), "PrimaryIp=8.1.1.1::SecondaryIp=2.2.2.2::Extra=5");
    m_services.setWriteStatus(kNetworkBlock, 0);
    // A DNS table that does not convert is the result, after the network stage.
    mark = m_services.requests().size();
    EXPECT_EQ(set("Network", 0, "{\"Network_DNS\":{\"Refuse\":1}}"), CBinaryConfigBridge::kNotConverted);
    for (const auto& w : requestsSince(mark, kWrite)) EXPECT_NE(w.type, kDnsBlock);
    EXPECT_FALSE(requestsSince(mark, kWrite).empty());
    // Without a converter nothing is read or written.
    m_bridgeHost.converter = false;
    mark = m_services.requests().size();
    EXPECT_EQ(set("Network", 0, "{}"), code(NET_UNSUPPORTED));
    EXPECT_EQ(get("Network", 0, answer), code(NET_UNSUPPORTED));
    EXPECT_TRUE(requestsSince(mark, kWrite).empty());
}

TEST_F(BridgeMergedNamesTest, EmailCarriesTheHealthReportOfTheTextConfiguration)
{
    const std::string mail = direct(kCmdMail, 1, sizeof(QXDEV_MAIL_CFG));
    std::string answer;
    ASSERT_EQ(get("Email", 1, answer), 1) << std::hex << CLIENT_GetLastError();
    Value expected = answerValue(1, mail);
    expected["params"]["table"]["HealthReport"] = parsed(kHealthText)["HealthMail"];
    EXPECT_EQ(answer, tight(expected));
    // The health text is the device's, channel 0, converted as text.
    ASSERT_FALSE(m_bridgeHost.byName.empty());
    EXPECT_EQ(m_bridgeHost.byName.back(), std::make_pair(std::string("HealthMail"), 0));
    EXPECT_EQ(m_bridgeHost.log.stages, (std::vector<std::string>{"HealthMail/1", "Email/0"}));
    // A device without the text configuration still has its mail table.
    m_bridgeHost.texts.erase("HealthMail");
    ASSERT_EQ(get("Email", 1, answer), 1);
    EXPECT_EQ(answer, tight(answerValue(1, mail)));
    EXPECT_EQ(set("Email", 1, "{}"), 1);
    m_bridgeHost.texts["HealthMail"] = kHealthText;

    writesChangeNothing("Email", 1);
    EXPECT_EQ(m_bridgeHost.texts["HealthMail"], kHealthText);
    // One member of each stage changes only its own bytes.
    const std::size_t title = offsetof(QXDEV_MAIL_CFG, szTitle);
    ASSERT_EQ(mail[title], 'A');
    ASSERT_EQ(set("Email", 1, setOne("Email", title, 'B')), 1);
    EXPECT_EQ(changed(mail, direct(kCmdMail, 1, sizeof(QXDEV_MAIL_CFG))), std::vector<std::size_t>{title});
    EXPECT_EQ(m_bridgeHost.texts["HealthMail"], kHealthText);
    const std::size_t digit = std::string(kHealthText).find("30");
    const std::string mailBlock = m_services.block(kMailBlock, 0);
    ASSERT_EQ(set("Email", 1, setOne("HealthMail", digit, '4')), 1);
    EXPECT_EQ(m_bridgeHost.texts["HealthMail"], R"({"HealthMail":{"Enable":true,"Interval":40}})");
    EXPECT_EQ(m_services.block(kMailBlock, 0), mailBlock);
}

TEST_F(BridgeMergedNamesTest, EmailStagesThatFailSurface)
{
    // The mail write refused: the health report is still written, the mail's code surfaces.
    m_services.setWriteStatus(kMailBlock, 3);
    const std::size_t digit = std::string(kHealthText).find("30");
    EXPECT_LT(set("Email", 0, setOne("HealthMail", digit, '5')), 0);
    EXPECT_EQ(m_bridgeHost.texts["HealthMail"], R"({"HealthMail":{"Enable":true,"Interval":50}})");
    m_services.setWriteStatus(kMailBlock, 0);
    // The health write refused: the mail is written, the text's code surfaces.
    m_bridgeHost.textWriteResult = code(NET_NETWORK_ERROR);
    std::size_t mark = m_services.requests().size();
    EXPECT_EQ(set("Email", 0, "{}"), code(NET_NETWORK_ERROR));
    EXPECT_FALSE(requestsSince(mark, kWrite).empty());
    m_bridgeHost.textWriteResult = 0;
    // The mail read refused: its code, the health stage still made.
    m_services.setReadStatus(kMailBlock, 1);
    std::string answer;
    EXPECT_LT(get("Email", 0, answer), 0);
    m_bridgeHost.byName.clear();
    EXPECT_LT(set("Email", 0, "{}"), 0);
    EXPECT_EQ(m_bridgeHost.byName.size(), 2u) << "the health text read and written";
    m_services.setReadStatus(kMailBlock, 0);
    // A health table that does not convert.
    EXPECT_EQ(set("Email", 0, "{\"HealthMail\":{\"Refuse\":1}}"), CBinaryConfigBridge::kNotConverted);
}

TEST_F(BridgeMergedNamesTest, VideoWidgetJoinsTheCoversAndCustomTitles)
{
    constexpr int kChannel = 2;
    const std::string channel = direct(kCmdChannel, kChannel, sizeof(QXDEV_CHANNEL_CFG));
    const std::string cover = direct(kCmdCover, kChannel, kCoverSize);
    const std::string osd = direct(kCmdOsd, kChannel, kOsdSize);
    std::string answer;
    ASSERT_EQ(get("VideoWidget", kChannel, answer), 1) << std::hex << CLIENT_GetLastError();
    Value expected = answerValue(kChannel, channel);
    expected["params"]["table"]["Covers"] = 3;
    expected["params"]["table"]["CustomTitle"] = "T\xC3\xBCr 2.0";
    EXPECT_EQ(answer, tight(expected));
    EXPECT_EQ(m_bridgeHost.log.stages,
              (std::vector<std::string>{"VideoWidget_CHANNEL/0", "VideoWidget_COVER/0", "VideoWidget_OSD/0"}));

    // Without covers the channel answer keeps its titles; without the
    // channel the covers and titles make the table alone.
    m_bridgeHost.readFails[kCmdCover] = code(NET_UNSUPPORTED);
    ASSERT_EQ(get("VideoWidget", kChannel, answer), 1);
    Value noCovers = expected;
    noCovers["params"]["table"].removeMember("Covers");
    EXPECT_EQ(answer, tight(noCovers));
    m_bridgeHost.readFails.clear();
    m_bridgeHost.readFails[kCmdChannel] = code(NET_UNSUPPORTED);
    ASSERT_EQ(get("VideoWidget", kChannel, answer), 1);
    Value alone;
    alone["params"]["table"]["Covers"] = 3;
    alone["params"]["table"]["CustomTitle"] = "T\xC3\xBCr 2.0";
    EXPECT_EQ(answer, tight(alone));
    m_bridgeHost.readFails.clear();

    writesChangeNothing("VideoWidget", kChannel);
    // A cover's colour changes only the cover record (kept where it is read).
    const std::size_t colour = kFirstCoverColourAt;
    ASSERT_EQ(set("VideoWidget", kChannel, setOne("VideoWidget_COVER", colour, 0x55)), 1);
    m_services.setBlock(kCoverBlock, kChannel + 1, m_services.block(kCoverBlock, kChannel));
    EXPECT_EQ(changed(cover, direct(kCmdCover, kChannel, kCoverSize)), std::vector<std::size_t>{colour});
    EXPECT_EQ(direct(kCmdChannel, kChannel, sizeof(QXDEV_CHANNEL_CFG)), channel);
    EXPECT_EQ(direct(kCmdOsd, kChannel, kOsdSize), osd);
}

TEST_F(BridgeMergedNamesTest, VideoWidgetStagesThatFailSurface)
{
    constexpr int kChannel = 1;
    std::string answer;
    // The cover write refused: the titles are still written, the cover's code surfaces.
    m_services.setWriteStatus(kCoverBlock, 3);
    const std::string osd = direct(kCmdOsd, kChannel, kOsdSize);
    EXPECT_LT(set("VideoWidget", kChannel, setOne("VideoWidget_OSD", kFirstTitleAt, 'D')), 0);
    EXPECT_EQ(changed(osd, direct(kCmdOsd, kChannel, kOsdSize)), std::vector<std::size_t>{kFirstTitleAt});
    m_services.setWriteStatus(kCoverBlock, 0);
    // A device without covers skips their stage.
    m_bridgeHost.readFails[kCmdCover] = code(NET_UNSUPPORTED);
    std::size_t mark = m_services.requests().size();
    EXPECT_EQ(set("VideoWidget", kChannel, "{}"), 1);
    for (const auto& w : requestsSince(mark, kWrite)) EXPECT_NE(w.type, kCoverBlock);
    // Without the channel's own settings the write fails, the other stages made.
    m_bridgeHost.readFails[kCmdChannel] = code(NET_NETWORK_ERROR);
    mark = m_services.requests().size();
    EXPECT_EQ(set("VideoWidget", kChannel, "{}"), code(NET_NETWORK_ERROR));
    EXPECT_FALSE(requestsSince(mark, kWrite).empty());
    // Nothing read: the last failing read's code.
    m_bridgeHost.readFails[kCmdOsd] = code(NET_RETURN_DATA_ERROR);
    EXPECT_EQ(get("VideoWidget", kChannel, answer), code(NET_RETURN_DATA_ERROR));
    m_bridgeHost.readFails.clear();
    // The channel write refused while the covers and titles are written.
    m_bridgeHost.writeFails[kCmdChannel] = code(NET_NETWORK_ERROR);
    mark = m_services.requests().size();
    EXPECT_EQ(set("VideoWidget", kChannel, "{}"), code(NET_NETWORK_ERROR));
    EXPECT_EQ(requestsSince(mark, kWrite).size(), 2u);
    m_bridgeHost.writeFails.clear();
    // A stage that does not convert; the converter without text.
    EXPECT_EQ(set("VideoWidget", kChannel, "{\"VideoWidget_OSD\":{\"Refuse\":1}}"), CBinaryConfigBridge::kNotConverted);
    m_bridgeHost.log.refuseSerialize = true;
    EXPECT_EQ(get("VideoWidget", kChannel, answer), CBinaryConfigBridge::kNotConverted);
    m_bridgeHost.log.refuseSerialize = false;
    // The channel must be one of the device's.
    mark = m_services.requests().size();
    for (const int c : {-1, 4}) {
        EXPECT_EQ(get("VideoWidget", c, answer), code(NET_ILLEGAL_PARAM));
        EXPECT_EQ(set("VideoWidget", c, "{}"), code(NET_ILLEGAL_PARAM));
    }
    EXPECT_EQ(m_services.requests().size(), mark);
}
