/*
 * Frees decoded event payloads by event code and moves text between bounded character buffers and
 * JSON strings.
 */
#include "netsdk/requests/Request.h"

#include "netsdk/requests/EventDecoder.h"

#include <algorithm>
#include <cstring>

using NetSDK::Json::Value;

void CRequest::DelEventData(__EVENT_DATA* data)
{
    if (data == nullptr || data->pData == nullptr) {
        return;
    }
    if (data->nCode == 290 || data->nCode == 281) {
        NetSdkEvents::EventRecordFree(data->nCode, data->pData);
        // Clearing the pointer makes a second call for the same record return at the null test
        // above.
        data->pData = nullptr;
    }
}

void CRequest::packetAssicToUtf8Jason(Value& value, const char* text, int length)
{
    if (text == nullptr || length < 0) {
        value = "";
        return;
    }
    // The local character set is UTF-8 here: the conversion is a bounded copy.
    const size_t n = strnlen(text, static_cast<size_t>(length));
    value = Value(text, text + n);
}

int CRequest::parseUtf8JasonToAssic(const Value& value, char* buffer, int size)
{
    // On this path the buffer is left untouched, without even a NUL.
    if (value.isNull() || buffer == nullptr || size <= 0) {
        return 0;
    }
    const std::string text = value.asString();
    // One byte is kept for the NUL: with size 5, "parking" becomes "park".
    const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return 0;
}
