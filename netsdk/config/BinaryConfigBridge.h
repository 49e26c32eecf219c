// Configuration by name for devices that speak only the binary protocol:
// the JSON configuration tables of 45 names, read from and written into the
// device's numbered configuration structures. A read fetches the structure
// (or structures) behind the name and lets the fixed-name converter turn it
// into the JSON answer; a write reads the current structure, lets the
// converter lay the caller's table over it and writes it back, so members
// the table leaves out keep the device's values.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "netsdk/config/NewConfigHost.h"
#include "netsdk/transport/dvrdevice/DvrInterface.h"

class CDevConfig;
struct QXDEV_SNAP_CFG_EX;
struct QX_ENCODE_BLOCK;

// What the bridge needs of the SDK manager.
class IBinaryBridgeHost {
public:
    virtual ~IBinaryBridgeHost() = default;
    virtual bool IsDeviceValid(afk_device_s* device) = 0;
    virtual int ChannelCount(afk_device_s* device) = 0;
    // A numbered configuration command as the exported functions route it
    // (below 37 to the binary configuration module, from 37 to the extended
    // one): 0 or more, or a negative SDK code.
    virtual int GetDevConfig(afk_device_s* device, uint32_t command, int channel, void* buffer, uint32_t size,
                             uint32_t* returned, int waitMs) = 0;
    virtual int SetDevConfig(afk_device_s* device, uint32_t command, int channel, void* buffer, uint32_t size,
                             int waitMs) = 0;
    // A fixed-name converter for one conversion; null when none is connected.
    virtual std::unique_ptr<INewConfigFixConverter> MakeFixConverter() = 0;
    // A configuration by name of the configuration-by-name module (the
    // device's own text, as that module reads and writes it): 0 or more, or
    // a negative SDK code. Without that module the device has no such name.
    virtual int GetConfigByName(afk_device_s* device, const char* name, int channel, char* out, uint32_t outSize,
                                int waitMs);
    virtual int SetConfigByName(afk_device_s* device, const char* name, int channel, char* text, uint32_t textSize,
                                int waitMs);
};

class CBinaryConfigBridge {
public:
    CBinaryConfigBridge(IBinaryBridgeHost& host, CDevConfig& config) : m_host(host), m_config(config) {}

    // The answer text of `name` for `channel` into `out` (zero-terminated):
    // 1, or a negative SDK code.
    int GetDevConfigFromBinary(afk_device_s* device, const char* name, int channel, char* out, uint32_t outSize,
                               int waitMs);
    // Lays the table text over the device's structures and writes them: 1,
    // or a negative SDK code (the code of the first stage that failed).
    int SetDevConfigFromBinary(afk_device_s* device, const char* name, int channel, const char* table,
                               uint32_t length, int waitMs);

    // Converter results that are not SDK codes of a device exchange.
    static constexpr int kNotConverted = -1;               // no answer text, or the table did not convert
    static constexpr int kIpv6NotConverted = static_cast<int>(0x80000190u);
    static constexpr int kNotInTable = static_cast<int>(0x80000017u);
    static constexpr int kChannelNames = static_cast<int>(0x80000025u);
    static constexpr int kChannelNamesWrite = static_cast<int>(0x80000039u);

    // A row of the name table and the state of one call (the .cpp's own).
    struct Row;
    struct Call;

private:
    int ReadOne(const Row& row, Call& call, char* out, uint32_t outSize);
    int WriteOne(const Row& row, Call& call, const char* table);
    int ReadVideoColor(const Row& row, Call& call, char* out, uint32_t outSize);
    int ReadTwoStage(const Row& row, Call& call, char* out, uint32_t outSize);
    int WriteTwoStage(const Row& row, Call& call, const char* table);
    int ReadRecordMode(Call& call, char* out, uint32_t outSize);
    int WriteRecordMode(Call& call, const char* table);
    int ReadVideoStandard(Call& call, char* out, uint32_t outSize);
    int WriteVideoStandard(Call& call, const char* table);
    int ReadChannelTitle(Call& call, char* out, uint32_t outSize);
    int WriteChannelTitle(Call& call, const char* table);
    int ReadEncode(Call& call, char* out, uint32_t outSize);
    int WriteEncode(Call& call, const char* table);
    int ReadEncodeParts(Call& call, QX_ENCODE_BLOCK& block, std::vector<QXDEV_SNAP_CFG_EX>& snaps);
    int ReadHostText(Call& call, std::vector<char>& text, int& length);
    int ReadPppoe(Call& call, char* out, uint32_t outSize);
    int WritePppoe(Call& call, const char* table);
    int ReadDvripStage(Call& call, uint32_t command, std::vector<char>& structure);
    int ReadDvrip(Call& call, char* out, uint32_t outSize);
    int WriteDvrip(Call& call, const char* table);
    int ReadStorageLimit(const Row& row, Call& call, char* out, uint32_t outSize);
    int WriteStorageLimit(const Row& row, Call& call, const char* table);
    int ReadNetwork(Call& call, char* out, uint32_t outSize);
    int WriteNetwork(Call& call, const char* table);
    int ReadEmail(Call& call, char* out, uint32_t outSize);
    int WriteEmail(Call& call, const char* table);
    int ReadVideoWidget(Call& call, char* out, uint32_t outSize);
    int WriteVideoWidget(Call& call, const char* table);
    // One structure of a command, through the binary configuration module
    // (`module`) or as the exported functions route it; a read must return
    // exactly one structure.
    int ReadCommand(Call& call, bool module, uint32_t command, int channel, void* buffer, uint32_t size);
    int WriteCommand(Call& call, bool module, uint32_t command, int channel, void* buffer, uint32_t size);
    int WriteStructure(const Row& row, Call& call, int channel, void* structure);
    int ReadStructure(const Row& row, Call& call, int channel, void* buffer);
    int Check(const Row& row, Call& call);
    int Serialize(Call& call, const NewConfigFixRequest& request, std::string& text);

    IBinaryBridgeHost& m_host;
    CDevConfig& m_config;
};
