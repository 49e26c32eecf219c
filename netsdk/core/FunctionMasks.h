// The device's function masks: the 2048-byte ability record that function
// information kind 26 of the binary configuration answers with, read as
// little-endian 32-bit words. The device keeps the last one read
// (DeviceInfo::AbilityRecord).
#pragma once
#ifndef TALVO_INSIDE_netsdk_core
#error "netsdk_core keeps this header to itself: include netsdk/include/qxnetsdk_api.h"
#endif

#include <cstdint>
#include <vector>

#include "netsdk/transport/dvrdevice/DvrInterface.h"

class CDevConfig;

class CFunctionMasks {
public:
    static constexpr int kFunctionKind = 26;  // the kind of CDevConfig::GetDevFunctionInfo
    static constexpr int kSize = 2048;
    enum Word : int {
        ImportantRecordId = 22,  // non-zero: the device continues record queries
        ConfigAbility = 30,      // bit 0 the old configuration, bits 1-3 the newer ones
        PicInPic = 46,           // the picture-in-picture ability (bit 2: channels by definition)
        ConfigProtocol = 53,     // non-zero: the device takes the newer configuration protocol
        RecordInfo = 57,         // bit 2: the device plays back by time
        RecordSearch = 61,       // bit 1: the device searches records over JSON
    };

    // Asks the device. True when it answered with more than 0 bytes (exactly
    // kSize when `whole`); the masks stay all zero otherwise.
    bool Query(CDevConfig& config, afk_device_s* device, int waitMs, bool whole = false);
    // The record the device keeps, and keeping this one in the device.
    void FromDevice(afk_device_s* device);
    void Keep(afk_device_s* device);
    bool Empty() const;
    uint32_t operator[](Word w) const;
    // The negative result of the last Query (0 when it succeeded).
    int Error() const { return m_error; }

private:
    std::vector<unsigned char> m_record = std::vector<unsigned char>(kSize, 0);
    int m_error = 0;
};
