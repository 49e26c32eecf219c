// The inter-video platform blocks of command 16: block 190, one per kind
// (the parameter). Kinds 4, 10 and 51 travel as they are (4 and 10 behind a
// 32-bit size); kind 11 is converted field by field.
#include <chrono>
#include <cstddef>
#include <cstring>
#include <span>
#include <thread>
#include <vector>

#include "netsdk/config/ConfigBlocks.h"
#include "netsdk/config/ConfigSync.h"
#include "netsdk/config/DevConfig.h"

using namespace devconfig;

namespace {

// Reads and writes one inter-video block, picked by kind from a table that gives its length, the
// caller's buffer layout and how the bytes are converted. Both directions start by reading the
// device's block and insist on the table's exact length. The reader then zeroes the caller's
// buffer and fills it, either through field rows or by a plain copy. The writer holds the device
// lock, lays the caller's data over the block just read and sends that back, so bytes without a
// row keep the device's values.
constexpr int kBlockInterVideo = 190;
// Serves as the read buffer for each kind and as the exact block length of kind 11.
constexpr int kInterVideoBuffer = 1212;
constexpr auto kWritePause = std::chrono::milliseconds(20);
constexpr int kAccessEntries = 16;

struct InterVideoKind {
    int kind;
    int blockSize;
    // Counts the leading size where there is one: kind 4 needs 500 + 4 = 504 bytes.
    uint32_t bufferSize;
    bool sized;      // the caller's buffer leads with a 32-bit size
    bool converted;  // kind 11: field by field
    bool pause;      // a pause after a successful write
};
constexpr InterVideoKind kKinds[] = {
    {4, 500, 504, true, false, true},
    {10, 148, 152, true, false, true},
    {11, kInterVideoBuffer, sizeof(INTER_VIDEO_ACCESS_CFG), false, true, true},
    {51, 256, 256, false, false, false},
};

const InterVideoKind* kindOf(int kind)
{
    for (const InterVideoKind& k : kKinds)
        if (k.kind == kind) return &k;
    return nullptr;
}

// Each row gives block offset, block bytes, record offset and conversion; a last number gives the
// member's width where it matters, as for dwNumber, two bytes in the block and four in the record.
std::vector<FieldRow> accessRows()
{
    std::vector<FieldRow> r;
    AddRow(r, 0, 1, offsetof(INTER_VIDEO_ACCESS_CFG, bSwitch1), Conv::Flag);
    AddRow(r, 1, 1, offsetof(INTER_VIDEO_ACCESS_CFG, bSwitch2), Conv::Flag);
    AddRow(r, 2, 2, offsetof(INTER_VIDEO_ACCESS_CFG, dwNumber), Conv::UInt, 4);
    AddRow(r, 4, 4, offsetof(INTER_VIDEO_ACCESS_CFG, szServerAddress), Conv::Ipv4,
           sizeof(INTER_VIDEO_ACCESS_CFG::szServerAddress));
    AddRow(r, 8, 2, offsetof(INTER_VIDEO_ACCESS_CFG, wServerPort));
    // Texts with their raw lengths, one byte short of their members.
    AddRow(r, 12, 15, offsetof(INTER_VIDEO_ACCESS_CFG, szText1), Conv::Bytes);
    AddRow(r, 28, 31, offsetof(INTER_VIDEO_ACCESS_CFG, szText2), Conv::Bytes);
    // Entries are 36 bytes apart from offset 60: entry 2 has its flag at 132 and its text at 136.
    // Entry 15 starts at 600 and ends at 636, where szText3 begins.
    for (int k = 0; k < kAccessEntries; ++k) {
        const std::size_t entry =
            offsetof(INTER_VIDEO_ACCESS_CFG, stEntries) + static_cast<std::size_t>(k) * sizeof(INTER_VIDEO_ACCESS_ENTRY);
        AddRow(r, 60 + 36 * k, 1, entry + offsetof(INTER_VIDEO_ACCESS_ENTRY, bEnable), Conv::Flag);
        AddRow(r, 64 + 36 * k, 31, entry + offsetof(INTER_VIDEO_ACCESS_ENTRY, szText), Conv::Bytes);
    }
    AddRow(r, 636, 31, offsetof(INTER_VIDEO_ACCESS_CFG, szText3), Conv::Bytes);
    AddRow(r, 668, 31, offsetof(INTER_VIDEO_ACCESS_CFG, szText4), Conv::Bytes);
    return r;
}

const std::vector<FieldRow>& kAccessRows()
{
    static const std::vector<FieldRow> rows = accessRows();
    return rows;
}

// Reads the kind's block: its length, or the negative code.
int readKind(CDevConfig& config, afk_device_s* device, const InterVideoKind& k, std::vector<unsigned char>& block,
             int waitMs)
{
    block.assign(kInterVideoBuffer, 0);
    const int got = ReadBlock(config, device, kBlockInterVideo, k.kind, block, kInterVideoBuffer, waitMs);
    if (got < 0) return got;
    // The exact match lets both callers use the length for their copies without running past the
    // caller's buffer.
    if (got != k.blockSize) return LengthError(got, k.blockSize);
    return got;
}

}  // namespace

uint32_t devconfig::InterVideoSize(int kind)
{
    const InterVideoKind* k = kindOf(kind);
    return k == nullptr ? 0 : k->bufferSize;
}

int CDevConfig::GetDevConfig_InterVedioCfg(afk_device_s* device, void* buffer, int /*ignored*/, int kind, int waitMs)
{
    const InterVideoKind* k = kindOf(kind);
    if (k == nullptr || buffer == nullptr) return code(NET_ILLEGAL_PARAM);
    std::vector<unsigned char> block;
    const int got = readKind(*this, device, *k, block, waitMs);
    if (got < 0) return got;
    auto* out = static_cast<unsigned char*>(buffer);
    // Cleared after the read has succeeded, so a failed read leaves the caller's buffer as it was.
    std::memset(out, 0, k->bufferSize);
    if (k->converted) {
        auto* cfg = static_cast<INTER_VIDEO_ACCESS_CFG*>(buffer);
        cfg->dwSize = sizeof *cfg;
        DecodeFields(kAccessRows(), std::span<const unsigned char>(block.data(), got), cfg);
    } else if (k->sized) {
        // The size counts itself: kind 10 stores 152, then the 148 block bytes from offset 4.
        const uint32_t size = k->bufferSize;
        std::memcpy(out, &size, sizeof size);
        std::memcpy(out + sizeof size, block.data(), static_cast<std::size_t>(got));
    } else {
        std::memcpy(out, block.data(), static_cast<std::size_t>(got));
    }
    return 0;
}

int CDevConfig::SetDevConfig_InterVedioCfg(afk_device_s* device, const void* buffer, int /*ignored*/, int kind,
                                           int waitMs)
{
    const InterVideoKind* k = kindOf(kind);
    if (k == nullptr || buffer == nullptr) return code(NET_ILLEGAL_PARAM);
    std::vector<unsigned char> block;
    // Taken before the read and held until return, so another writer using this lock cannot change
    // the block between the read and the write.
    DeviceLock lock = LockDevice(device);
    const int got = readKind(*this, device, *k, block, waitMs);
    if (got < 0) return got;
    const auto* in = static_cast<const unsigned char*>(buffer);
    if (k->converted) {
        EncodeFields(kAccessRows(), buffer, std::span<unsigned char>(block.data(), got));
    } else {
        // Skips the caller's leading size, which is not part of the block.
        std::memcpy(block.data(), in + (k->sized ? sizeof(uint32_t) : 0), static_cast<std::size_t>(got));
    }
    const int r =
        SetupConfig(device, kBlockInterVideo, kind, reinterpret_cast<const char*>(block.data()), got, waitMs);
    // Sleeps with the lock still held, which also delays the next writer waiting for it.
    if (r >= 0 && k->pause) std::this_thread::sleep_for(kWritePause);
    return r;
}
