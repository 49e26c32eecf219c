// The entry contract over every alarm name of the linkage families, as one
// table: refused arguments leave the caller's buffer and returned length
// alone; text that is not JSON, a refused answer and a null table give each
// name's stated outcome; nothing is written past the length given; the
// returned length never exceeds it; the name matches in any case; a packet
// needs room for its terminator; python3 reads every packet text.
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "configsdk/qxconfigsdk.h"
#include "netsdk/include/qxconfigsdk_alarm.h"
#include "netsdk/include/qxconfigsdk_versioned.h"
#include "tools/testsupport/TestSupport.h"

namespace alarm_contract_matrix_test {

constexpr uint8_t kGuard = 0xA5;
constexpr std::size_t kGuardBytes = 64;

struct NameCase {
    const char* name;
    uint32_t size;
    bool versioned;     // the caller's size word leads the record
    const char* table;  // the table of a good answer ("caps" for the capability answer)
    bool checksResult;  // a refused answer gives 0
    int nullTable;      // the result for an answer without a table
    int nullTableLen;   // its returned length: -1 untouched, -2 one record, else the value
    bool packet = true;
};

const NameCase kNames[] = {
    {"Alarm", sizeof(tagCFG_ALARMIN_INFO), false, "{}", false, 0, -1},
    {"NetAlarm", sizeof(tagCFG_NETALARM_INPUT_INFO), false, "{}", false, 0, -1},
    {"MotionDetect", sizeof(tagCFG_MOTION_INFO), false, "{}", true, 0, -1},
    {"LossDetect", sizeof(tagCFG_VIDEO_LOSS_INFO), false, "{}", false, 0, -1},
    {"BlindDetect", sizeof(tagCFG_SHELTER_INFO), false, "{}", false, 0, -1},
    {"IPConflict", sizeof(tagCFG_LINKED_ALARM_INFO), false, "{}", false, 0, -1},
    {"NetAbort", sizeof(tagCFG_LINKED_ALARM_INFO), false, "{}", false, 0, -1},
    {"StorageNotExist", sizeof(tagCFG_LINKED_ALARM_INFO), false, "{}", false, 0, -1},
    {"StorageFailure", sizeof(tagCFG_LINKED_ALARM_INFO), false, "{}", false, 0, -1},
    {"StorageLowSpace", sizeof(tagCFG_STORAGE_LOW_SPACE_INFO), false, "{}", false, 0, -1},
    {"FetchMoneyOverTime", sizeof(tagCFG_FETCH_MONEY_OVERTIME_INFO), false, R"({"FetchMoneyOverTime":{"TimeLimit":5}})",
     true, 1, -2},
    {"TemperatureAlarm", sizeof(tagAV_CFG_TemperatureAlarm), true, "[{}]", true, 1, 0},
    {"FanSpeedAlarm", sizeof(tagAV_CFG_FanSpeedAlarm), true, "[{}]", true, 1, 0},
    {"alarm.getAlarmCaps", sizeof(tagCFG_CAP_ALARM_INFO), false, "{}", true, 1, -2, false},
    {"FlashLight", sizeof(tagCFG_FLASH_LIGHT), false, "{}", false, 1, 0},
    {"CQDTSet", sizeof(tagCFG_GOODS_WEIGHT_INFO), false, "{}", true, 1, 0},
    {"BurnFull", sizeof(tagCFG_BURN_FULL_INFO), false, R"([{"BurnDisk":"d"}])", true, 0, 0},
    {"DiskFluxAlarm", sizeof(tagCFG_FLUX_ALARM_INFO), false, "{}", true, 1, 0},
    {"NetFluxAlarm", sizeof(tagCFG_FLUX_ALARM_INFO), false, "{}", true, 1, 0},
    {"PowerFault", sizeof(tagCFG_POWERFAULT_INFO), false, "[{}]", true, 1, 0},
    {"ChassisIntrusion", sizeof(tagCFG_LINKED_ALARM_INFO), false, "{}", true, 0, 0},
    {"Emergency", sizeof(tagCFG_LINKED_ALARM_INFO), false, "{}", true, 0, 0},
    {"BatteryLowPowerAlarm", sizeof(tagCFG_LINKED_ALARM_INFO), false, "{}", true, 0, 0},
    {"MacConflict", sizeof(tagCFG_LINKED_ALARM_INFO), false, "{}", false, 0, -1},
    {"PSTNBreakLine", sizeof(tagCFG_LINKED_ALARM_INFO), false, "{}", false, 0, -1},
    {"ParkingCard", sizeof(tagCFG_LINKED_ALARM_INFO), false, "{}", false, 0, -1},
    {"RCEmergencyCall", sizeof(tagCFG_RCEMERGENCYCALL_INFO), false, "{}", false, 0, -1},
    {"SCADADev", sizeof(tagCFG_SCADA_DEV_INFO), false, "{}", true, 0, -1},
};

// The packets that leave the caller's text buffer as it was around their
// text (and on failure); every other packet clears all of it first.
bool keepsOutput(const char* name)
{
    for (const char* kept : {"MotionDetect", "TemperatureAlarm", "FanSpeedAlarm", "BurnFull"}) {
        if (std::strcmp(name, kept) == 0) {
            return true;
        }
    }
    return false;
}

std::string answerOf(const NameCase& c, bool result, bool withTable)
{
    const char* member = std::string(c.name) == "alarm.getAlarmCaps" ? "caps" : "table";
    std::string params = withTable ? std::string(R"({")") + member + "\":" + c.table + "}" : "{}";
    return std::string(R"({"result":)") + (result ? "true" : "false") + R"(,"params":)" + params + "}";
}

// The record room of one entry, the guard bytes after it.
struct Buffer {
    std::vector<uint8_t> bytes;
    uint32_t length;

    Buffer(const NameCase& c, uint32_t room) : bytes(room + kGuardBytes, 0), length(room)
    {
        std::fill(bytes.begin() + room, bytes.end(), kGuard);
        if (c.versioned) {
            std::memcpy(bytes.data(), &c.size, sizeof c.size);
        }
    }
    bool guardsIntact() const
    {
        return std::all_of(bytes.begin() + length, bytes.end(), [](uint8_t b) { return b == kGuard; });
    }
};

std::string otherCase(const char* name)
{
    std::string s(name);
    for (char& ch : s) {
        ch = static_cast<char>(std::isupper(static_cast<unsigned char>(ch)) ? std::tolower(ch) : std::toupper(ch));
    }
    return s;
}

TEST(AlarmContractMatrix, ParseEntriesOfEveryName)
{
    for (const NameCase& c : kNames) {
        SCOPED_TRACE(c.name);
        const std::string good = answerOf(c, true, true);

        // refused arguments: 0, nothing touched
        {
            Buffer b(c, c.size);
            const std::vector<uint8_t> before = b.bytes;
            unsigned int ret = 777;
            EXPECT_EQ(CLIENT_ParseData(c.name, nullptr, b.bytes.data(), c.size, &ret), 0);
            EXPECT_EQ(CLIENT_ParseData(c.name, good.c_str(), nullptr, c.size, &ret), 0);
            EXPECT_EQ(CLIENT_ParseData(c.name, good.c_str(), b.bytes.data(), c.size - 1, &ret), 0);
            EXPECT_EQ(CLIENT_ParseData(c.name, good.c_str(), b.bytes.data(), 0, &ret), 0);
            EXPECT_EQ(b.bytes, before);
            EXPECT_EQ(ret, 777u);
        }
        // a good answer: 1 and one record, in this name's and in the other case
        std::vector<uint8_t> record;
        for (const std::string& name : {std::string(c.name), otherCase(c.name)}) {
            Buffer b(c, c.size);
            unsigned int ret = 777;
            EXPECT_EQ(CLIENT_ParseData(name.c_str(), good.c_str(), b.bytes.data(), c.size, &ret), 1) << name;
            EXPECT_EQ(ret, c.size) << name;
            EXPECT_TRUE(b.guardsIntact()) << name;
            b.bytes.resize(c.size);
            if (record.empty()) {
                record = b.bytes;
            } else {
                EXPECT_EQ(b.bytes, record) << name;
            }
        }
        // text that is not JSON, a refused answer, no table
        struct Outcome {
            std::string text;
            int result;
            int length;
        };
        const Outcome outcomes[] = {
            {"{not json", 0, -1},
            {"", 0, -1},
            {answerOf(c, false, true), c.checksResult ? 0 : 1, c.checksResult ? -1 : -2},
            {answerOf(c, true, false), c.nullTable, c.nullTableLen},
        };
        for (const Outcome& o : outcomes) {
            SCOPED_TRACE(o.text);
            Buffer b(c, c.size);
            unsigned int ret = 777;
            const int r = CLIENT_ParseData(c.name, o.text.c_str(), b.bytes.data(), c.size, &ret);
            EXPECT_EQ(r, o.result);
            EXPECT_TRUE(b.guardsIntact());
            if (o.length == -2) {
                EXPECT_EQ(ret, c.size);
            } else if (o.length >= 0) {
                EXPECT_EQ(ret, static_cast<unsigned>(o.length));
            }
            if (r == 1) {
                EXPECT_LE(ret, c.size);
            }
        }
    }
}

TEST(AlarmContractMatrix, PacketEntriesOfEveryName)
{
    talvo::test::TempDir dir("alarm-contract");
    std::string texts;
    for (const NameCase& c : kNames) {
        if (!c.packet) {
            continue;
        }
        SCOPED_TRACE(c.name);
        Buffer record(c, c.size);
        ASSERT_EQ(CLIENT_ParseData(c.name, answerOf(c, true, true).c_str(), record.bytes.data(), c.size, nullptr), 1);

        std::vector<char> big(1 << 20, 0);
        ASSERT_EQ(CLIENT_PacketData(c.name, record.bytes.data(), c.size, big.data(), static_cast<unsigned>(big.size())),
                  1);
        const std::string text(big.data());
        ASSERT_FALSE(text.empty());
        texts += text;
        if (texts.back() != '\n') {
            texts += '\n';
        }
        // the same in the other case
        EXPECT_EQ(CLIENT_PacketData(otherCase(c.name).c_str(), record.bytes.data(), c.size, big.data(),
                                    static_cast<unsigned>(big.size())),
                  1);
        EXPECT_EQ(std::string(big.data()), text);

        // room for the text without its terminator: 0; with it: 1; never past the length given
        for (std::size_t room : {text.size(), text.size() + 1}) {
            std::vector<char> out(room + kGuardBytes, static_cast<char>(kGuard));
            const int r =
                CLIENT_PacketData(c.name, record.bytes.data(), c.size, out.data(), static_cast<unsigned>(room));
            EXPECT_EQ(r, room > text.size() ? 1 : 0) << room;
            EXPECT_TRUE(std::all_of(out.begin() + static_cast<std::ptrdiff_t>(room), out.end(),
                                    [](char ch) { return ch == static_cast<char>(kGuard); }))
                << room;
            if (r == 1) {
                EXPECT_EQ(std::string(out.data()), text);
            }
        }
        // the buffer around the text: kept or cleared, on success and on failure
        for (std::size_t room : {text.size(), text.size() + 9}) {
            std::vector<char> out(room, 'x');
            const int r =
                CLIENT_PacketData(c.name, record.bytes.data(), c.size, out.data(), static_cast<unsigned>(room));
            const std::size_t from = r == 1 ? text.size() + 1 : 0;
            const char expect = keepsOutput(c.name) ? 'x' : '\0';
            EXPECT_TRUE(std::all_of(out.begin() + static_cast<std::ptrdiff_t>(from), out.end(),
                                    [&](char ch) { return ch == expect; }))
                << room;
        }
        // refused arguments
        std::vector<char> out(4096, 'x');
        EXPECT_EQ(CLIENT_PacketData(c.name, nullptr, c.size, out.data(), 4096), 0);
        EXPECT_EQ(CLIENT_PacketData(c.name, record.bytes.data(), c.size, nullptr, 4096), 0);
        EXPECT_EQ(CLIENT_PacketData(c.name, record.bytes.data(), c.size - 1, out.data(), 4096), 0);
        EXPECT_EQ(CLIENT_PacketData(c.name, record.bytes.data(), c.size, out.data(), 0), 0);
    }
    if (!talvo::test::missingPython().empty()) {
        GTEST_SKIP() << "python3 is missing: the packet texts were not judged";
    }
    const std::string file = dir.file("texts.jsonl");
    ASSERT_TRUE(talvo::test::writeFile(file, texts));
    const talvo::test::CommandResult r = talvo::test::runCommand(
        talvo::test::python3() + " -c \"import json,sys\nfor line in open(sys.argv[1]): json.loads(line)\" " + file,
        true);
    EXPECT_EQ(r.status, 0) << r.output;
}

TEST(AlarmContractMatrix, EveryNameConvertsOnASmallStack)
{
    // Linkage records run to hundreds of kilobytes and callers convert on
    // threads with small stacks: no conversion keeps one on the stack.
    struct Job {
        int failures = 0;
        std::string failed;
    } job;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t thread;
    auto run = [](void* p) -> void* {
        auto* j = static_cast<Job*>(p);
        for (const NameCase& c : kNames) {
            Buffer record(c, c.size);
            const std::string answer = answerOf(c, true, true);
            std::vector<char> text(1 << 20);
            if (CLIENT_ParseData(c.name, answer.c_str(), record.bytes.data(), c.size, nullptr) != 1 ||
                (c.packet && CLIENT_PacketData(c.name, record.bytes.data(), c.size, text.data(),
                                               static_cast<unsigned>(text.size())) != 1)) {
                ++j->failures;
                j->failed += std::string(c.name) + " ";
            }
        }
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, run, &job), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_EQ(job.failures, 0) << job.failed;
}

}  // namespace alarm_contract_matrix_test
