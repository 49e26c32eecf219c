// The plain single-record names: one record of rows, output cleared, no
// reply check, a null table fails (returned length untouched), written as an
// object; read in place.
#pragma once
#ifndef TALVO_INSIDE_configsdk
#error "configsdk keeps this header to itself: include configsdk/qxconfigsdk.h"
#endif

#include <cstddef>

#include "configsdk/Contract.h"

namespace ConfigSdk {

template <typename T, const detail::Row* Rows, std::size_t N>
constexpr Descriptor singleRecordEntry()
{
    return Descriptor{.form = Form::Single,
                      .size = sizeof(T),
                      .checkResult = false,
                      .missing = Missing::Fails,
                      .clear = true,
                      .shape = PacketShape::AlwaysObject,
                      .rows = Rows,
                      .rowCount = N};
}

template <typename T, const detail::Row* Rows, std::size_t N>
int parseSingleRecord(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    return ParseRecords(singleRecordEntry<T, Rows, N>(), text, out, outLength, returnedLength);
}

template <typename T, const detail::Row* Rows, std::size_t N>
int packetSingleRecord(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    return PacketRecords(singleRecordEntry<T, Rows, N>(), in, inLength, out, outLength);
}

}  // namespace ConfigSdk
