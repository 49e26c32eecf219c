// The numbered commands whose device side is the text protocol, as the
// dispatcher of CNumberedConfig reaches them: their rows, and the read and
// write of one command after the dispatcher's common checks.
#pragma once
#ifndef TALVO_INSIDE_netsdk_config
#error "netsdk_config keeps this header to itself: include netsdk/config/NumberedConfig.h"
#endif

#include <cstdint>

#include "netsdk/config/TextTransport.h"
#include "netsdk/transport/dvrdevice/DvrInterface.h"

namespace numbered {

// Command 86, the extended IP filter, for callers that exchange its record
// as a whole.
constexpr uint32_t kCmdIpFilterEx = 86;

struct TextRow;
// The row of a text-protocol command, or null.
const TextRow* TextRowOf(uint32_t command);
// The read: the caller's buffer and channel checked against the row, the
// record handed over with `returned` its length; 0 or more, or a negative
// SDK code.
int ReadTextCommand(const TextRow& row, const TextConfigTransport& text, afk_device_s* device, int channel,
                    char* out, uint32_t length, uint32_t* returned, int waitMs);
// The write; a command the device only reports is an unlisted one.
int WriteTextCommand(const TextRow& row, const TextConfigTransport& text, afk_device_s* device, int channel,
                     char* in, uint32_t length, int waitMs);

}  // namespace numbered
