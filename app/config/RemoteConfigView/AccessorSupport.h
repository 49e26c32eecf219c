// What the configuration accessors share: buffers and structures made for
// one call, the SDK's waiting time, the name-by-channel read and write and
// the linkage written back into an event handler.
#pragma once
#ifndef TALVO_INSIDE_app_config
#error "app_config keeps this header to itself: include app/config/ConfigPages.h"
#endif

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/config/RemoteConfigView/InterForms.h"
#include "netsdk/include/qxconfigsdk_alarm.h"

namespace talvo::app::accessor {

constexpr int kWaitMs = 5000;
constexpr std::size_t kTextSize = 1048576;

// A zeroed structure on the heap (converter structures run to hundreds of KB).
template <class T>
std::unique_ptr<T> zeroed()
{
    return std::make_unique<T>();
}

// CLIENT_GetNewDevConfig into `buffer` (zeroed to its size first); `error`
// may be null.
bool readText(int64_t login, const char* name, int channel, std::vector<char>& buffer, int32_t* error);
// CLIENT_SetNewDevConfig of the text in `buffer` (its whole size passed).
bool writeText(int64_t login, const char* name, int channel, std::vector<char>& buffer, int32_t* error,
               int32_t* restart);
// CLIENT_ParseData into `out` of `size` bytes (no size-out).
bool parse(const char* name, const std::vector<char>& buffer, void* out, unsigned size);
// CLIENT_PacketData from `in` into `buffer`, zeroed first.
bool packet(const char* name, const void* in, unsigned size, std::vector<char>& buffer);

uint32_t lastError();

// The linkage members of a detection or alarm form and both masks into the
// handler, with their valid flags set so the converter writes them.
void writeLinkage(const InterBaseConfig& base, tagCFG_ALARM_MSG_HANDLE& h);

}  // namespace talvo::app::accessor
