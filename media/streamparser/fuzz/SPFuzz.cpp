#include "media/streamparser/fuzz/SPFuzz.h"

#include <cstring>
#include <vector>

#include "media/streamparser/ESParser.h"
#include "media/streamparser/HeaderDiagnostics.h"
#include "media/streamparser/StreamParser.h"

namespace {

// Touches every byte a frame claims, so that ASan sees any overread.
unsigned touch(const SP_FRAME_INFO& f)
{
    unsigned sum = 0;
    if (f.pHeader != nullptr) {
        for (uint32_t i = 0; i < f.nLength; ++i) {
            sum += f.pHeader[i];
        }
    }
    if (f.pFrameBody != nullptr) {
        for (uint32_t i = 0; i < f.nFrameBodyLength; ++i) {
            sum += f.pFrameBody[i];
        }
    }
    if (f.pExt9CData != nullptr) {
        for (uint32_t i = 0; i < f.nExt9CDataLength; ++i) {
            sum += f.pExt9CData[i];
        }
    }
    return sum;
}

void feed(SP_HANDLE h, const uint8_t* data, size_t size, const uint8_t* sizes, size_t sizeCount)
{
    // Each block lives in its own heap copy so that overreads past a block
    // are caught.
    size_t pos = 0;
    size_t k = 0;
    volatile unsigned sink = 0;
    while (pos < size) {
        size_t n = sizeCount > 0 ? static_cast<size_t>(sizes[k++ % sizeCount]) * 7 + 1 : size;
        if (n > size - pos) {
            n = size - pos;
        }
        std::vector<uint8_t> block(data + pos, data + pos + n);
        SP_ParseData(h, block.data(), static_cast<int>(block.size()));
        SP_FRAME_INFO f;
        while (SP_GetOneFrame(h, &f) == SP_OK) {
            sink = sink + touch(f);
        }
        pos += n;
    }
    // The end of the stream hands out what the reader held; its frames
    // point into the parser's own copies.
    SP_FlushBuffer(h);
    SP_FRAME_INFO f;
    while (SP_GetOneFrame(h, &f) == SP_OK) {
        sink = sink + touch(f);
    }
}

}  // namespace

int SPFuzzOneInput(const uint8_t* data, size_t size)
{
    Talvo::StreamParser::SetHeaderDiagnostics(false);
    if (size < 2) {
        return 0;
    }
    // The first bytes choose block sizes; the rest is the stream.
    const size_t sizeCount = data[0] % 8;
    if (size < 1 + sizeCount) {
        return 0;
    }
    const uint8_t* sizes = data + 1;
    const uint8_t* stream = data + 1 + sizeCount;
    const size_t streamSize = size - 1 - sizeCount;
    if (streamSize == 0) {
        return 0;
    }

    SP_HANDLE forced = SP_CreateStreamParserEx(SP_STREAM_QXAV, 0);
    if (forced != nullptr) {
        static unsigned char key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
        if (stream[0] & 1) {
            SP_StreamEncryptKey(forced, 1, key, sizeof(key));
        }
        feed(forced, stream, streamSize, sizes, sizeCount);
        SP_Destroy(forced);
    }
    // Each of the other forced readers sees the same bytes.
    static const int kForced[] = {SP_STREAM_QXPT, SP_STREAM_NEW, SP_STREAM_HB, SP_STREAM_PS,
                                  SP_STREAM_TS,   SP_STREAM_AVI, SP_STREAM_FLV};
    const int forcedType = kForced[(data[0] >> 3) % (sizeof(kForced) / sizeof(kForced[0]))];
    SP_HANDLE other = SP_CreateStreamParserEx(forcedType, 0);
    if (other != nullptr) {
        feed(other, stream, streamSize, sizes, sizeCount);
        SP_Destroy(other);
    }
    // RTP: each block is one packet, of a coding chosen by the input.
    SP_HANDLE rtp = SP_CreateStreamParserEx(SP_STREAM_RTP, 0);
    if (rtp != nullptr) {
        static const int kCodings[] = {4, 1, 3, 14, 99};
        SP_RTP_PARAM param{};
        param.nSize = sizeof(param);
        // The first packet's own payload type is the accepted one.
        param.nPayloadType = streamSize > 1 ? (stream[1] & 0x7F) : 96;
        param.nEncodeType = kCodings[(streamSize > 2 ? stream[2] : 0) % 5];
        param.nAudioSample = 8000;
        param.nDiscardFlag = stream[0] & 2;
        SP_SetParam(rtp, 0, &param, sizeof(param));
        feed(rtp, stream, streamSize, sizes, sizeCount);
        SP_Destroy(rtp);
    }
    SP_HANDLE detect = SP_CreateStreamParser(0);
    if (detect != nullptr) {
        feed(detect, stream, streamSize, sizes, sizeCount);
        SP_Destroy(detect);
    }
    // The elementary-stream parsers directly, over an exact-size copy.
    std::vector<uint8_t> copy(stream, stream + streamSize);
    SP_FRAME_INFO f;
    std::memset(&f, 0, sizeof(f));
    Talvo::StreamParser::CH264ESParser h264;
    h264.Parse(copy.data(), static_cast<unsigned>(copy.size()), f);
    Talvo::StreamParser::CH265ESParser h265;
    h265.Parse(copy.data(), static_cast<unsigned>(copy.size()), f);
    Talvo::StreamParser::CMPEG4ESParser mpeg4;
    mpeg4.Parse(copy.data(), static_cast<unsigned>(copy.size()), f);
    SP_ParseIVS(copy.data(), static_cast<int>(copy.size()), stream[0] & 1, nullptr, nullptr);
    return 0;
}
