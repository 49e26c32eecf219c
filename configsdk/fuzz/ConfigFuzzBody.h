// The body of the converter's fuzzer, shared by the libFuzzer program and by
// the test that replays the kept corpus. The first byte picks a row of the
// name table (and whether its name is upper-cased), the next four the
// direction and the lengths; the rest is the answer text (parse) or the
// records (packet). Every buffer is an exact heap block, so the sanitizer
// sees any byte read or written beyond a length. Returns 0, or traps.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "configsdk/ConfigTable.h"
#include "configsdk/qxconfigsdk.h"
#include <vector>

#include "netsdk/include/qxconfigsdk_analyse.h"
#include "netsdk/include/qxconfigsdk_analyse_global.h"
#include "netsdk/include/qxconfigsdk_traffic.h"

namespace ConfigSdk {

// Records that point at arrays the caller owns: random bytes make wild
// pointers of them, so only their parse (into a zeroed record) is fuzzed.
inline bool RecordHoldsCallerPointers(const char* name)
{
    static const char* const kNames[] = {
        "CommGlobal",
        "DevList",
        "ShortcutCall",
        "VideoInExposure",
        "VideoDiagnosisProfile",
        "VideoDiagnosisGlobal",
        "VideoDiagnosisTask",
        "VideoDiagnosisTask.x",
        "VideoDiagnosisProject",
        "VideoDiagnosisRealProject",
        "VideoAnalyseCalibrate",
        "VideoAnalyseGlobal",
        "VideoInAnalyseRule",
    };
    for (const char* n : kNames) {
        if (EqualNoCase(n, name)) {
            return true;
        }
    }
    return false;
}

// Records that carry the caller's own arrays by address at known places:
// the fuzzer's bytes are no addresses, so those members are cleared (a
// caller's null array is valid input).
inline void ClearCallerAddresses(const std::string& name, uint8_t* in, std::size_t size)
{
    auto clear = [&](std::size_t offset) {
        if (offset + 8 <= size) {
            std::memset(in + offset, 0, 8);
        }
    };
    if (EqualNoCase(name.c_str(), "RemoteDevice") && size >= 4) {
        int32_t stride = 0;
        std::memcpy(&stride, in, 4);
        for (std::size_t at = 0; stride > 0 && at < size; at += static_cast<uint32_t>(stride)) {
            clear(at + 944);  // the video-input array
        }
    } else if (EqualNoCase(name.c_str(), "ClientCustomData")) {
        clear(264);  // the data text
    } else if (EqualNoCase(name.c_str(), "Multicast")) {
        for (std::size_t offset : {8, 24, 40, 56}) {
            clear(offset);  // the four groups' entries
        }
    } else if (EqualNoCase(name.c_str(), "PtzPreset")) {
        clear(8);  // the presets
    } else if (EqualNoCase(name.c_str(), "PtzAutoMovement")) {
        clear(0);  // the channel blocks
    } else if (EqualNoCase(name.c_str(), "VideoAnalyseSource")) {
        clear(144 + 944);  // the remote device's video inputs
    } else if (EqualNoCase(name.c_str(), "TrafficFlowStat")) {
        clear(sizeof(tagCFG_TRAFFIC_FLOWSTAT_INFO) - 8);  // the overflow entries
    } else if (EqualNoCase(name.c_str(), "CANFilter")) {
        for (std::size_t i = 0; i < 16; ++i) {
            clear(24 + 32 * i);  // each filter's PID array
        }
    }
}

// The storage, display, wall, matrix and audio records that hold the
// caller's lists by address, cleared the same way.
struct CallerLists {
    const char* name;
    std::size_t size;         // bytes of one record (0: the first record alone is read)
    std::size_t offsets[16];  // the address members
    std::size_t count;
};
inline void ClearCallerLists(const std::string& name, uint8_t* in, std::size_t size)
{
    static const CallerLists kCallerLists[] = {
        {"StorageDevGroup", 56, {32}, 1},
        {"PicInPic", 16, {8}, 1},
        {"EncodeEncrypt", 24, {8}, 1},
        {"MonitorWallCollection", 16, {0}, 1},
        {"AnalogMatrix", 584, {424}, 1},
        {"AudioSpirit", 160, {16}, 1},
        {"MonitorCollection", 0, {8}, 1},
        {"RecordBackupRestore", 24, {8}, 1},
        {"RemoteStorageLimit", 2440,
         {136, 288, 440, 592, 744, 896, 1048, 1200, 1352, 1504, 1656, 1808, 1960, 2112, 2264, 2416}, 16},
    };
    for (const CallerLists& c : kCallerLists) {
        if (!EqualNoCase(c.name, name.c_str())) {
            continue;
        }
        const std::size_t stride = c.size == 0 ? size + 1 : c.size;
        for (std::size_t at = 0; at < size; at += stride) {
            for (std::size_t k = 0; k < c.count; ++k) {
                if (at + c.offsets[k] + 8 <= size) {
                    std::memset(in + at + c.offsets[k], 0, 8);
                }
            }
        }
    }
}

// Rule sets: a header pointing at a rule buffer the caller owns. Parse fills
// an exact heap buffer of outLength bytes; packet parses the text first, then
// packs the buffer with its count and first record size bent by the input.
inline bool IsRuleSet(const char* name)
{
    return EqualNoCase(name, "VideoAnalyseRule") || EqualNoCase(name, "AudioAnalyseRule") ||
           EqualNoCase(name, "IVSFramRule");
}

inline int RuleSetFuzzOne(const std::string& name, bool packet, unsigned outLength, const uint8_t* data,
                          const uint8_t* body, std::size_t bodySize)
{
    std::string text(reinterpret_cast<const char*>(body), bodySize);
    auto buffer = std::make_unique<char[]>(outLength + 1);
    tagCFG_ANALYSERULES_INFO set{0, buffer.get(), static_cast<int32_t>(outLength)};
    unsigned int ret = 0;
    const int r = CLIENT_ParseData(packet ? "VideoAnalyseRule" : name.c_str(), text.c_str(), &set, sizeof set, &ret);
    if ((r != 0 && r != 1) || ret > sizeof set || set.nRuleCount < 0 || set.nRuleCount > 32) {
        __builtin_trap();
    }
    if (!packet) {
        return 0;
    }
    if (data[1] & 2) {
        set.nRuleCount = (data[1] >> 2) & 63;
    }
    if (bodySize > 0 && (body[bodySize - 1] & 1) && outLength >= 8) {
        int32_t size = 0;
        std::memcpy(&size, buffer.get() + 4, 4);
        size -= static_cast<int8_t>(body[bodySize - 1]);
        std::memcpy(buffer.get() + 4, &size, 4);
    }
    const unsigned room = 1u << 20;
    auto out = std::make_unique<char[]>(room);
    if (CLIENT_PacketData(name.c_str(), &set, sizeof set, out.get(), room) == 1 && std::strlen(out.get()) >= room) {
        __builtin_trap();
    }
    return 0;
}

// The analysis-global table and the video-input rules: the text is parsed
// into a zeroed record whose caller arrays and rule buffers are exact heap
// blocks (their sizes bent by the input), then packed back.
inline bool IsAnalyseGlobal(const char* name)
{
    return EqualNoCase(name, "VideoAnalyseGlobal") || EqualNoCase(name, "VideoInAnalyseRule");
}

inline void AttachGlobalArrays(tagCFG_ANALYSEGLOBAL_INFO& g, std::vector<std::vector<uint8_t>>& keep, unsigned rooms)
{
    const uint32_t periods = rooms & 7;
    const uint32_t groups = (rooms >> 3) & 7;
    keep.emplace_back(periods * sizeof(tagCFG_TIME_PERIOD_INFO) + 1);
    g.pstuTimePeriod = periods ? reinterpret_cast<tagCFG_TIME_PERIOD_INFO*>(keep.back().data()) : nullptr;
    g.nTimePeriodCapacity = periods;
    keep.emplace_back(groups * sizeof(tagCFG_CALIBRATEAREA_GROUP) + 1);
    g.pstuCalibrateGroup = groups ? reinterpret_cast<tagCFG_CALIBRATEAREA_GROUP*>(keep.back().data()) : nullptr;
    g.nCalibrateGroupCapacity = groups;
}

inline int AnalyseGlobalFuzzOne(const std::string& name, unsigned outLength, const uint8_t* data, const uint8_t* body,
                                std::size_t bodySize)
{
    const std::string text(reinterpret_cast<const char*>(body), bodySize);
    std::vector<std::vector<uint8_t>> keep;
    const bool global = EqualNoCase(name.c_str(), "VideoAnalyseGlobal");
    const std::size_t size = global ? sizeof(tagCFG_ANALYSEGLOBAL_INFO) : sizeof(tagCFG_VIDEO_IN_ANALYSE_RULE_INFO);
    // Records of megabytes: new, not a stack block; 8-aligned as a caller's.
    auto record = std::make_unique<uint64_t[]>(size / 8 + 1);
    if (global) {
        AttachGlobalArrays(*reinterpret_cast<tagCFG_ANALYSEGLOBAL_INFO*>(record.get()), keep, data[2]);
    } else {
        auto* info = reinterpret_cast<tagCFG_VIDEO_IN_ANALYSE_RULE_INFO*>(record.get());
        const unsigned room = outLength % (1u << 20);
        for (auto& a : info->stuAnalysers) {
            AttachGlobalArrays(a.stuGlobal, keep, data[2]);
            for (auto& k : a.stuRuleKinds) {
                keep.emplace_back(room + 1);
                k.pRuleBuf = reinterpret_cast<char*>(keep.back().data()) + (data[3] & 1);
                k.nRuleLen = static_cast<int32_t>(room);
            }
        }
    }
    unsigned int ret = 0;
    const int r = CLIENT_ParseData(name.c_str(), text.c_str(), record.get(), static_cast<unsigned>(size), &ret);
    if ((r != 0 && r != 1) || ret > size) {
        __builtin_trap();
    }
    const unsigned textRoom = 1u << 22;
    auto out = std::make_unique<char[]>(textRoom);
    if (CLIENT_PacketData(name.c_str(), record.get(), static_cast<unsigned>(size), out.get(), textRoom) == 1 &&
        std::strlen(out.get()) >= textRoom) {
        __builtin_trap();
    }
    return 0;
}

inline int ConfigFuzzOne(const uint8_t* data, size_t size)
{
    if (size < 5) {
        return 0;
    }
    std::size_t count = 0;
    const ConfigRow* rows = Rows(count);
    std::string name = rows[data[0] % count].name;
    if (data[0] & 0x80) {
        for (char& c : name) {
            if (c >= 'a' && c <= 'z') {
                c = static_cast<char>(c - 'a' + 'A');
            }
        }
    }
    const bool packet = data[1] & 1;
    // Bit 2 of the fifth byte scales the output length by 64, so that
    // answers reach records of several megabytes.
    const bool large = data[4] & 4;
    const unsigned outLength = ((static_cast<unsigned>(data[2]) << 8 | data[3]) * 4 + (data[4] & 3)) * (large ? 64 : 1);
    const uint8_t* body = data + 5;
    const std::size_t bodySize = size - 5;
    if (IsRuleSet(name.c_str())) {
        return RuleSetFuzzOne(name, packet, outLength, data, body, bodySize);
    }
    if (IsAnalyseGlobal(name.c_str())) {
        return AnalyseGlobalFuzzOne(name, outLength, data, body, bodySize);
    }
    if (!packet) {
        std::string text(reinterpret_cast<const char*>(body), bodySize);
        auto out = std::make_unique<uint8_t[]>(outLength + 1);
        unsigned int ret = 0;
        const int r = CLIENT_ParseData(name.c_str(), text.c_str(), out.get(), outLength, &ret);
        if (r != 0 && r != 1) {
            __builtin_trap();
        }
        if (ret > outLength) {
            __builtin_trap();
        }
    } else if (!RecordHoldsCallerPointers(name.c_str())) {
        auto in = std::make_unique<uint8_t[]>(bodySize + 1);
        std::memcpy(in.get(), body, bodySize);
        ClearCallerAddresses(name, in.get(), bodySize);
        ClearCallerLists(name, in.get(), bodySize);
        auto out = std::make_unique<char[]>(outLength + 1);
        const int r = CLIENT_PacketData(name.c_str(), in.get(), static_cast<unsigned>(bodySize), out.get(), outLength);
        if (r == 1 && std::strlen(out.get()) >= outLength) {
            __builtin_trap();
        }
    }
    return 0;
}

}  // namespace ConfigSdk
