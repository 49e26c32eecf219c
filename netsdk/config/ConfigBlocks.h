// Configuration blocks between their bytes and their records. A block's
// layout is data: one row per field, {block offset, width, record offset,
// conversion}, walked by one codec in both directions, so a reader fills
// only the members its rows name and a writer changes only the bytes its
// rows name (the others go back to the device as it sent them).
#pragma once
#ifndef TALVO_INSIDE_netsdk_config
#error "netsdk_config keeps this header to itself: include netsdk/config/DevConfig.h"
#endif

#include <cstddef>
#include <cstdint>
#include <span>

class CDevConfig;
struct afk_device_s;

namespace devconfig {

enum class Conv : uint8_t {
    UInt,  // little-endian unsigned integer of `width` bytes (1, 2 or 4), the member as wide
    Low7,  // the seven low bits of one byte; the eighth reads as 0 and is written as 0
    Text,  // text of at most `width` bytes, ended at the first NUL; the member (width + 1 bytes or more) is
         // terminated after it
};

struct FieldRow {
    uint16_t blockOffset;
    uint16_t width;
    uint32_t fieldOffset;
    Conv conv;
};

// Block bytes into the record's members. Rows that reach past `block` are
// left out (readers check a block's length before they decode it).
void DecodeFields(std::span<const FieldRow> rows, std::span<const unsigned char> block, void* record);
// The record's members into the block's bytes; every other byte is kept.
// Text is cut to `width - 1` bytes and terminated.
void EncodeFields(std::span<const FieldRow> rows, const void* record, std::span<unsigned char> block);

// The device-wide commands served by block readers and writers: each reads
// into and writes from one record of the command's size.
struct DeviceBlockCommand {
    uint32_t command;
    int (*read)(CDevConfig& config, afk_device_s* device, void* record, int waitMs);
    int (*write)(CDevConfig& config, afk_device_s* device, void* record, int waitMs);
    bool intoCallerBuffer;  // the reader fills the caller's buffer itself (else a local record, copied on success)
};
const DeviceBlockCommand* FindDeviceBlockCommand(uint32_t command);
// Runs the command's reader for the caller's buffer (checked to hold one
// record): on success `returned` is one record; on failure the reader's code
// with `returned` left 0.
int ReadDeviceBlock(CDevConfig& config, const DeviceBlockCommand& command, afk_device_s* device, uint32_t recordSize,
                    void* buffer, uint32_t* returned, int waitMs);

}  // namespace devconfig
