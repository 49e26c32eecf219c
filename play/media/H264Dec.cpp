// The H.264 and H.265 entry points over libavcodec.
#include <cstdio>
#include <mutex>
#include <new>

#include "play/media/CodecEntryPoints.h"
#include "play/media/LavcDecoder.h"

using Talvo::Play::LavcDecoder;

namespace {

constexpr int kH264MinThreads = 1;
constexpr int kH264MaxThreads = 8;

// Serialises the opens and closes of every H.264 handle of the process.
std::mutex& H264Lock()
{
    static std::mutex lock;
    return lock;
}

// A handle with its codec open, or null.
void* OpenHandle(LavcDecoder::Kind kind, const LavcDecoder::Options& options)
{
    auto* handle = new (std::nothrow) LavcDecoder;
    if (handle == nullptr) {
        std::printf("%s:%d: malloc fail(%d)\n", __FILE__, __LINE__, static_cast<int>(sizeof(LavcDecoder)));
        return nullptr;
    }
    // A decoder that fails to open is freed here, so the callers get an open handle or null and
    // have nothing to clean up.
    if (!handle->Open(kind, options)) {
        delete handle;
        return nullptr;
    }
    return handle;
}

}  // namespace

extern "C" {

int H264_Dec_Init(const void* /*unused*/)
{
    // Calling the accessor builds the function-local mutex ahead of the first open; repeated calls
    // find it built and change nothing.
    H264Lock();
    return 0;
}

void* H264_Dec_Open(H264_OPEN_PARAM* param)
{
    if (param == nullptr) {
        return nullptr;
    }
    LavcDecoder::Options options;
    // Out-of-range counts are pulled to the nearest limit: 0 becomes 1 and 16 becomes 8.
    options.threads = param->nThreadNum < kH264MinThreads   ? kH264MinThreads
                      : param->nThreadNum > kH264MaxThreads ? kH264MaxThreads
                                                            : param->nThreadNum;
    // Held through the allocation and the codec open; the H.265 entry points do not take this
    // lock.
    std::lock_guard<std::mutex> lock(H264Lock());
    return OpenHandle(LavcDecoder::Kind::H264, options);
}

int H264_Dec_Decode(void* handle, DEC_INPUT_PARAM* input, DEC_OUTPUT_PARAM* output)
{
    if (handle == nullptr || output == nullptr) {
        return -1;
    }
    auto* decoder = static_cast<LavcDecoder*>(handle);
    // Cleared before the returns below, so a call without a picture cannot leave an earlier call's
    // flag set.
    output->nIsUseful = 0;
    // This test comes before the length test, so null data drains even with length 0.
    if (input == nullptr || input->pRefFrame == nullptr || input->pData == nullptr) {
        return decoder->Drain(output);
    }
    if (input->nLength <= 0) {
        return 0;
    }
    return decoder->Decode(input->pRefFrame, input->pData, input->nLength, output);
}

void H264_Dec_Close(void* handle)
{
    if (handle == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(H264Lock());
    delete static_cast<LavcDecoder*>(handle);
}

void* Hevc_Dec_Open(HEVC_OPEN_PARAM* param)
{
    if (param == nullptr) {
        return nullptr;
    }
    LavcDecoder::Options options;
    options.threads = param->nThreadNum;
    // Both kinds are "frame+slice": libavcodec knows no "frameslice", and
    // setting it failed, leaving the codec's default kind.
    options.threadType = param->nThreadType == HEVC_THREAD_FRAME   ? "frame"
                         : param->nThreadType == HEVC_THREAD_SLICE ? "slice"
                                                                   : "frame+slice";
    options.noErrorDetection = true;
    return OpenHandle(LavcDecoder::Kind::Hevc, options);
}

int Hevc_Dec_Decode(void* handle, HEVC_DEC_INPUT* input, DEC_OUTPUT_PARAM* output)
{
    if (handle == nullptr || input == nullptr || output == nullptr) {
        return -1;
    }
    auto* decoder = static_cast<LavcDecoder*>(handle);
    output->nIsUseful = 0;
    // Unlike the H.264 call, a length of 0 drains here even when a data pointer is given.
    if (input->nLength <= 0 || input->pData == nullptr) {
        const int r = decoder->Drain(output);
        // The flag decides, not the drain's result: without a picture, whatever Drain returned is
        // replaced by kHevcNoPicture.
        return output->nIsUseful == 0 ? kHevcNoPicture : r;
    }
    return decoder->Decode(input->pRefFrame, input->pData, input->nLength, output);
}

void Hevc_Dec_Close(void* handle)
{
    delete static_cast<LavcDecoder*>(handle);
}

}  // extern "C"
