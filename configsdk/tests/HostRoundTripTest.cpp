// Round trips of the alarm-host, access-control, intercom, camera and
// diagnosis names over their golden answers: seeded random values in every
// number and switch reach a fixed point after one pack and parse (record and
// text), and one changed number or switch changes one field of the record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "configsdk/Contract.h"
#include "configsdk/qxconfigsdk.h"
#include "netsdk/include/qxconfigsdk_access.h"
#include "netsdk/include/qxconfigsdk_alarmhost.h"
#include "netsdk/include/qxconfigsdk_camera.h"
#include "netsdk/include/qxconfigsdk_diagnosis.h"
#include "netsdk/include/qxconfigsdk_intercom.h"
#include "configsdk/tests/HostGoldenNames.h"
#include "tools/testsupport/TestSupport.h"

namespace {

namespace Json = NetSDK::Json;

using TripName = hosttest::GoldenName;
// Checks that parsing and packing undo each other, in two ways. The first two tests walk the
// shared name list, alter the numbers and switches of each golden answer through pointers gathered
// by leaves(), and run the text through parsed(), packed() and wrap(). The other three fill
// records directly from a seeded generator, pack them and parse the text into cleared records of
// the same layout. Comparisons are mostly of raw bytes, so buffers are zeroed first and optional
// members stay zero while their flag is off.
constexpr const auto& kTripNames = hosttest::kGoldenNames;

Json::Value goldenAnswer(const char* name)
{
    const std::string text =
        talvo::test::readFile(talvo::test::sourceDir() + "/configsdk/tests/golden/" + name + ".answer.json");
    Json::Value root;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot stand in a
    // function that returns one. The caller still gets root after a failure.
    EXPECT_TRUE(ConfigSdk::ReadAnswer(text.c_str(), root)) << name;
    return root;
}

std::string textOf(const Json::Value& v)
{
    Json::FastWriter w;
    return w.write(v);
}

// Parses into room for four records (one for a name that takes exactly one):
// the bytes (sized to the length returned) or empty on failure.
std::vector<unsigned char> parsed(const TripName& n, const std::string& text)
{
    // Zeroed so that bytes the parse leaves alone are the same in each result; the tests compare
    // whole vectors.
    std::vector<unsigned char> out(n.exactLength ? n.size : n.size * 4, 0);
    unsigned int ret = 0;
    // A length of 0 counts as a failure too, so an empty vector has one meaning for the callers.
    if (CLIENT_ParseData(n.name, text.c_str(), out.data(), static_cast<unsigned>(out.size()), &ret) != 1 || ret == 0) {
        return {};
    }
    out.resize(ret);
    return out;
}

// Returns the text up to its first NUL, without the rest of the 262144-byte buffer, or an empty
// string when the packing fails.
std::string packed(const TripName& n, const std::vector<unsigned char>& records)
{
    std::string text(1 << 18, '\0');
    if (CLIENT_PacketData(n.name, records.data(), static_cast<unsigned>(records.size()), text.data(),
                          static_cast<unsigned>(text.size())) != 1) {
        return {};
    }
    return text.c_str();
}

// Turns packed text back into an answer, since CLIENT_PacketData yields only the configuration.
// With member "table" the result is {"result":true,"params":{"table":...}}.
std::string wrap(const TripName& n, const std::string& table)
{
    return std::string(R"({"result":true,"params":{")") + n.member + R"(":)" + table + "}}";
}

// Every number and switch under value, with its path.
void leaves(Json::Value& v, std::vector<Json::Value*>& out)
{
    // Descends through arrays and objects to the scalars; strings and nulls are passed over and so
    // keep their golden values.
    if (v.type() == Json::arrayValue) {
        for (Json::ArrayIndex i = 0; i < v.size(); ++i) {
            leaves(v[i], out);
        }
    } else if (v.type() == Json::objectValue) {
        for (const std::string& k : v.getMemberNames()) {
            leaves(v[k], out);
        }
    } else if (v.isIntegral() || v.isBool() || v.isDouble()) {
        // Stores a pointer into the tree, so a caller can overwrite the value in place. The root
        // must outlive the vector.
        out.push_back(&v);
    }
}

TEST(HostRoundTrip, SeededValuesReachAFixedPoint)
{
    // The standard fixes the output of mt19937, and values are taken with % instead of a
    // distribution, so each run draws the same numbers. One generator serves all names, so a row
    // added to the list changes the values drawn for the rows after it.
    std::mt19937 rng(20261213);
    for (const TripName& n : kTripNames) {
        SCOPED_TRACE(n.name);
        for (int round = 0; round < 12; ++round) {
            // Each round starts from the golden answer again, not from the values of the round
            // before.
            Json::Value root = goldenAnswer(n.name);
            std::vector<Json::Value*> values;
            leaves(root["params"][n.member], values);
            // Doubles are multiples of 1/16 from 0 to 4095 / 16 = 255.9375, which float and double
            // both hold exactly, so storing them adds no rounding. Integers run from 0 to 299.
            for (Json::Value* v : values) {
                if (v->isBool()) {
                    *v = (rng() & 1) != 0;
                } else if (v->isDouble()) {
                    *v = static_cast<double>(rng() % 4096) / 16.0;
                } else {
                    *v = static_cast<Json::Int>(rng() % 300);
                }
            }
            // The random text is not compared with t1, so the first conversion may adjust a value.
            // If it stored a drawn 299 as 255, say, then t1 and t2 would both have to show 255.
            const std::vector<unsigned char> a = parsed(n, textOf(root));
            ASSERT_FALSE(a.empty());
            const std::string t1 = packed(n, a);
            ASSERT_FALSE(t1.empty());
            const std::vector<unsigned char> b = parsed(n, wrap(n, t1));
            // Only the sizes of a and b are compared; the values are checked through the texts t1
            // and t2 and the records b and c.
            ASSERT_EQ(b.size(), a.size());
            const std::string t2 = packed(n, b);
            EXPECT_EQ(t1, t2);
            const std::vector<unsigned char> c = parsed(n, wrap(n, t2));
            EXPECT_EQ(b, c);
        }
    }
}

TEST(HostRoundTrip, OneChangedKeyChangesOneField)
{
    for (const TripName& n : kTripNames) {
        SCOPED_TRACE(n.name);
        Json::Value root = goldenAnswer(n.name);
        // The record of the unaltered answer, against which each single change is measured.
        const std::vector<unsigned char> base = parsed(n, textOf(root));
        ASSERT_FALSE(base.empty());
        std::vector<Json::Value*> values;
        leaves(root["params"][n.member], values);
        int unchanged = 0;
        for (Json::Value* v : values) {
            const Json::Value old = *v;
            // Every branch yields a value that differs from the old one: a switch is inverted, a
            // double grows by 1.0, and an integer drops by 1, so 5 becomes 4. An integer 0 becomes
            // 2, which avoids -1.
            if (v->isBool()) {
                *v = !v->asBool();
            } else if (v->isDouble()) {
                *v = v->asDouble() + 1.0;
            } else {
                *v = static_cast<Json::Int>(v->asInt() == 0 ? 2 : v->asInt() - 1);
            }
            const std::vector<unsigned char> changed = parsed(n, textOf(root));
            *v = old;
            // The old value is already back in the tree, so each pass differs from base in one
            // value only. Equal sizes are needed because the loop below indexes both vectors with
            // the same i.
            ASSERT_EQ(changed.size(), base.size());
            // Starts past the end, so it still equals base.size() after the loop if no byte
            // differed.
            std::size_t first = base.size();
            std::size_t last = 0;
            for (std::size_t i = 0; i < base.size(); ++i) {
                if (base[i] != changed[i]) {
                    first = std::min(first, i);
                    last = i;
                }
            }
            if (first == base.size()) {
                // Counted instead of failed at once, because one name is allowed values that do
                // not reach the record.
                ++unchanged;
                continue;
            }
            // The changed bytes must lie within 8 consecutive ones, the width of a double. A
            // 4-byte number at offset 100 gives at most 103 - 100 = 3.
            EXPECT_LE(last - first, 7u) << "a change spread over bytes " << first << " to " << last;
        }
        // Every changed value reaches the record, except the three numbers of
        // the golden's night back-light region, which is read only with four.
        EXPECT_EQ(unchanged, std::string(n.name) == "VideoInOptions" ? 3 : 0);
    }
}

// Seeded door records of values the device takes: packed, parsed back into
// cleared records, byte for byte equal.
TEST(HostRoundTrip, SeededDoorRecords)
{
    std::mt19937 rng(140);
    // Both ends are included: pick(0, 2) takes rng() % 3 and yields 0, 1 or 2.
    auto pick = [&](int lo, int hi) { return static_cast<int32_t>(lo + static_cast<int>(rng() % (hi - lo + 1))); };
    // Indexed below with rng() % 10, so the length of this list and that modulus have to change
    // together.
    const int32_t methods[] = {1, 2, 3, 4, 5, 6, 7, 8, 11, 12};
    for (int round = 0; round < 40; ++round) {
        std::vector<tagCFG_ACCESS_EVENT_INFO> doors(3);
        // Clears padding as well as members, because the doors are compared as raw bytes at the
        // end.
        std::memset(doors.data(), 0, doors.size() * sizeof doors[0]);
        for (tagCFG_ACCESS_EVENT_INFO& d : doors) {
            const std::string name = "door " + std::to_string(rng() % 1000);
            // Copies no terminator; the cleared array supplies it after at most 8 characters, as
            // in "door 999".
            std::memcpy(d.szName, name.c_str(), name.size());
            d.emState = pick(0, 2);
            d.emMode = pick(0, 2);
            d.nEnableMode = rng();
            d.bSnapshotEnable = static_cast<uint8_t>(rng() & 1);
            // Draws the flag and keeps the value only if it is set. The record read back starts
            // cleared and must match byte for byte, so a member whose flag is off has to be 0. The
            // value is computed before the call, so the generator advances by the same number of
            // draws whichever way the flag falls.
            auto flagged = [&](uint8_t& flag, auto& member, auto value) {
                flag = static_cast<uint8_t>(rng() & 1);
                member = flag ? value : 0;
            };
            flagged(d.abMethod, d.emMethod, methods[rng() % 10]);
            flagged(d.abUnlockHoldInterval, d.nUnlockHoldInterval, pick(0, 100000));
            flagged(d.abCloseTimeout, d.nCloseTimeout, pick(0, 600));
            flagged(d.abOpenAlwaysTime, d.nOpenAlwaysTime, pick(0, 127));
            flagged(d.abHolidayTime, d.nHolidayTime, pick(0, 127));
            flagged(d.abBreakInAlarmEnable, d.bBreakInAlarmEnable, static_cast<uint8_t>(rng() & 1));
            flagged(d.abRepeatEnterAlarm, d.bRepeatEnterAlarm, static_cast<uint8_t>(rng() & 1));
            flagged(d.abDoorNotClosedAlarmEnable, d.bDoorNotClosedAlarmEnable, static_cast<uint8_t>(rng() & 1));
            flagged(d.abDuressAlarmEnable, d.bDuressAlarmEnable, static_cast<uint8_t>(rng() & 1));
            flagged(d.abSensorEnable, d.bSensorEnable, static_cast<uint8_t>(rng() & 1));
            flagged(d.abRemoteCheck, d.bRemoteCheck, static_cast<uint8_t>(rng() & 1));
            flagged(d.abCloseCheckSensor, d.bCloseCheckSensor, static_cast<uint8_t>(rng() & 1));
            d.abTimeSchedule = static_cast<uint8_t>(rng() & 1);
            // Walks every section even when the flag is off; those sections then stay zero, as in
            // the cleared record.
            for (auto& day : d.stuTimeSchedule) {
                for (tagCFG_DOOR_TIME_SECTION& x : day) {
                    if (d.abTimeSchedule) {
                        // A braced list is evaluated from left to right, which keeps the order of
                        // the draws fixed. The two times are drawn independently, so the second
                        // may be earlier than the first.
                        x = {pick(0, 23), pick(0, 59), pick(0, 59), pick(0, 23), pick(0, 59), pick(0, 59), pick(1, 6)};
                    }
                }
            }
            d.abFirstEnter = static_cast<uint8_t>(rng() & 1);
            if (d.abFirstEnter) {
                d.stuFirstEnter.bEnable = static_cast<uint8_t>(rng() & 1);  // member by member: padding stays 0
                d.stuFirstEnter.emStatus = pick(1, 2);
                d.stuFirstEnter.nTime = pick(0, 60);
            }
            d.abRemoteDetail = static_cast<uint8_t>(rng() & 1);
            // As with the other optional parts, the members are filled only under their flag and
            // stay zero otherwise.
            if (d.abRemoteDetail) {
                d.stuRemoteDetail.nTimeOut = pick(0, 300);
                d.stuRemoteDetail.bTimeOutDoorStatus = static_cast<uint8_t>(rng() & 1);
            }
            d.abHandicap = static_cast<uint8_t>(rng() & 1);
            if (d.abHandicap) {
                d.stuHandicap = {pick(0, 9000), pick(0, 600)};
            }
            d.abAutoRemoteCheck = static_cast<uint8_t>(rng() & 1);
            if (d.abAutoRemoteCheck) {
                d.stuAutoRemoteCheck.bEnable = static_cast<uint8_t>(rng() & 1);
                d.stuAutoRemoteCheck.nTime = pick(0, 60);
            }
        }
        std::string text(1 << 18, '\0');
        const unsigned size = static_cast<unsigned>(doors.size() * sizeof doors[0]);
        ASSERT_EQ(
            CLIENT_PacketData("AccessControl", doors.data(), size, text.data(), static_cast<unsigned>(text.size())), 1);
        std::vector<tagCFG_ACCESS_EVENT_INFO> back(3);
        std::memset(back.data(), 0, size);
        unsigned int ret = 0;
        // c_str() cuts the buffer at the first NUL; appending text itself would put the NULs
        // behind it inside the answer.
        const std::string answer = std::string(R"({"result":true,"params":{"table":)") + text.c_str() + "}}";
        ASSERT_EQ(CLIENT_ParseData("AccessControl", answer.c_str(), back.data(), size, &ret), 1);
        // size is exactly three doors, so this shows that none was dropped.
        EXPECT_EQ(ret, size);
        const auto* x = reinterpret_cast<const unsigned char*>(doors.data());
        const auto* y = reinterpret_cast<const unsigned char*>(back.data());
        // Finds the offset of the first differing byte, or size if there is none. The message
        // splits it up: an offset of two doors plus 5 bytes reads as door 2, byte 5.
        const std::size_t at = static_cast<std::size_t>(std::mismatch(x, x + size, y).first - x);
        EXPECT_EQ(at, size) << "round " << round << ": door " << at / sizeof doors[0] << ", byte "
                            << at % sizeof doors[0];
    }
}

// Seeded diagnosis projects: every project and task named, sections of any
// mask and time; packed unpadded, parsed back equal.
TEST(HostRoundTrip, SeededDiagnosisProjects)
{
    std::mt19937 rng(209);
    for (int round = 0; round < 20; ++round) {
        // One flat array holds the tasks of both projects: project 0 uses entries 0 to 2 and
        // project 1 entries 3 to 5. It must outlive the projects, which only point into it.
        std::vector<tagCFG_PROJECT_TASK> tasks(2 * 3);
        std::memset(tasks.data(), 0, tasks.size() * sizeof tasks[0]);
        tagCFG_VIDEODIAGNOSIS_PROJECT projects[2] = {};
        for (int p = 0; p < 2; ++p) {
            const std::string name = "project" + std::to_string(p) + "-" + std::to_string(rng() % 100);
            std::memcpy(projects[p].name, name.c_str(), name.size());
            projects[p].totalTaskCount = 3;
            projects[p].tasks = &tasks[static_cast<std::size_t>(p) * 3];
            for (int t = 0; t < 3; ++t) {
                tagCFG_PROJECT_TASK& k = projects[p].tasks[t];
                const std::string taskName = "task" + std::to_string(rng() % 1000);
                std::memcpy(k.name, taskName.c_str(), taskName.size());
                k.enable = static_cast<uint8_t>(rng() & 1);
                k.isCycle = static_cast<uint8_t>(rng() & 1);
                for (auto& day : k.timeSections) {
                    for (tagCFG_TIME_SECTION& x : day) {
                        // The first value is only ever 0 or 1. The braces fix the order of the
                        // draws, and the times need not be in order.
                        x = {static_cast<uint32_t>(rng() % 2), static_cast<int32_t>(rng() % 24),
                             static_cast<int32_t>(rng() % 60), static_cast<int32_t>(rng() % 60),
                             static_cast<int32_t>(rng() % 24), static_cast<int32_t>(rng() % 60),
                             static_cast<int32_t>(rng() % 60)};
                    }
                }
            }
        }
        tagCFG_VIDEODIAGNOSIS_PROJECT_TABLE table{2, 0, projects};
        std::string text(1 << 19, '\0');
        // The size passed is that of the small table struct alone; projects and tasks are reached
        // through its pointers.
        ASSERT_EQ(CLIENT_PacketData("VideoDiagnosisProject", &table, sizeof table, text.data(),
                                    static_cast<unsigned>(text.size())),
                  1);
        std::vector<tagCFG_PROJECT_TASK> backTasks(2 * 3);
        std::memset(backTasks.data(), 0, backTasks.size() * sizeof backTasks[0]);
        tagCFG_VIDEODIAGNOSIS_PROJECT backProjects[2] = {};
        // The result arrays belong to the caller, so each project needs its count and its task
        // pointer before the parse runs.
        for (int p = 0; p < 2; ++p) {
            backProjects[p].totalTaskCount = 3;
            backProjects[p].tasks = &backTasks[static_cast<std::size_t>(p) * 3];
        }
        tagCFG_VIDEODIAGNOSIS_PROJECT_TABLE back{2, 0, backProjects};
        const std::string answer = std::string(R"({"result":true,"params":{"table":)") + text.c_str() + "}}";
        unsigned int ret = 0;
        ASSERT_EQ(CLIENT_ParseData("VideoDiagnosisProject", answer.c_str(), &back, sizeof back, &ret), 1);
        ASSERT_EQ(back.returnCount, 2);
        // Names sort as they were made ("project0-" before "project1-").
        for (int p = 0; p < 2; ++p) {
            // Projects are compared by member because their task pointers differ between the two
            // sides.
            EXPECT_STREQ(backProjects[p].name, projects[p].name);
            EXPECT_EQ(backProjects[p].returnTaskCount, 3);
        }
        // The tasks hold no pointers that were set here and lie in one block, so a single
        // comparison covers all six with their padding and order.
        EXPECT_EQ(std::memcmp(backTasks.data(), tasks.data(), tasks.size() * sizeof tasks[0]), 0) << "round " << round;
    }
}

// Seeded diagnosis tasks with remote-device sources of every stream and
// connection type, ports of the whole 32-bit range (-1 included) and start
// times: packed, parsed back into cleared arrays, equal.
TEST(HostRoundTrip, SeededDiagnosisTasks)
{
    std::mt19937 rng(208);
    constexpr int kTasks = 3;
    constexpr int kSources = 4;
    constexpr int kInputs = 2;
    // Owns a table with everything it points to: 3 tasks, 12 sources and 24 inputs in flat
    // vectors. The same layout serves the side that is packed and the side that is parsed into. An
    // Arrays must not be copied, since the pointers in the copy would still lead into the vectors
    // of the source.
    struct Arrays {
        std::vector<tagCFG_DIAGNOSIS_TASK> tasks = std::vector<tagCFG_DIAGNOSIS_TASK>(kTasks);
        std::vector<tagCFG_TASK_SOURCE> sources = std::vector<tagCFG_TASK_SOURCE>(kTasks * kSources);
        std::vector<tagCFG_TASK_VIDEO_INPUT> inputs = std::vector<tagCFG_TASK_VIDEO_INPUT>(kTasks * kSources * kInputs);
        tagCFG_VIDEODIAGNOSIS_TASK_TABLE table{kTasks, 0, nullptr};
        Arrays()
        {
            // Has to come before the pointers and counts are set, as it would wipe them.
            std::memset(tasks.data(), 0, tasks.size() * sizeof tasks[0]);
            std::memset(sources.data(), 0, sources.size() * sizeof sources[0]);
            std::memset(inputs.data(), 0, inputs.size() * sizeof inputs[0]);
            table.tasks = tasks.data();
            for (int t = 0; t < kTasks; ++t) {
                tasks[t].totalSourceCount = kSources;
                tasks[t].sources = &sources[static_cast<std::size_t>(t) * kSources];
                for (int s = 0; s < kSources; ++s) {
                    tagCFG_TASK_REMOTEDEVICE& d = tasks[t].sources[s].deviceInfo;
                    // Source s of task t is number t * 4 + s and owns two inputs from twice that
                    // index. Task 2, source 3 is number 11 and gets inputs 22 and 23, the last of
                    // the 24.
                    d.videoInputs = &inputs[(static_cast<std::size_t>(t) * kSources + s) * kInputs];
                    d.maxVideoInputCount = kInputs;
                }
            }
        }
    };
    // Copies at most n - 1 bytes, so the last byte of the cleared field stays 0 and the text is
    // terminated even when it is cut short. It relies on the field being zero beforehand.
    auto text = [&](char* field, std::size_t n, const char* stem) {
        const std::string v = stem + std::to_string(rng() % 1000);
        std::memcpy(field, v.c_str(), std::min(v.size(), n - 1));
    };
    for (int round = 0; round < 20; ++round) {
        // Built anew each round, so nothing from the round before remains in optional or shorter
        // fields.
        Arrays a;
        for (int t = 0; t < kTasks; ++t) {
            tagCFG_DIAGNOSIS_TASK& task = a.tasks[t];
            const std::string name = "task" + std::to_string(t);
            std::memcpy(task.taskName, name.c_str(), name.size());
            text(task.profileName, sizeof task.profileName, "profile");
            task.returnSourceCount = kSources;
            for (int s = 0; s < kSources; ++s) {
                tagCFG_TASK_SOURCE& src = task.sources[s];
                src.deviceValid = 1;
                text(src.device, sizeof src.device, "dev");
                src.deviceInfoValid = 1;
                tagCFG_TASK_REMOTEDEVICE& d = src.deviceInfo;
                text(d.address, sizeof d.address, "192.0.2.");
                text(d.userName, sizeof d.userName, "user");
                text(d.password, sizeof d.password, "pw");
                text(d.protocolType, sizeof d.protocolType, "proto");
                // Uses all 32 bits of the draw, so about half of the ports are negative:
                // 4294967295 becomes -1.
                d.port = static_cast<int32_t>(rng());
                d.videoInputCount = kInputs;
                for (int i = 0; i < kInputs; ++i) {
                    tagCFG_TASK_VIDEO_INPUT& in = d.videoInputs[i];
                    in.enable = static_cast<uint8_t>(rng() & 1);
                    text(in.name, sizeof in.name, "in");
                    text(in.controlId, sizeof in.controlId, "ctl");
                    text(in.mainStreamUrl, sizeof in.mainStreamUrl, "rtsp://main/");
                    text(in.extraStreamUrl, sizeof in.extraStreamUrl, "rtsp://extra/");
                    // The cast comes before the subtraction, which is therefore signed and gives
                    // -1 to 2.
                    in.serviceType = static_cast<int32_t>(rng() % 4) - 1;
                }
                src.videoChannel = static_cast<int32_t>(rng() % 64);
                src.videoStream = static_cast<int32_t>(1 + rng() % 6);
                src.duration = static_cast<int32_t>(rng() % 3600);
                src.startTimeValid = static_cast<uint8_t>(rng() & 1);
                // Without the flag the start time stays all zero, which is what the comparison
                // expects in the record read back.
                if (src.startTimeValid) {
                    // Part of the byte comparison as well, so the parse has to leave 0 here.
                    src.startTime.nStructSize = 0;
                    src.startTime.nYear = static_cast<int32_t>(2000 + rng() % 50);
                    src.startTime.nMonth = static_cast<int32_t>(1 + rng() % 12);
                    // Stops at 28, so the day exists in every month, February included.
                    src.startTime.nDay = static_cast<int32_t>(1 + rng() % 28);
                    src.startTime.nHour = static_cast<int32_t>(rng() % 24);
                    src.startTime.nMinute = static_cast<int32_t>(rng() % 60);
                    src.startTime.nSecond = static_cast<int32_t>(rng() % 60);
                }
            }
        }
        // A random draw would hit -1 only about once in 4294967296 times, so the first round sets
        // it for certain.
        if (round == 0) {
            a.sources[0].deviceInfo.port = -1;
        }
        std::string out(1 << 19, '\0');
        ASSERT_EQ(CLIENT_PacketData("VideoDiagnosisTask", &a.table, sizeof a.table, out.data(),
                                    static_cast<unsigned>(out.size())),
                  1);
        // Brings its own cleared arrays with counts and pointers in place, ready to be filled.
        Arrays b;
        const std::string answer = std::string(R"({"result":true,"params":{"table":)") + out.c_str() + "}}";
        unsigned int ret = 0;
        ASSERT_EQ(CLIENT_ParseData("VideoDiagnosisTask", answer.c_str(), &b.table, sizeof b.table, &ret), 1);
        // The counts are checked first because the loops below read all tasks and sources.
        ASSERT_EQ(b.table.returnCount, kTasks);
        for (int t = 0; t < kTasks; ++t) {
            EXPECT_STREQ(b.tasks[t].taskName, a.tasks[t].taskName);
            EXPECT_STREQ(b.tasks[t].profileName, a.tasks[t].profileName);
            EXPECT_EQ(b.tasks[t].returnSourceCount, kSources);
        }
        for (std::size_t i = 0; i < a.sources.size(); ++i) {
            // Works on copies, so the pointers can be cleared without cutting a or b off from
            // their inputs.
            tagCFG_TASK_SOURCE x = a.sources[i];
            tagCFG_TASK_SOURCE y = b.sources[i];
            // Compared on its own first, so a failure shows both ports; the byte comparison below
            // reports only that something differs.
            EXPECT_EQ(x.deviceInfo.port, y.deviceInfo.port) << "round " << round << ", source " << i;
            // The input arrays are compared apart; the pointers differ.
            x.deviceInfo.videoInputs = nullptr;
            y.deviceInfo.videoInputs = nullptr;
            EXPECT_EQ(std::memcmp(&x, &y, sizeof x), 0) << "round " << round << ", source " << i;
        }
        // Covers the 24 inputs of all sources in one go, in the order given by the index rule in
        // Arrays.
        EXPECT_EQ(std::memcmp(a.inputs.data(), b.inputs.data(), a.inputs.size() * sizeof a.inputs[0]), 0)
            << "round " << round;
    }
}

}  // namespace
