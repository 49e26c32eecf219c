// Round trips of the device-wide and network names: a record of seeded
// random values in their valid ranges is packed, put in an answer and parsed
// into a fresh record, which must equal the first byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "configsdk/ParamCopy.h"
#include "configsdk/qxconfigsdk.h"
#include "netsdk/include/qxconfigsdk_device.h"
#include "netsdk/include/qxconfigsdk_network.h"

namespace {

// Source of the random field values. The engine's sequence is fixed by the seed, so a failing seed
// can be rerun with the same data on the same standard library.
struct TripRand {
    std::mt19937 gen;
    explicit TripRand(uint32_t seed) : gen(seed) {}
    // Both bounds are included, so in(0, 37) can return 37.
    int32_t in(int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(gen); }
    // Gives 0 or 1. It also serves for fields that are drawn from just two values, such as nType
    // in the access filter.
    uint8_t flag() { return static_cast<uint8_t>(in(0, 1)); }
    // Fills a fixed array with a random text. The array size is deduced from the argument, so the
    // length limit follows the field without being passed in.
    template <std::size_t N>
    void text(char (&out)[N], bool nonEmpty = false)
    {
        // The bytes behind the text must be zero because whole records are compared, including
        // what follows the terminator.
        std::memset(out, 0, N);
        // The length is capped at 24 and at N - 1, which leaves room for the terminator: a 16-byte
        // field gets at most 15 characters, a 64-byte field at most 24.
        const int n = in(nonEmpty ? 1 : 0, static_cast<int>(std::min<std::size_t>(N - 1, 24)));
        for (int i = 0; i < n; ++i) {
            // The alphabet has 26 letters, 10 digits and 2 signs, so the valid indexes are 0 to
            // 37. None of these characters needs escaping in JSON.
            out[i] = "abcdefghijklmnopqrstuvwxyz0123456789.-"[in(0, 37)];
        }
    }
    // count distinct texts in ascending byte order (member names come back sorted).
    template <std::size_t N>
    void names(char (*out)[N], int count, std::size_t stride = N)
    {
        // The set does both jobs: it drops duplicates and hands the names back in ascending order.
        // Without that order the parsed records would come back in a different sequence from the
        // packed ones.
        std::set<std::string> s;
        // Runs until enough distinct names exist, so a repeated draw costs another round instead
        // of shortening the list. A count of 0 draws nothing and leaves the output untouched.
        while (static_cast<int>(s.size()) < count) {
            char t[N];
            text(t, true);
            s.insert(t);
        }
        int i = 0;
        for (const std::string& n : s) {
            // The stride is in bytes, which lets the names go either into a plain array or into
            // one member of consecutive structures. With stride S the third name is written at
            // offset 2 * S.
            char* dst = reinterpret_cast<char*>(out) + i++ * stride;
            // Only the N bytes of the name are cleared, so other members of a surrounding
            // structure keep their values.
            std::memset(dst, 0, N);
            std::memcpy(dst, n.data(), n.size());
        }
    }
};

// One configuration name with the shape of its buffer: size is the bytes of one record and count
// the number of records, so the buffer holds size * count bytes.
struct TripCase {
    const char* name;
    std::size_t size;
    std::size_t count;
    const ParamCopy::Layout* layout;  // versioned records: prepared before filling and parsing
    // Receives the start of the whole buffer, not one record, so a case with several records has
    // to loop over them itself.
    std::function<void(uint8_t*, TripRand&)> fill;
};

// Wraps a filler written for type T so that it accepts the raw buffer. It reaches the first record
// only, which is why cases with a count above 1 use their own lambda.
template <typename T, typename F>
std::function<void(uint8_t*, TripRand&)> recordFill(F f)
{
    return [f](uint8_t* p, TripRand& r) { f(*reinterpret_cast<T*>(p), r); };
}

// Builds the list of cases. A filler sets members one by one and does not clear the record,
// because Prepare may already have written to it. Entries past a count are left zero, since the
// text does not carry them and the parsed side starts out zero as well.
std::vector<TripCase> tripCases()
{
    std::vector<TripCase> c;
    c.push_back({"NTP", sizeof(tagCFG_NTP_INFO), 1, nullptr, recordFill<tagCFG_NTP_INFO>([](auto& n, TripRand& r) {
                     n.bEnable = r.flag();
                     r.text(n.szAddress);
                     n.nPort = r.in(0, 65535);
                     // The helper draws signed values, so this unsigned field is exercised up to
                     // INT32_MAX only.
                     n.nUpdatePeriod = static_cast<uint32_t>(r.in(0, INT32_MAX));
                     n.nTimeZone = static_cast<uint32_t>(r.in(0, 40));
                     r.text(n.szTimeZoneDesc);
                 })});
    c.push_back({"Locales", sizeof(AV_CFG_Locales), 1, &ParamCopy::kLocales,
                 recordFill<AV_CFG_Locales>([](auto& l, TripRand& r) {
                     r.text(l.szTimeFormat);
                     l.bDSTEnable = r.flag();
                     // The start and end of daylight saving share one set of ranges; the week may
                     // also be -1.
                     for (AV_CFG_DSTTime* t : {&l.stDSTStart, &l.stDSTEnd}) {
                         t->nYear = r.in(0, 2100);
                         t->nMonth = r.in(1, 12);
                         t->nWeek = r.in(-1, 4);
                         t->nDay = r.in(0, 6);
                         t->nHour = r.in(0, 23);
                         t->nMinute = r.in(0, 59);
                     }
                 })});
    c.push_back({"Language", sizeof(AV_CFG_Language), 1, &ParamCopy::kLanguage,
                 recordFill<AV_CFG_Language>([](auto& l, TripRand& r) { l.nLanguage = r.in(0, 37); })});
    c.push_back({"AutoMaintain", sizeof(AV_CFG_AutoMaintain), 1, &ParamCopy::kAutoMaintain,
                 recordFill<AV_CFG_AutoMaintain>([](auto& m, TripRand& r) {
                     // Nine consecutive 32-bit members are filled through one pointer starting at
                     // nAutoRebootDay. Adding or moving members there changes which ones get a
                     // value. The range 0 to 59 is shared by all nine.
                     int32_t* v = &m.nAutoRebootDay;
                     for (int i = 0; i < 9; ++i) {
                         v[i] = r.in(0, 59);
                     }
                     // Set after the loop so that the flag ends up as 0 or 1 whatever the loop
                     // wrote.
                     m.bAutoRebootEnable = r.flag();
                 })});
    c.push_back({"AccessFilter", sizeof(AV_CFG_AccessFilter), 1, &ParamCopy::kAccessFilter,
                 recordFill<AV_CFG_AccessFilter>([](auto& f, TripRand& r) {
                     f.bEnable = r.flag();
                     f.nType = r.flag();
                     f.nTrustListNum = r.in(0, 20);
                     f.nBannedListNum = r.in(0, 20);
                     for (int i = 0; i < f.nTrustListNum; ++i) {
                         r.text(f.szTrustList[i]);
                     }
                     for (int i = 0; i < f.nBannedListNum; ++i) {
                         r.text(f.szBannedList[i]);
                     }
                     // Both lists share one array of enable flags, which belongs to the list that
                     // nType selects. With nType 1, 5 trusted and 12 banned entries, 5 flags are
                     // drawn; with nType 0 it would be 12. The flags beyond that stay zero.
                     const int enables = f.nType == 1 ? f.nTrustListNum : f.nBannedListNum;
                     for (int i = 0; i < enables; ++i) {
                         f.bListEnable[i] = r.flag();
                     }
                 })});
    c.push_back({"DeviceKeepAlive", sizeof(tagCFG_DEVICE_KEEPALIVE_INFO), 1, nullptr,
                 recordFill<tagCFG_DEVICE_KEEPALIVE_INFO>([](auto& k, TripRand& r) {
                     k.bEnable = r.flag();
                     k.nInterval = r.in(10, 3600);
                     k.nFailTimes = r.in(0, 10);
                     k.nWaitBootTime = r.in(0, 600);
                 })});
    c.push_back(
        {"AlarmBell", sizeof(tagCFG_ALARMBELL_INFO), 1, nullptr,
         recordFill<tagCFG_ALARMBELL_INFO>([](auto& b, TripRand& r) { b.nDelay = r.in(INT32_MIN, INT32_MAX); })});
    c.push_back({"PhoneEventNotify", sizeof(tagCFG_PHONE_EVENT_NOTIFY_INFO), 1, nullptr,
                 recordFill<tagCFG_PHONE_EVENT_NOTIFY_INFO>([](auto& n, TripRand& r) {
                     n.bEnable = r.flag();
                     n.nContactNum = r.in(0, 100);
                     // A contact may be an empty text, so the list must keep empty entries in
                     // their place for the count to come back unchanged.
                     for (int i = 0; i < n.nContactNum; ++i) {
                         r.text(n.szContacts[i]);
                     }
                 })});
    c.push_back({"CommSubscribe", sizeof(tagCFG_COMM_SUBSCRIBE_INFO), 1, nullptr,
                 recordFill<tagCFG_COMM_SUBSCRIBE_INFO>([](auto& s, TripRand& r) {
                     // At least one cycle is drawn, so an empty list is not part of this case.
                     s.nReadCycleNum = r.in(1, 16);
                     for (int i = 0; i < s.nReadCycleNum; ++i) {
                         s.nReadCycle[i] = r.in(0, 1000);
                     }
                 })});
    // Three records lie one after another in the buffer. The loop bound must agree with the count
    // given in the case, or the buffer would be partly filled or overrun.
    c.push_back({"NetCollection", sizeof(tagCFG_NET_COLLECTION_INFO), 3, nullptr, [](uint8_t* p, TripRand& r) {
                     for (int i = 0; i < 3; ++i) {
                         auto& n = reinterpret_cast<tagCFG_NET_COLLECTION_INFO*>(p)[i];
                         r.text(n.szIP);
                         n.nPort = r.in(0, 65535);
                     }
                 }});
    // Two records, again filled by the lambda's own loop, which has to match the count beside the
    // size.
    c.push_back({"AlarmSlotBond", sizeof(tagCFG_ALARM_SLOT_BOND_INFO), 2, nullptr, [](uint8_t* p, TripRand& r) {
                     for (int i = 0; i < 2; ++i) {
                         auto& b = reinterpret_cast<tagCFG_ALARM_SLOT_BOND_INFO*>(p)[i];
                         b.nType = r.in(0, 2);
                         b.nChannel = r.in(0, 64);
                     }
                 }});
    c.push_back({"AirCondition", sizeof(tagCFG_AIRCONDITION_INFO), 1, nullptr,
                 recordFill<tagCFG_AIRCONDITION_INFO>([](auto& a, TripRand& r) {
                     // There is at least one air conditioner, but each may have no address at all,
                     // so empty inner lists are covered.
                     a.nAirConditionNum = r.in(1, 16);
                     for (int i = 0; i < a.nAirConditionNum; ++i) {
                         tagCFG_AIRCONDITION_DETAIL& d = a.stAirConditions[i];
                         r.text(d.szDeviceID);
                         r.text(d.szName);
                         r.text(d.szBrand);
                         d.nAddressNum = r.in(0, 16);
                         for (int k = 0; k < d.nAddressNum; ++k) {
                             d.nAddress[k] = r.in(0, 255);
                         }
                         d.emState = r.flag();
                         // The range can be negative, which checks that the sign survives the
                         // text.
                         d.nRange = r.in(-50, 50);
                         d.emMode = r.in(0, 5);
                         d.emWindMode = r.in(0, 5);
                     }
                 })});
    c.push_back({"OilMassInfo", sizeof(tagCFG_OIL_MASS_INFO), 1, nullptr,
                 recordFill<tagCFG_OIL_MASS_INFO>([](auto& o, TripRand& r) {
                     o.nTankVolume = r.in(0, 1000);
                     o.nNotifyInterval = r.in(0, 1000);
                     o.nLowOil = r.in(0, 1000);
                     o.nAlarmInterval = r.in(0, 1000);
                 })});
    // Three levels are filled: two records, up to 16 details in each, and up to 16 near and 16 far
    // lights in each detail. The near and far counts are independent, so one list can be empty
    // while the other is full.
    c.push_back({"Lighting", sizeof(tagCFG_LIGHTING_INFO), 2, nullptr, [](uint8_t* p, TripRand& r) {
                     for (int b = 0; b < 2; ++b) {
                         auto& l = reinterpret_cast<tagCFG_LIGHTING_INFO*>(p)[b];
                         l.nLightingDetailNum = r.in(1, 16);
                         for (int a = 0; a < l.nLightingDetailNum; ++a) {
                             tagCFG_LIGHTING_DETAIL& d = l.stLightingDetail[a];
                             d.nCorrection = r.in(0, 100);
                             d.nSensitive = r.in(0, 10);
                             d.emMode = r.in(0, 2);
                             d.nNearLightNum = r.in(0, 16);
                             d.nFarLightNum = r.in(0, 16);
                             for (int j = 0; j < d.nNearLightNum; ++j) {
                                 d.stNearLights[j].bEnable = r.flag();
                                 d.stNearLights[j].nLight = r.in(0, 100);
                                 d.stNearLights[j].nAngle = r.in(0, 90);
                             }
                             for (int j = 0; j < d.nFarLightNum; ++j) {
                                 d.stFarLights[j].bEnable = r.flag();
                                 d.stFarLights[j].nLight = r.in(0, 100);
                                 d.stFarLights[j].nAngle = r.in(0, 90);
                             }
                         }
                     }
                 }});
    c.push_back({"EmergencyRecordForPull", sizeof(tagCFG_EMERGENCY_RECORD_FOR_PULL_INFO), 1, nullptr,
                 recordFill<tagCFG_EMERGENCY_RECORD_FOR_PULL_INFO>([](auto& e, TripRand& r) {
                     e.nItemNum = r.in(1, 8);
                     // Names are drawn into a local array first because they must be distinct and
                     // sorted across all items. Eight rows match the largest item count.
                     char names[8][128];
                     r.names(names, e.nItemNum);
                     for (int i = 0; i < e.nItemNum; ++i) {
                         // Copies the full 128 bytes, so the zeros behind the name go along with
                         // it. Rows past the item count hold no drawn name and are not read.
                         std::memcpy(e.stItems[i].szName, names[i], 128);
                         e.stItems[i].bEnable = r.flag();
                         e.stItems[i].nMaxTime = r.in(0, 3600);
                     }
                 })});
    c.push_back({"VSP_GAYS", sizeof(tagCFG_VSP_GAYS_INFO), 1, nullptr,
                 recordFill<tagCFG_VSP_GAYS_INFO>([](auto& v, TripRand& r) {
                     v.bEnable = r.flag();
                     r.text(v.szSipSvrId);
                     r.text(v.szDomain);
                     r.text(v.szSipSvrIp);
                     r.text(v.szDeviceId);
                     r.text(v.szPassword);
                     // The helper returns 32-bit values; the drawn range fits in 16 bits, so the
                     // cast loses nothing.
                     v.nLocalSipPort = static_cast<uint16_t>(r.in(0, 65535));
                     v.nSipSvrPort = static_cast<uint16_t>(r.in(0, 65535));
                     v.nSipRegExpires = r.in(0, 100000);
                     v.nKeepAliveCircle = r.in(0, 1000);
                     v.nMaxTimeoutTimes = r.in(0, 10);
                     r.text(v.szCivilCode);
                     r.text(v.szIntervideoID);
                     v.nChannelSum = static_cast<uint16_t>(r.in(0, 256));
                     v.nAlarmInSum = static_cast<uint16_t>(r.in(0, 32));
                     // Only as many channels as nChannelSum says are filled, and the alarm loop
                     // follows nAlarmInSum in the same way. The remaining slots stay zero on both
                     // sides.
                     for (int i = 0; i < v.nChannelSum; ++i) {
                         r.text(v.stChannelInfo[i].szId);
                         v.stChannelInfo[i].nAlarmLevel = r.in(0, 5);
                     }
                     for (int i = 0; i < v.nAlarmInSum; ++i) {
                         r.text(v.stAlarmInfo[i].szId);
                         v.stAlarmInfo[i].nAlarmLevel = r.in(0, 5);
                     }
                 })});
    c.push_back(
        {"RTSP", sizeof(tagCFG_RTSP_INFO_IN), 1, nullptr, recordFill<tagCFG_RTSP_INFO_IN>([](auto& t, TripRand& r) {
             // This case has no layout, so Prepare is not run and the filler writes the size word
             // itself. The receiving record gets its own size word in the test body.
             t.nStructSize = sizeof t;
             t.bEnable = r.flag();
             t.nPort = r.in(0, 65535);
             t.nRtpStartPort = r.in(0, 65535);
             t.nRtpEndPort = r.in(0, 65535);
             t.bHttpEnable = r.flag();
             t.nHttpPort = r.in(0, 65535);
         })});
    c.push_back({"Network", sizeof(tagCFG_NETWORK_SETTINGS), 1, nullptr,
                 recordFill<tagCFG_NETWORK_SETTINGS>([](auto& n, TripRand& r) {
                     r.text(n.szHostName);
                     r.text(n.szDomain);
                     r.text(n.szDefInterface);
                     n.nInterfaceNum = r.in(0, 32);
                     // The names go straight into the szName member of consecutive interfaces,
                     // with the structure size as stride. They are sorted because interfaces are
                     // identified by name and come back in that order.
                     r.names(&n.stuInterfaces[0].szName, n.nInterfaceNum, sizeof(tagCFG_NET_IFACE_SETTINGS));
                     for (int i = 0; i < n.nInterfaceNum; ++i) {
                         tagCFG_NET_IFACE_SETTINGS& f = n.stuInterfaces[i];
                         // Names that are also table members are not interfaces.
                         if (std::strcmp(f.szName, "Hostname") == 0 || std::strcmp(f.szName, "Domain") == 0) {
                             f.szName[0] = 'x';
                         }
                         r.text(f.szIP, true);
                         r.text(f.szSubnetMask);
                         r.text(f.szDefGateway);
                         f.bDhcpEnable = r.flag();
                         f.bDnsAutoGet = r.flag();
                         r.text(f.szDnsServers[0]);
                         // The second server is drawn only behind a non-empty first one, so the
                         // pair cannot have a gap at the front.
                         if (f.szDnsServers[0][0] != '\0') {
                             r.text(f.szDnsServers[1]);
                         }
                         f.nMTU = r.in(576, 9000);
                     }
                 })});
    c.push_back({"DVRIP", sizeof(tagCFG_DVRIP_SETTINGS), 1, nullptr,
                 recordFill<tagCFG_DVRIP_SETTINGS>([](auto& d, TripRand& r) {
                     d.nTcpPort = r.in(0, 65535);
                     d.nSSLPort = r.in(0, 65535);
                     d.nUDPPort = r.in(0, 65535);
                     d.nMaxConnections = r.in(0, 128);
                     d.bMCASTEnable = r.flag();
                     d.nMCASTPort = r.in(0, 65535);
                     r.text(d.szMCASTAddress);
                     // Up to ten registrations with up to ten servers each. Both counts may be 0,
                     // which covers empty lists at either level.
                     d.nRegistersNum = r.in(0, 10);
                     for (int i = 0; i < d.nRegistersNum; ++i) {
                         tagCFG_REGISTER_SERVER_INFO& s = d.stuRegisters[i];
                         s.bEnable = r.flag();
                         r.text(s.szDeviceID);
                         s.nServersNum = r.in(0, 10);
                         for (int k = 0; k < s.nServersNum; ++k) {
                             s.stuServers[k].nPort = r.in(0, 65535);
                             r.text(s.stuServers[k].szAddress);
                         }
                     }
                     d.emStreamPolicy = r.in(0, 4);
                 })});
    c.push_back({"Mobile", sizeof(tagCFG_MOBILE_SMS_SETTINGS), 1, nullptr,
                 recordFill<tagCFG_MOBILE_SMS_SETTINGS>([](auto& m, TripRand& r) {
                     m.bEnable = r.flag();
                     m.nMsgType = r.in(0, 2);
                     r.text(m.szTitle);
                     m.nReceiverNum = r.in(0, 100);
                     for (int i = 0; i < m.nReceiverNum; ++i) {
                         r.text(m.szReceivers[i]);
                     }
                 })});
    // The record is a single byte rather than a structure, so the flag is written straight into
    // the buffer.
    c.push_back({"STP", 1, 1, nullptr, [](uint8_t* p, TripRand& r) { *p = r.flag(); }});
    c.push_back({"Email", sizeof(tagCFG_EMAIL_SETTINGS), 1, nullptr,
                 recordFill<tagCFG_EMAIL_SETTINGS>([](auto& e, TripRand& r) {
                     e.bEnable = r.flag();
                     e.bSslEnable = r.flag();
                     e.bTlsEnable = r.flag();
                     r.text(e.szAddress);
                     e.nPort = r.in(0, 65535);
                     r.text(e.szUsername);
                     r.text(e.szPassword);
                     e.bAnonymous = r.flag();
                     r.text(e.szSendAddress);
                     // Receivers may be empty texts; the count alone decides how many entries are
                     // part of the list.
                     e.nRetReciversNum = r.in(0, 100);
                     for (int i = 0; i < e.nRetReciversNum; ++i) {
                         r.text(e.szReceivers[i]);
                     }
                     r.text(e.szTitle);
                     e.bOnlyAttachment = r.flag();
                     e.bAttachEnable = r.flag();
                     e.nSendInterv = r.in(0, 3600);
                     e.abHealthReport = r.flag();
                     // The two health report members are drawn only when abHealthReport marks them
                     // as present. Otherwise they stay zero, the value they also have in the fresh
                     // record.
                     if (e.abHealthReport != 0) {
                         e.bHealthReportEnable = r.flag();
                         e.nHealthReportInterval = r.in(0, 10000);
                     }
                 })});
    c.push_back(
        {"RemoteChannel", sizeof(AV_CFG_RemoteChannel), 3, &ParamCopy::kRemoteChannel, [](uint8_t* p, TripRand& r) {
             for (int i = 0; i < 3; ++i) {
                 auto& ch = reinterpret_cast<AV_CFG_RemoteChannel*>(p)[i];
                 ch.bEnable = r.flag();
                 // The device identifier is forced to be non-empty, because a blank channel is
                 // packed as null and would not carry its values back.
                 r.text(ch.szDeviceID, true);
                 ch.nChannel = r.in(0, 64);
             }
         }});
    return c;
}

// For each case and seed: fill one buffer, pack it to text, wrap the text as an answer, parse that
// into a second buffer and compare the two byte for byte.
TEST(DeviceRoundTrip, SeededRecordsComeBackWhole)
{
    for (const TripCase& c : tripCases()) {
        SCOPED_TRACE(c.name);
        for (uint32_t seed = 1; seed <= 12; ++seed) {
            SCOPED_TRACE(seed);
            // A new generator for each case and seed means that adding or reordering cases does
            // not change the data of the others.
            TripRand r(seed);
            std::vector<uint8_t> a(c.size * c.count, 0);
            std::vector<uint8_t> b(a.size(), 0);
            // The layout test is part of the loop condition, so cases without a layout skip the
            // preparation entirely.
            for (std::size_t i = 0; c.layout != nullptr && i < c.count; ++i) {
                ParamCopy::Prepare(*c.layout, a.data() + i * c.size);
                // The target needs the same preparation as the source: parsing relies on it, and
                // the final comparison includes whatever Prepare writes.
                ParamCopy::Prepare(*c.layout, b.data() + i * c.size);
            }
            // RTSP is packed from the IN structure and parsed into the OUT structure. Both buffers
            // have the size of the IN type and are compared whole, size word included, so the two
            // declarations must agree in size and layout.
            if (std::strcmp(c.name, "RTSP") == 0) {
                reinterpret_cast<tagCFG_RTSP_INFO_OUT*>(b.data())->nStructSize = sizeof(tagCFG_RTSP_INFO_OUT);
            }
            // Has to run after the preparation, so that the drawn values are the last ones
            // written.
            c.fill(a.data(), r);
            // 2 MiB of room for the text, shared by all cases, including those with hundreds of
            // entries.
            std::string text(1 << 21, '\0');
            ASSERT_EQ(CLIENT_PacketData(c.name, a.data(), static_cast<unsigned>(a.size()), text.data(),
                                        static_cast<unsigned>(text.size())),
                      1);
            // Going through c_str() cuts the text at its terminator. Appending the string itself
            // would put the unused zeros of the 2 MiB buffer into the answer.
            const std::string answer = R"({"result":true,"params":{"table":)" + std::string(text.c_str()) + "}}";
            // Preset to the full size, so the check after parsing fails only if the call reports a
            // different number of bytes.
            unsigned int ret = static_cast<unsigned>(b.size());
            ASSERT_EQ(CLIENT_ParseData(c.name, answer.c_str(), b.data(), static_cast<unsigned>(b.size()), &ret), 1)
                << text.c_str();
            EXPECT_EQ(ret, b.size());
            // Padding and unused entries take part in this comparison, which is why both buffers
            // start as zeros and the fillers clear their text fields.
            ASSERT_TRUE(a == b) << "text: " << text.substr(0, 400);
        }
    }
}

// The remote devices with their video-input arrays, compared member by member
// (the arrays are the caller's own).
TEST(DeviceRoundTrip, RemoteDevicesWithVideoInputs)
{
    // These records hold a pointer to a caller array, so they cannot go through the generic byte
    // comparison and get their own loop.
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        TripRand r(seed);
        constexpr int kDevices = 3;
        std::vector<AV_CFG_RemoteDevice> a(kDevices);
        std::vector<AV_CFG_RemoteDevice> b(kDevices);
        // Each device owns four consecutive slots: device 0 has slots 0 to 3, device 2 has slots 8
        // to 11. The two sides have separate arrays, so parsed inputs cannot be mistaken for the
        // packed ones.
        std::vector<AV_CFG_RemoteDeviceVideoInput> inA(kDevices * 4);
        std::vector<AV_CFG_RemoteDeviceVideoInput> inB(kDevices * 4);
        std::memset(inA.data(), 0, inA.size() * sizeof inA[0]);
        std::memset(inB.data(), 0, inB.size() * sizeof inB[0]);
        char ids[kDevices][64];
        // Devices are keyed by identifier and come back in name order, so sorted identifiers keep
        // record i on both sides the same device.
        r.names(ids, kDevices);
        for (int i = 0; i < kDevices; ++i) {
            for (auto* v : {&a, &b}) {
                // Clearing must come before Prepare, or it would wipe out what Prepare sets.
                std::memset(&(*v)[i], 0, sizeof(AV_CFG_RemoteDevice));
                ParamCopy::Prepare(ParamCopy::kRemoteDevice, &(*v)[i]);
                (*v)[i].nMaxVideoInputs = 4;
            }
            a[i].pstVideoInputs = &inA[i * 4];
            b[i].pstVideoInputs = &inB[i * 4];
            AV_CFG_RemoteDevice& d = a[i];
            std::memcpy(d.szID, ids[i], sizeof d.szID);
            d.bEnable = r.flag();
            r.text(d.szAddress);
            d.nPort = r.in(0, 65535);
            r.text(d.szUserName);
            r.text(d.szName);
            r.text(d.szVendor);
            d.nDefinition = r.flag();
            d.nVideoInputChannels = r.in(0, 64);
            d.bGB28181 = r.flag();
            // The port and device number are written only when the flag is set. Values drawn
            // without it would be lost in the text and break the comparison.
            if (d.bGB28181 != 0) {
                d.nGB28181Port = r.in(0, 65535);
                r.text(d.szGB28181DeviceNo);
            }
            // The count may reach 4, the capacity given to both sides, so a full array is covered
            // as well as an empty one.
            d.nRetVideoInputs = r.in(0, 4);
            for (int j = 0; j < d.nRetVideoInputs; ++j) {
                AV_CFG_RemoteDeviceVideoInput& v = d.pstVideoInputs[j];
                v.bEnable = r.flag();
                r.text(v.szName);
                r.text(v.szMainStreamUrl);
                // -1, the value for a service word outside the table, has to survive the trip like
                // the regular values.
                v.nServiceType = r.in(-1, 2);
            }
        }
        std::string text(1 << 20, '\0');
        ASSERT_EQ(CLIENT_PacketData("RemoteDevice", a.data(), kDevices * sizeof a[0], text.data(),
                                    static_cast<unsigned>(text.size())),
                  1);
        const std::string answer = R"({"result":true,"params":{"table":)" + std::string(text.c_str()) + "}}";
        ASSERT_EQ(CLIENT_ParseData("RemoteDevice", answer.c_str(), b.data(), kDevices * sizeof b[0], nullptr), 1);
        for (int i = 0; i < kDevices; ++i) {
            // The pointers differ by design and would fail the comparison. They are made equal
            // only after parsing, when the inputs are already in the second array.
            b[i].pstVideoInputs = a[i].pstVideoInputs;  // each side keeps its own array
            EXPECT_EQ(std::memcmp(&a[i], &b[i], sizeof a[i]), 0) << i;
        }
        // Compares all twelve slots, so it also shows that slots past a device's count were left
        // zero.
        EXPECT_EQ(std::memcmp(inA.data(), inB.data(), inA.size() * sizeof inA[0]), 0);
    }
}

}  // namespace

namespace {

// Packs a record and returns the text up to its terminator. It uses EXPECT because ASSERT cannot
// be used in a function that returns a value, so after a failed call the test goes on with
// whatever the buffer holds.
std::string packText(const char* name, const void* in, std::size_t size)
{
    std::string text(1 << 21, '\0');
    EXPECT_EQ(CLIENT_PacketData(name, in, static_cast<unsigned>(size), text.data(), static_cast<unsigned>(text.size())),
              1);
    return text.c_str();
}

// Puts a table text where the parser looks for it, under params.table of a successful answer.
std::string envelope(const std::string& table)
{
    return R"({"result":true,"params":{"table":)" + table + "}}";
}

// Records with a linkage: the members before it come back byte for byte, and
// the text of what was read is the text that was written.
TEST(DeviceRoundTrip, EventsWithTheirLinkage)
{
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        TripRand r(seed);
        std::vector<AV_CFG_RemoteEvent> a(2);
        std::vector<AV_CFG_RemoteEvent> b(2);
        std::memset(a.data(), 0, 2 * sizeof a[0]);
        std::memset(b.data(), 0, 2 * sizeof b[0]);
        for (int i = 0; i < 2; ++i) {
            ParamCopy::Prepare(ParamCopy::kRemoteEvent, &a[i]);
            ParamCopy::Prepare(ParamCopy::kRemoteEvent, &b[i]);
            a[i].bEnable = r.flag();
            r.text(a[i].szDeviceID);
            r.text(a[i].szCode);
            a[i].nIndex = r.in(0, 16);
            a[i].bSensorType = r.flag();
            // The sensor type is drawn only when its flag marks it as present; otherwise it stays
            // 0 so that both sides agree.
            a[i].nSensorType = a[i].bSensorType != 0 ? r.flag() : 0;
            a[i].stEventHandler.bRecordEnable = r.flag();
            a[i].stEventHandler.bBeepEnable = r.flag();
        }
        const std::string text = packText("RemoteEvent", a.data(), 2 * sizeof a[0]);
        ASSERT_EQ(CLIENT_ParseData("RemoteEvent", envelope(text).c_str(), b.data(), 2 * sizeof b[0], nullptr), 1);
        for (int i = 0; i < 2; ++i) {
            // The comparison stops where the linkage begins. The linkage itself is checked by
            // packing the parsed records again and comparing the texts.
            EXPECT_EQ(std::memcmp(&a[i], &b[i], offsetof(AV_CFG_RemoteEvent, stEventHandler)), 0) << i;
        }
        EXPECT_EQ(packText("RemoteEvent", b.data(), 2 * sizeof b[0]), text);

        const std::size_t one = sizeof(tagCFG_AUDIO_DETECT_INFO);
        std::vector<uint8_t> da(2 * one, 0);
        std::vector<uint8_t> db(2 * one, 0);
        for (int i = 0; i < 2; ++i) {
            auto& d = reinterpret_cast<tagCFG_AUDIO_DETECT_INFO*>(da.data())[i];
            d.bEnable = r.flag();
            d.nMinVolume = r.in(0, 50);
            // The ranges meet at 50, so the minimum volume cannot exceed the maximum.
            d.nMaxVolume = r.in(50, 100);
            d.bAnomalyDetect = r.flag();
            d.nAnomalySensitive = r.in(0, 100);
            d.bMutationDetect = r.flag();
            d.nMutationThreshold = r.in(0, 100);
            d.stEventHandler.bRecordEnable = r.flag();
        }
        const std::string audio = packText("AudioDetect", da.data(), da.size());
        ASSERT_EQ(CLIENT_ParseData("AudioDetect", envelope(audio).c_str(), db.data(), static_cast<unsigned>(db.size()),
                                   nullptr),
                  1);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(std::memcmp(da.data() + i * one, db.data() + i * one,
                                  offsetof(tagCFG_AUDIO_DETECT_INFO, stEventHandler)),
                      0);
        }
        // Equal text after a second packing covers the linkage that the byte comparison leaves
        // out, as far as the text carries it.
        EXPECT_EQ(packText("AudioDetect", db.data(), db.size()), audio);
    }
}

TEST(DeviceRoundTrip, ClientDataInTheCallersBuffer)
{
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        TripRand r(seed);
        char textA[64] = {};
        char textB[64] = {};
        tagCFG_CLIENT_CUSTOM_INFO a{};
        tagCFG_CLIENT_CUSTOM_INFO b{};
        r.text(a.szDescription);
        r.text(textA);
        a.pszData = textA;
        // The length is the full 64 bytes of the buffer, not the length of the text, which is at
        // most 24. Both sides give the same value, so it does not disturb the comparison of the
        // structures.
        a.nDataLen = sizeof textA;
        b.pszData = textB;
        b.nDataLen = sizeof textB;
        a.bBinary = r.flag();
        // Binary values are drawn only with the flag set; without it the count and the array stay
        // zero.
        if (a.bBinary != 0) {
            a.nBinaryNum = r.in(0, 128);
            for (int i = 0; i < a.nBinaryNum; ++i) {
                // Casting the full signed range reaches every unsigned value: -1, for example,
                // becomes 4294967295.
                a.nBinary[i] = static_cast<uint32_t>(r.in(INT32_MIN, INT32_MAX));
            }
        }
        const std::string text = packText("ClientCustomData", &a, sizeof a);
        ASSERT_EQ(CLIENT_ParseData("ClientCustomData", envelope(text).c_str(), &b, sizeof b, nullptr), 1);
        EXPECT_EQ(std::memcmp(textA, textB, sizeof textA), 0);
        // Done after parsing and after the buffers were compared, so that the structure comparison
        // is not upset by two different addresses.
        b.pszData = a.pszData;
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    }
}

}  // namespace
