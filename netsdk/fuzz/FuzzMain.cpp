// libFuzzer entry point of one device-side target, chosen when it is built
// (NETSDK_FUZZ_RECEIVE, _LOGIN, _JSON or _TEXT).
#include <string>

#include "netsdk/fuzz/NetsdkFuzz.h"
#ifdef NETSDK_FUZZ_TEXT
#include "netsdk/core/DecoderDevice.h"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
#if defined(NETSDK_FUZZ_RECEIVE)
    return netsdkfuzz::Receive(data, size);
#elif defined(NETSDK_FUZZ_LOGIN)
    return netsdkfuzz::LoginAnswer(data, size);
#elif defined(NETSDK_FUZZ_JSON)
    return netsdkfuzz::JsonAssembly(data, size);
#elif defined(NETSDK_FUZZ_TEXT)
    netsdkfuzz::TextAnswers(data, size);
    // The SDK core's reader of whole "Key:value" lines, over the same text.
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string value;
    const char* next = nullptr;
    for (const char* key : {"FaultCode:", "TransactionID:", "DecType:", "Mode:", "SnapMode:", "ConnectID:"}) {
        CDecoderDevice::FindValue(text.c_str(), key, value, &next);
    }
    return 0;
#else
#error "choose a target"
#endif
}
