/*
 * Drives the video decoders, the slice parser and the JPEG writer with arbitrary bytes and aborts
 * when a result breaks a rule. The first three bytes choose the target and the picture size, and
 * the rest is its data. For video, cut splits that data into packets with libavcodec's parser;
 * decodeFrames then runs them through one CVideoDecode on frames from a CRefFramePool, drains and
 * closes the decoder, and checks that no frame is still held.
 */
#include "play/media/fuzz/MediaFuzz.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdlib>
#include <cstring>
#include <vector>

#include "play/media/PlayMedia.h"

namespace {

using namespace Talvo::Play;

// The selector byte, then one byte each for width and height.
constexpr size_t kHeader = 3;
constexpr int kSizeUnit = 16;
constexpr int kMaxUnits = 40;  // 640 pixels
constexpr size_t kMaxFrames = 48;
constexpr int kMaxDrain = 8;
enum Mode { MODE_H264 = 0, MODE_H265 = 1, MODE_SLICES = 2, MODE_JPEG = 3 };
// Byte 0 with this bit drives the own decoders instead (by the lowest bit).
constexpr uint8_t kOwnDecoderBit = 4;

// Aborts in every build, whereas an assert would vanish under NDEBUG.
void require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

int units(uint8_t b)
{
    // Never 0: the result is 1 to 40, so a side is 16 to 640 pixels. A byte of 45 gives 6 units,
    // or 96 pixels.
    return 1 + b % kMaxUnits;
}

std::vector<std::vector<uint8_t>> cut(const uint8_t* input, size_t size, AVCodecID id)
{
    // libavcodec's parsers read up to AV_INPUT_BUFFER_PADDING_SIZE bytes past
    // the bytes they are given: the input is parsed from a padded copy.
    std::vector<uint8_t> padded(input, input + size);
    padded.resize(size + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    const uint8_t* data = padded.data();
    std::vector<std::vector<uint8_t>> frames;
    AVCodecParserContext* parser = av_parser_init(id);
    AVCodecContext* context = avcodec_alloc_context3(nullptr);
    size_t at = 0;
    // If the parser or the context could not be made, the loop is skipped and the result is empty.
    while (parser != nullptr && context != nullptr && frames.size() < kMaxFrames) {
        uint8_t* out = nullptr;
        int length = 0;
        const int remaining = static_cast<int>(size - at);
        // Once the input is used up, the null pointer and zero size signal the end of the stream,
        // and the parser hands out the frame it was still collecting.
        const int used = av_parser_parse2(parser, context, &out, &length, remaining > 0 ? data + at : nullptr,
                                          remaining, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        at += static_cast<size_t>(used > 0 ? used : 0);
        if (length > 0) {
            // Copied because the parser's output is not guaranteed to outlive its next call.
            frames.emplace_back(out, out + length);
        }
        // Ends only when a flushing call gives nothing; one that still yields a frame is followed
        // by another.
        if (remaining == 0 && length == 0) {
            break;
        }
    }
    av_parser_close(parser);
    avcodec_free_context(&context);
    return frames;
}

void decodeFrames(int codecType, AVCodecID id, int width, int height, const uint8_t* data, size_t size)
{
    CRefFramePool pool;
    pool.Create(4);
    pool.Reset(width, height);
    CVideoDecode front;
    front.Reset(width, height);
    // Asks the pool repeatedly, since a single request can come back null. If all attempts fail,
    // the decoder is given a null frame and has to cope with it.
    auto frame = [&pool]() {
        for (int i = 0; i <= kRefFrameMaxCount; ++i) {
            if (DEC_REF_FRAME* f = pool.GetRefFrame(nullptr)) {
                return f;
            }
        }
        return static_cast<DEC_REF_FRAME*>(nullptr);
    };
    // These two codecs get the stricter check of all three planes below; for the others only the
    // luma start and size are compared.
    const bool ownDecoder = codecType == VIDEO_CODEC_MPEG4 || codecType == VIDEO_CODEC_MJPEG;
    auto check = [&pool, ownDecoder](const DEC_OUTPUT_PARAM& out) {
        if (out.nIsUseful != 0) {
            // A picture lies inside the frame that holds it.
            require(out.nIndex >= 0 && out.nIndex < pool.GetCount());
            const DEC_REF_FRAME& f = pool.Frame(out.nIndex);
            if (ownDecoder) {
                // Laid out in the decoder's own geometry, inside the frame's bytes.
                auto inside = [](const uint8_t* p, int32_t stride, int32_t w, int32_t h, const uint8_t* plane,
                                 int64_t bytes) {
                    // Offset just past the last row's last pixel; the last row counts its width,
                    // not its stride. A plane at offset 0 with stride 80, width 64 and height 48
                    // ends at 47 × 80 + 64 = 3,824. The 64-bit product cannot overflow on extreme
                    // sizes.
                    const int64_t end = (p - plane) + static_cast<int64_t>(h - 1) * stride + w;
                    return p >= plane && w <= stride && end <= bytes;
                };
                require(inside(out.pY, out.nYStride, out.nYWidth, out.nYHeight, f.pY, RefLumaBytes(f)));
                require(inside(out.pU, out.nUStride, out.nUWidth, out.nUHeight, f.pU, RefChromaBytes(f)));
                require(inside(out.pV, out.nVStride, out.nVWidth, out.nVHeight, f.pV, RefChromaBytes(f)));
            } else {
                require(out.pY >= f.pY && out.nYWidth <= f.nYStride && out.nYHeight <= f.nYHeight);
            }
        }
    };
    for (auto& packet : cut(data, size, id)) {
        DEC_INPUT_PARAM in{};
        in.pRefFrame = frame();
        in.pData = packet.data();
        in.nLength = static_cast<int32_t>(packet.size());
        in.nMode1 = in.nMode2 = 1;
        DEC_OUTPUT_PARAM out{};
        DEC_EXT_INFO ext{};
        // The result is ignored because damaged packets may well fail; what counts is that any
        // picture reported as useful passes check.
        front.Decode(codecType, &in, &out, &ext);
        check(out);
    }
    // Calls without data fetch pictures the decoder still holds back. The first error or empty
    // answer ends the drain, and the limit stops a decoder that would go on delivering.
    for (int i = 0; i < kMaxDrain; ++i) {
        DEC_INPUT_PARAM in{};
        in.pRefFrame = frame();
        DEC_OUTPUT_PARAM out{};
        DEC_EXT_INFO ext{};
        if (front.Decode(codecType, &in, &out, &ext) < 0 || out.nIsUseful == 0) {
            break;
        }
        check(out);
    }
    // Closed before the loop below, so that a frame still marked as held there was not given back
    // by the decoder.
    front.Close();
    for (int i = 0; i < pool.GetCount(); ++i) {
        require(LoadInUse(pool.Frame(i).pInUse) != REF_FRAME_HELD);
    }
}

// The rest of the input is a frame; its first bytes say where its slice
// table and payload lie.
void parseSlices(const uint8_t* data, size_t size)
{
    // Eight bytes are set aside for the layout, of which the first seven are read.
    if (size < 8) {
        return;
    }
    std::vector<uint8_t> frame(data + 8, data + size);
    __SF_FRAME_INFO f{};
    f.pHeader = frame.data();
    f.nFrameLength = static_cast<uint32_t>(frame.size());
    // Limited to the frame, so that pContent and its length stay inside the buffer: with 100 bytes
    // and a first byte of 200, the payload is empty and starts at the end.
    const size_t payloadAt = data[0] < frame.size() ? data[0] : frame.size();
    f.pContent = frame.data() + payloadAt;
    f.nFrameBodyLength = static_cast<uint32_t>(frame.size() - payloadAt);
    f.nSliceRows = data[1] & 3;
    f.nSliceColumns = data[2] & 15;
    // Offset and length are taken as they come, up to 65,535 each, and may point past the frame.
    f.nSliceTableOffset = static_cast<uint16_t>(data[3] | (data[4] << 8));
    f.nSliceTableLength = static_cast<uint16_t>(data[5] | (data[6] << 8));
    f.nEncodeType = VIDEO_CODEC_H264;
    // A stub for the owner the decoder's constructor takes; declared first, it outlives the
    // decoder.
    struct NoOwner : IMultiVideoDecode {
        int OnMultiVideoDecodeFinished(__SF_PLAY_DIRECTION, __SF_AVINDEX_INFO*, DEC_OUTPUT_PARAM*) override
        {
            return 1;
        }
    } owner;
    CMultiDecode decoder(&owner);
    decoder.Parse(&f);
}

void writeJpeg(uint8_t selector, int width, int height, const uint8_t* data, size_t size)
{
    const int layout = 1 + (selector >> 2) % 10;  // 1..10, 10 refused
    // Runs from 0 to 105 in steps of 7, so the top value lies above 100.
    const int quality = (selector >> 4) * 7;
    CImageConvert convert;
    const bool ok = convert.Convert(const_cast<uint8_t*>(data), static_cast<int>(size), width, height, layout,
                                    SF_IMAGE_JPEG, quality);
    // Success and a non-empty image must go together: a failure that leaves a size, or a success
    // without one, aborts.
    require(ok == (convert.GetImageSize() > 0));
    if (ok) {
        // Holds the written size against the bound JpegMaxOutputSize gives for the same layout and
        // dimensions.
        require(static_cast<size_t>(convert.GetImageSize()) <= JpegMaxOutputSize(layout, width, height));
    }
}

}  // namespace

int PlayMediaFuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < kHeader) {
        return 0;
    }
    const int width = units(data[1]) * kSizeUnit;
    const int height = units(data[2]) * kSizeUnit;
    const uint8_t* rest = data + kHeader;
    const size_t restSize = size - kHeader;
    // Tested before the mode, since the low bits mean something else here: 4 selects MPEG-4 and 5
    // Motion JPEG, while 0 and 1 without this bit select H.264 and H.265.
    if ((data[0] & kOwnDecoderBit) != 0) {
        if ((data[0] & 1) == 0) {
            decodeFrames(VIDEO_CODEC_MPEG4, AV_CODEC_ID_MPEG4, width, height, rest, restSize);
        } else {
            decodeFrames(VIDEO_CODEC_MJPEG, AV_CODEC_ID_MJPEG, width, height, rest, restSize);
        }
        return 0;
    }
    switch (data[0] & 3) {
    case MODE_H264:
        decodeFrames(VIDEO_CODEC_H264, AV_CODEC_ID_H264, width, height, rest, restSize);
        break;
    case MODE_H265:
        decodeFrames(VIDEO_CODEC_H265, AV_CODEC_ID_HEVC, width, height, rest, restSize);
        break;
    case MODE_SLICES:
        parseSlices(rest, restSize);
        break;
    default:
        // Small pictures only: the writer's cost grows with the area.
        writeJpeg(data[0], width / 4, height / 4, rest, restSize);
        break;
    }
    return 0;
}
