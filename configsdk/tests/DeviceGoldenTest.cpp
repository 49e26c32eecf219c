// Golden answers of the device-wide and network names: each answer is
// parsed into the caller's records, packed back, and python3 judges the text
// against the table the device keeps. Two records are also dumped member by
// member and compared with their expected dumps.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "configsdk/ParamCopy.h"
#include "configsdk/qxconfigsdk.h"
#include "netsdk/include/qxconfigsdk_device.h"
#include "netsdk/include/qxconfigsdk_network.h"
#include "tools/testsupport/TestSupport.h"

namespace {

// Each case finds its files here by its configuration name, so a new case needs an answer and a
// table file, and a dump file if it has a dump function.
std::string goldenFile(const std::string& file)
{
    return talvo::test::sourceDir() + "/configsdk/tests/golden/" + file;
}

std::string dumpNtp(const void* p)
{
    // The pointer carries no type, so a dump function must be paired with the matching record in
    // the table of cases. The result is compared as a whole: labels, order and line ends have to
    // agree with the stored dump.
    const auto& n = *static_cast<const tagCFG_NTP_INFO*>(p);
    std::ostringstream o;
    o << "bEnable = " << int(n.bEnable) << "\nszAddress = " << n.szAddress << "\nnPort = " << n.nPort
      << "\nnUpdatePeriod = " << n.nUpdatePeriod << "\nnTimeZone = " << n.nTimeZone
      << "\nszTimeZoneDesc = " << n.szTimeZoneDesc << "\n";
    return o.str();
}

std::string dumpNetwork(const void* p)
{
    const auto& n = *static_cast<const tagCFG_NETWORK_SETTINGS*>(p);
    std::ostringstream o;
    o << "szHostName = " << n.szHostName << "\nszDomain = " << n.szDomain << "\nszDefInterface = " << n.szDefInterface
      << "\nnInterfaceNum = " << n.nInterfaceNum << "\n";
    // The count comes from the parsed record, so the loop also stops at 32 entries whatever the
    // count says.
    for (int i = 0; i < n.nInterfaceNum && i < 32; ++i) {
        const tagCFG_NET_IFACE_SETTINGS& f = n.stuInterfaces[i];
        const std::string x = "[" + std::to_string(i) + "].";
        o << x << "szName = " << f.szName << "\n"
          << x << "szIP = " << f.szIP << "\n"
          << x << "szSubnetMask = " << f.szSubnetMask << "\n"
          << x << "szDefGateway = " << f.szDefGateway << "\n"
          << x << "bDhcpEnable = " << int(f.bDhcpEnable) << "\n"
          << x << "bDnsAutoGet = " << int(f.bDnsAutoGet) << "\n"
          << x << "szDnsServers = " << f.szDnsServers[0] << " " << f.szDnsServers[1] << "\n"
          << x << "nMTU = " << f.nMTU << "\n";
    }
    return o.str();
}

// The size and count fix the buffer, which is zeroed before prepare gets a pointer to its first
// record. Without a dump function only the packed text is judged.
struct Case {
    const char* name;
    std::size_t size;   // one record
    std::size_t count;  // records of room
    std::function<void(uint8_t*)> prepare;
    std::string (*dump)(const void*) = nullptr;
};

std::function<void(uint8_t*)> versionedRecords(const ParamCopy::Layout& layout, std::size_t count)
{
    // The layout is held by reference and must outlive the returned function, while the count is
    // copied. Records are layout.size bytes apart, so that value has to agree with the size given
    // in the case.
    return [&layout, count](uint8_t* p) {
        for (std::size_t i = 0; i < count; ++i) {
            ParamCopy::Prepare(layout, p + i * layout.size);
        }
    };
}

TEST(DeviceGolden, AnswersParseAndPackBack)
{
    // The texts are judged by a Python script, so without python3 the whole test is skipped rather
    // than failed.
    if (!talvo::test::missingPython().empty()) {
        GTEST_SKIP() << "python3 is missing";
    }
    // The two devices share these eight inputs, the first using 0 to 3 and the second 4 to 7. The
    // records hold plain pointers into the vector, so it must not be resized or destroyed before
    // the packet is written.
    std::vector<AV_CFG_RemoteDeviceVideoInput> inputs(8);
    const auto none = [](uint8_t*) {};
    const Case cases[] = {
        {"RemoteDevice", sizeof(AV_CFG_RemoteDevice), 2,
         [&](uint8_t* p) {
             versionedRecords(ParamCopy::kRemoteDevice, 2)(p);
             auto* d = reinterpret_cast<AV_CFG_RemoteDevice*>(p);
             d[0].pstVideoInputs = &inputs[0];
             d[0].nMaxVideoInputs = 4;
             d[1].pstVideoInputs = &inputs[4];
             d[1].nMaxVideoInputs = 4;
         }},
        {"RemoteChannel", sizeof(AV_CFG_RemoteChannel), 2, versionedRecords(ParamCopy::kRemoteChannel, 2)},
        {"Locales", sizeof(AV_CFG_Locales), 1, versionedRecords(ParamCopy::kLocales, 1)},
        {"Language", sizeof(AV_CFG_Language), 1, versionedRecords(ParamCopy::kLanguage, 1)},
        {"NTP", sizeof(tagCFG_NTP_INFO), 1, none, dumpNtp},
        {"AutoMaintain", sizeof(AV_CFG_AutoMaintain), 1, versionedRecords(ParamCopy::kAutoMaintain, 1)},
        {"AccessFilter", sizeof(AV_CFG_AccessFilter), 1, versionedRecords(ParamCopy::kAccessFilter, 1)},
        {"DeviceKeepAlive", sizeof(tagCFG_DEVICE_KEEPALIVE_INFO), 1, none},
        {"AlarmBell", sizeof(tagCFG_ALARMBELL_INFO), 1, none},
        {"PhoneEventNotify", sizeof(tagCFG_PHONE_EVENT_NOTIFY_INFO), 1, none},
        {"CommSubscribe", sizeof(tagCFG_COMM_SUBSCRIBE_INFO), 1, none},
        {"NetCollection", sizeof(tagCFG_NET_COLLECTION_INFO), 2, none},
        {"AlarmSlotBond", sizeof(tagCFG_ALARM_SLOT_BOND_INFO), 3, none},
        {"AirCondition", sizeof(tagCFG_AIRCONDITION_INFO), 1, none},
        {"OilMassInfo", sizeof(tagCFG_OIL_MASS_INFO), 1, none},
        {"Lighting", sizeof(tagCFG_LIGHTING_INFO), 1, none},
        {"EmergencyRecordForPull", sizeof(tagCFG_EMERGENCY_RECORD_FOR_PULL_INFO), 1, none},
        {"VSP_GAYS", sizeof(tagCFG_VSP_GAYS_INFO), 1, none},
        {"RTSP", sizeof(tagCFG_RTSP_INFO_OUT), 1,
         [](uint8_t* p) { reinterpret_cast<tagCFG_RTSP_INFO_OUT*>(p)->nStructSize = sizeof(tagCFG_RTSP_INFO_OUT); }},
        {"Network", sizeof(tagCFG_NETWORK_SETTINGS), 1, none, dumpNetwork},
        {"DVRIP", sizeof(tagCFG_DVRIP_SETTINGS), 1, none},
        {"Mobile", sizeof(tagCFG_MOBILE_SMS_SETTINGS), 1, none},
        {"STP", 1, 1, none},
        {"Email", sizeof(tagCFG_EMAIL_SETTINGS), 1, none},
    };
    talvo::test::TempDir dir("configsdk");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An ASSERT in this loop ends the whole test, so the cases after it are not run. A
        // differing dump or a bad verdict from the script only marks a failure and lets the loop
        // go on.
        const std::string answer = talvo::test::readFile(goldenFile(std::string(c.name) + ".answer.json"));
        ASSERT_FALSE(answer.empty());
        std::vector<uint8_t> records(c.size * c.count, 0);
        c.prepare(records.data());
        // "OilMassInfo" leaves the returned length as the caller set it.
        unsigned int ret = static_cast<unsigned>(records.size()) + 1;
        ASSERT_EQ(CLIENT_ParseData(c.name, answer.c_str(), records.data(), static_cast<unsigned>(records.size()), &ret),
                  1);
        // The length started one above the buffer size, a value no correct parse returns, so a
        // parse that leaves it alone is caught by the next check. OilMassInfo is the one exception
        // and gets the full size here.
        ret = std::strcmp(c.name, "OilMassInfo") == 0 ? static_cast<unsigned>(records.size()) : ret;
        // Each answer has to fill all the room of its case, for example three records for
        // AlarmSlotBond.
        ASSERT_EQ(ret, records.size());
        if (c.dump != nullptr) {
            EXPECT_EQ(c.dump(records.data()), talvo::test::readFile(goldenFile(std::string(c.name) + ".dump.txt")));
        }
        std::string text(1 << 20, '\0');
        ASSERT_EQ(CLIENT_PacketData(c.name, records.data(), ret, text.data(), static_cast<unsigned>(text.size())), 1);
        const std::string ours = dir.file(std::string(c.name) + ".ours.json");
        // Passing c_str() ends the file at the terminator. The string itself is 1 << 20 characters
        // long, and its zero bytes would otherwise be written too.
        ASSERT_TRUE(talvo::test::writeFile(ours, text.c_str()));
        // The script gets our text first and the device's table second. Its exit status is the
        // verdict, and its output becomes the failure message.
        const talvo::test::CommandResult r =
            talvo::test::runCommand(talvo::test::python3() + " " + goldenFile("judge.py") + " " + ours + " " +
                                        goldenFile(std::string(c.name) + ".table.json"),
                                    true);
        EXPECT_EQ(r.status, 0) << r.output;
    }
}

}  // namespace
