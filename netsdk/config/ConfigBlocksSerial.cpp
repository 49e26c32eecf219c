// Serial lines (command 6 and its extended form): the PTZ decoders (block
// 5, sixteen 32-byte records), the first serial port (block 1) and the
// further ports (block 152, 16 bytes each), with the decoder protocol names
// and the serial-port functions the device lists. A port's function is its
// position among the functions the device's mask offers.
#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "netsdk/config/ConfigBlocks.h"
#include "netsdk/config/ConfigSync.h"
#include "netsdk/config/DevConfig.h"

using namespace devconfig;

namespace {

enum SerialBlock : int { kBlockPort = 1, kBlockDecoders = 5, kBlockMorePorts = 152 };
// Selects the list QueryComProtocol fetches. List 0 is read as plain 20-byte names, list 1 as a
// 4-byte mask followed by 20-byte names.
enum ProtocolList : int { kDecoderProtocols = 0, kPortFunctions = 1 };
constexpr int kDecoderRecord = 32;
constexpr int kDecoders = 16;
// 32 * 16 = 512 bytes. The block is read and written whole; a read of any other length counts as a
// failure.
constexpr int kDecoderBlock = kDecoderRecord * kDecoders;
constexpr int kPortRecord = 16;
constexpr int kPortFunctionOffset = 8;
constexpr int kNameSize = 20;
constexpr int kMaskSize = 4;
// Room for 2000 / 20 = 100 names, which matches kMaxDecoderNames.
constexpr int kDecoderListBuffer = 2000;
constexpr int kFunctionListBuffer = 640;
constexpr int kMaxDecoderNames = 100;
constexpr std::size_t kDecoderNameKept = 12;
constexpr int kMaxFunctionNames = 10;
constexpr int kMaxPorts = 16;
constexpr int kMaskBits = 32;
constexpr uint8_t kDataBitsBase = 5;
constexpr auto kWritePause = std::chrono::milliseconds(10);
constexpr uint32_t kErrSerialPartly = 0x8000003C;  // part of the serial lines was not written
constexpr int kDeviceTypeA = 26;  // devices without decoders
constexpr int kDeviceTypeB = 51;

// The device's protocol support flags (device information 20, one byte each).
constexpr std::size_t kSupportFlags = 80;
// This index and the next must stay below kSupportFlags, the size of the array they are used on.
constexpr std::size_t kHasPortFunctions = 53;
constexpr std::size_t kHasDecoders = 57;

#define DEC(member) static_cast<uint32_t>(offsetof(QX_PTZ_DECODER, member))
#define PORT(member) static_cast<uint32_t>(offsetof(QX_COMM_ATTR, member))

// One row per field: place and width in the 32-byte record, then the member and its conversion. No
// row covers bytes 0-7, 15, 20-22 and 25-31, so a write must start from the record read from the
// device to carry them back unchanged.
constexpr FieldRow kDecoderRows[] = {
    {8, 4, DEC(baudRate), Conv::Baud},
    {12, 1, DEC(dataBits), Conv::Offset, kDataBitsBase},
    {13, 1, DEC(parity), Conv::UInt},
    {14, 1, DEC(stopBits), Conv::UInt},
    {16, 2, DEC(address), Conv::UInt, 1},
    {18, 2, DEC(protocol), Conv::UInt, 1},
    {23, 1, DEC(matrixNumber), Conv::UInt},
    {24, 1, DEC(byDeviceValue), Conv::UInt},
};
// The port's function (byte 8) goes through the function mask.
constexpr FieldRow kPortRows[] = {
    {9, 1, PORT(dataBits), Conv::Offset, kDataBitsBase},
    {10, 1, PORT(stopBits), Conv::UInt},
    {11, 1, PORT(parity), Conv::UInt},
    {12, 4, PORT(baudRate), Conv::Baud},
};

struct SupportFlags {
    bool decoders = false;
    bool functions = false;
};

// Decides which parts of the serial configuration the getter and the setter touch. Both call it
// before any block is read, so a device lacking a part is never asked for it.
SupportFlags supportFlags(afk_device_s* device)
{
    // Starts as zeros, so a flag that get_info does not fill counts as not supported.
    unsigned char flags[kSupportFlags] = {};
    device->get_info(device, DeviceInfo::UserRights, flags);
    const int type = device->type(device);
    SupportFlags f;
    // The flag must be exactly 1, and the two device types are excluded even when they set it.
    f.decoders = flags[kHasDecoders] == 1 && type != kDeviceTypeA && type != kDeviceTypeB;
    f.functions = flags[kHasPortFunctions] == 1;
    return f;
}

// The serial-port function list: the mask and the names after it, or the
// negative code; `lengthOk` false for a list of the wrong length.
struct FunctionList {
    uint32_t mask = 0;
    std::vector<char> bytes = std::vector<char>(kFunctionListBuffer, 0);
    int length = 0;
    bool lengthOk = false;
};
// A return of 0 or more does not mean the list is usable: callers must also test lengthOk, because
// the mask stays 0 when the length is wrong.
int readFunctions(CDevConfig& config, afk_device_s* device, FunctionList& list, int waitMs)
{
    const int r = config.QueryComProtocol(device, kPortFunctions, list.bytes.data(), kFunctionListBuffer, &list.length,
                                          waitMs, 0);
    if (r < 0) return r;
    // The mask must be followed by whole names: 64 bytes pass as 4 + 3 * 20, 4 bytes pass as a
    // mask without names, and 70 bytes fail with 6 left over.
    list.lengthOk = list.length >= kMaskSize && (list.length - kMaskSize) % kNameSize == 0;
    if (list.lengthOk) list.mask = getU32(reinterpret_cast<const unsigned char*>(list.bytes.data()));
    return r;
}

uint8_t functionIndex(uint8_t function, uint32_t mask)
{
    uint8_t index = 0;
    GetMaskedFuncIndex(&index, function, mask);
    return index;
}

// The mask must come from the same device as the record, since the position stored in
// port.protocol has no meaning without it. portIntoRecord is the inverse.
void portFromRecord(std::span<const unsigned char> record, uint32_t mask, QX_COMM_ATTR& port)
{
    DecodeFields(kPortRows, record, &port);
    port.protocol = functionIndex(record[kPortFunctionOffset], mask);
}

// The port's function number: the bit of its (protocol + 1)-th set bit of
// the mask, 32 when the mask has fewer set bits.
void portIntoRecord(const QX_COMM_ATTR& port, uint32_t mask, std::span<unsigned char> record)
{
    EncodeFields(kPortRows, &port, record);
    const int function = FunctionOfIndex(port.protocol, mask);
    record[kPortFunctionOffset] = static_cast<unsigned char>(function < 0 ? kMaskBits : function);
}

// Serves both directions between the plain and the extended structure. The copy sizes are those of
// the target, so the arrays of both structures must have the same layout. The ports are left to
// the caller because the two structures hold them differently.
template <typename Cfg>
void copyLists(const Cfg& from, auto& to)
{
    to.dwDecoderProtocolNum = from.dwDecoderProtocolNum;
    std::memcpy(to.szDecoderProtocolName, from.szDecoderProtocolName, sizeof to.szDecoderProtocolName);
    std::memcpy(to.stDecoder, from.stDecoder, sizeof to.stDecoder);
    to.dwComFunctionNum = from.dwComFunctionNum;
    std::memcpy(to.szComFunctionName, from.szComFunctionName, sizeof to.szComFunctionName);
}

// The count is written even when the query fails, so callers check the returned code before using
// it.
int portCount(CDevConfig& config, afk_device_s* device, int waitMs, int& ports)
{
    auto attributes = std::make_unique<QXDEV_SYSTEM_ATTR_CFG>();
    const int r = config.GetDevConfig_DevCfg(device, *attributes, waitMs);
    // The cap keeps the extended calls from indexing stComPort past 16 ports, whatever number the
    // device reports.
    ports = std::min<int>(attributes->byComIONum, kMaxPorts);
    return r;
}

}  // namespace

namespace devconfig {

// Packs the offered names to the front of the output. Slot j of the name table belongs to bit j,
// so mask 0b101 takes the names at bytes 0 and 40 and puts them into out[0] and out[1]. With a
// null pointer nothing is written, not even the count.
void GetMaskedFuncName(const char* names, int length, uint32_t mask, char (*out)[16], int outCount, uint32_t* count)
{
    if (names == nullptr || out == nullptr || count == nullptr) return;
    uint32_t n = 0;
    for (int j = 0; j < kMaskBits && static_cast<int>(n) < outCount; ++j) {
        // Skips a bit that is not set, and also a set bit whose 20-byte slot would reach past the
        // received bytes.
        if ((mask & (1u << j)) == 0 || (j + 1) * kNameSize > length) continue;
        const char* name = names + j * kNameSize;
        // A name may fill all 20 bytes without a terminator, hence strnlen. At most 15 characters
        // are kept, leaving one byte of the 16 for the end.
        CopyWord(out[n], {name, ::strnlen(name, kNameSize)}, sizeof out[n] - 1);
        ++n;
    }
    *count = n;
}

// Counts the set bits below the function's own bit. With mask 0b1011 and function 3, the bits
// below are 0b011, so the index is 2.
void GetMaskedFuncIndex(uint8_t* out, uint8_t function, uint32_t mask)
{
    if (out == nullptr) return;
    // Shifting a 32-bit value by 32 is undefined, so a function of 32 or more counts the whole
    // mask instead of building a partial one.
    const int bits = std::min<int>(function, kMaskBits);
    *out = static_cast<uint8_t>(std::popcount(bits == kMaskBits ? mask : mask & ((1u << bits) - 1u)));
}

// Inverse of GetMaskedFuncIndex for offered functions: with mask 0b1011, index 2 walks bits 0, 1
// and 3 and returns 3. Index 3 finds no bit and gives -1, which portIntoRecord stores as 32;
// reading 32 back counts all three bits and yields index 3 again.
int FunctionOfIndex(uint8_t index, uint32_t mask)
{
    int seen = 0;
    for (int j = 0; j < kMaskBits; ++j) {
        if ((mask & (1u << j)) == 0) continue;
        // Compares before counting, so index 0 matches the first set bit.
        if (seen++ == index) return j;
    }
    return -1;
}

}  // namespace devconfig

// Fetches the name lists first, then the decoder block, then the first port. The first failure
// ends the call, leaving in cfg whatever was filled before it; parts the device does not support
// stay 0.
int CDevConfig::GetDevConfig_ComCfg(afk_device_s* device, QXDEV_COMM_CFG& cfg, int waitMs)
{
    if (device == nullptr) return code(NET_INVALID_HANDLE);
    cfg = {};
    cfg.dwSize = sizeof cfg;
    const SupportFlags flags = supportFlags(device);
    if (flags.decoders) {
        std::vector<char> names(kDecoderListBuffer, 0);
        int got = 0;
        const int r = QueryComProtocol(device, kDecoderProtocols, names.data(), kDecoderListBuffer, &got, waitMs, 0);
        if (r < 0) return r;
        // An empty list passes this test and gives a count of 0.
        if (got % kNameSize != 0) return LengthError(got, kNameSize);
        cfg.dwDecoderProtocolNum = static_cast<uint32_t>(std::min(got / kNameSize, kMaxDecoderNames));
        for (uint32_t i = 0; i < cfg.dwDecoderProtocolNum; ++i) {
            const char* name = names.data() + i * kNameSize;
            // Each name takes 20 bytes in the reply, but at most its first 12 characters are kept.
            CopyWord(cfg.szDecoderProtocolName[i], {name, ::strnlen(name, kDecoderNameKept)}, kDecoderNameKept);
        }
    }
    // Declared outside the branch because its mask is needed again at the end to translate the
    // function of the port.
    FunctionList functions;
    if (flags.functions) {
        const int r = readFunctions(*this, device, functions, waitMs);
        if (r < 0) return r;
        if (!functions.lengthOk) return LengthError(functions.length, kNameSize);
        GetMaskedFuncName(functions.bytes.data() + kMaskSize, functions.length - kMaskSize, functions.mask,
                          cfg.szComFunctionName, kMaxFunctionNames, &cfg.dwComFunctionNum);
    }
    if (flags.decoders) {
        std::vector<unsigned char> block(kDecoderBlock, 0);
        const int got = ReadBlock(*this, device, kBlockDecoders, 0, block, kDecoderBlock, waitMs);
        if (got < 0) return got;
        if (got != kDecoderBlock) return LengthError(got, kDecoderBlock);
        for (int i = 0; i < kDecoders; ++i)
            DecodeFields(kDecoderRows, ChannelRecord(block, got, i, kDecoderRecord), &cfg.stDecoder[i]);
    }
    // Without the function list there is no mask to translate byte 8, so the port is not read and
    // stComPort stays 0.
    if (!flags.functions) return 0;
    std::vector<unsigned char> port(kPortRecord, 0);
    const int got = ReadBlock(*this, device, kBlockPort, 0, port, kPortRecord, waitMs);
    if (got < 0) return got;
    if (got != kPortRecord) return LengthError(got, kPortRecord);
    portFromRecord(port, functions.mask, cfg.stComPort);
    return 0;
}

// Reads each block, overlays the fields the rows know and writes it back. From cfg it uses
// stDecoder and stComPort; the name lists and their counts are not sent.
int CDevConfig::SetDevConfig_ComCfg(afk_device_s* device, const QXDEV_COMM_CFG* cfg, int waitMs)
{
    if (device == nullptr || !m_host->IsDeviceValid(device) || cfg == nullptr) return code(NET_INVALID_HANDLE);
    const SupportFlags flags = supportFlags(device);
    // Held until the return, so the read and the write of each block belong together. Releasing it
    // in between would let another holder's change be overwritten with older bytes.
    DeviceLock lock = LockDevice(device);

    // The decoders first: a failure is reported after the port was handled.
    bool decodersFailed = false;
    if (flags.decoders) {
        std::vector<unsigned char> block(kDecoderBlock, 0);
        const int got = ReadBlock(*this, device, kBlockDecoders, 0, block, kDecoderBlock, waitMs);
        if (got != kDecoderBlock) {
            decodersFailed = true;
        } else {
            for (int i = 0; i < kDecoders; ++i)
                EncodeFields(kDecoderRows, &cfg->stDecoder[i], ChannelRecord(block, got, i, kDecoderRecord));
            if (SetupConfig(device, kBlockDecoders, 0, reinterpret_cast<const char*>(block.data()), kDecoderBlock,
                            waitMs) < 0)
                decodersFailed = true;
            else
                std::this_thread::sleep_for(kWritePause);
        }
    }
    if (flags.functions) {
        FunctionList functions;
        // The mask is fetched anew for the write, because the position in cfg must be turned back
        // into the device's function number.
        if (readFunctions(*this, device, functions, waitMs) < 0 || !functions.lengthOk) return code(kErrSerialPartly);
        std::vector<unsigned char> port(kPortRecord, 0);
        if (ReadBlock(*this, device, kBlockPort, 0, port, kPortRecord, waitMs) != kPortRecord)
            return code(kErrSerialPartly);
        portIntoRecord(cfg->stComPort, functions.mask, port);
        if (SetupConfig(device, kBlockPort, 0, reinterpret_cast<const char*>(port.data()), kPortRecord, waitMs) < 0)
            return code(kErrSerialPartly);
        std::this_thread::sleep_for(kWritePause);
    }
    // Reached with the port written or not supported, so a failed decoder step still shows up as a
    // partial write.
    return decodersFailed ? code(kErrSerialPartly) : 0;
}

// Builds on GetDevConfig_ComCfg for the lists, decoders and port 0, then adds ports 1 and up from
// block 152.
int CDevConfig::GetDevConfig_ComCfg_EX(afk_device_s* device, QXDEV_COMM_CFG_EX& cfg, int waitMs)
{
    auto base = std::make_unique<QXDEV_COMM_CFG>();
    int r = GetDevConfig_ComCfg(device, *base, waitMs);
    cfg = {};
    cfg.dwSize = sizeof cfg;
    // Checked after the reset, so a failed call leaves cfg cleared with its size set.
    if (r < 0) return r;
    copyLists(*base, cfg);
    cfg.stComPort[0] = base->stComPort;
    int ports = 0;
    r = portCount(*this, device, waitMs, ports);
    if (r < 0) return r;
    cfg.dwComPortNum = static_cast<uint32_t>(ports);
    if (ports < 2) return 0;
    FunctionList functions;
    r = readFunctions(*this, device, functions, waitMs);
    if (r < 0) return r;
    if (!functions.lengthOk) return 0;
    // Port 0 is not part of this block: with 3 ports it holds 2 * 16 = 32 bytes, record 0 for port
    // 1 and record 1 for port 2.
    const int length = (ports - 1) * kPortRecord;
    std::vector<unsigned char> block(static_cast<std::size_t>(length), 0);
    const int got = ReadBlock(*this, device, kBlockMorePorts, 0, block, length, waitMs);
    if (got < 0) return got;
    if (got != length) return 0;
    for (int i = 1; i < ports; ++i)
        portFromRecord(ChannelRecord(block, got, i - 1, kPortRecord), functions.mask, cfg.stComPort[i]);
    return 0;
}

// Writes the decoders and port 0 through SetDevConfig_ComCfg, then the further ports. A partial
// failure in the first step returns at once and block 152 is not touched.
int CDevConfig::SetDevConfig_ComCfg_EX(afk_device_s* device, const QXDEV_COMM_CFG_EX* cfg, int waitMs)
{
    if (cfg == nullptr) return code(NET_INVALID_HANDLE);
    auto base = std::make_unique<QXDEV_COMM_CFG>();
    base->dwSize = sizeof *base;
    copyLists(*cfg, *base);
    base->stComPort = cfg->stComPort[0];
    // Also rejects a null or invalid device, so this must run before the device is used below.
    int r = SetDevConfig_ComCfg(device, base.get(), waitMs);
    if (r < 0) return r;
    int ports = 0;
    // The number of ports comes from the device; dwComPortNum in cfg is not consulted.
    r = portCount(*this, device, waitMs, ports);
    if (r < 0) return r;
    if (ports < 2) return 0;
    FunctionList functions;
    r = readFunctions(*this, device, functions, waitMs);
    if (r < 0) return r;
    if (!functions.lengthOk) return 0;
    // Taken after SetDevConfig_ComCfg has returned and its own lock is gone, and before the read
    // that the write below depends on.
    DeviceLock lock = LockDevice(device);
    const int length = (ports - 1) * kPortRecord;
    std::vector<unsigned char> block(static_cast<std::size_t>(length), 0);
    const int got = ReadBlock(*this, device, kBlockMorePorts, 0, block, length, waitMs);
    if (got < 0) return got;
    if (got != length) return 0;
    for (int i = 1; i < ports; ++i)
        portIntoRecord(cfg->stComPort[i], functions.mask, ChannelRecord(block, got, i - 1, kPortRecord));
    return SetupConfig(device, kBlockMorePorts, 0, reinterpret_cast<const char*>(block.data()), length, waitMs);
}
