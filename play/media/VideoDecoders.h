// The codec decoders behind the front, one per codec family. Each reaches its
// codec only through a table of entry points that its load function fills
// once per process; a decoder whose table has no Open entry fails to open.
#pragma once
#ifndef TALVO_INSIDE_play_media
#error "play_media keeps this header to itself: include play/media/graph/PlayApi.h"
#endif

#include <cstdint>
#include <memory>
#include <vector>

#include "play/media/VideoDecode.h"

namespace Talvo::Play {

class LavcDecoder;

// Fill the codec tables on the first call; every call returns 1.
int LoadH264Library();
int LoadH265Library();
int LoadMpeg4Library();
int LoadMjpegLibrary();

// The picture size each decoder writes into the open parameters before it
// opens its codec (the H.265 decoder writes none).
constexpr int kH264OpenSize = 4096;
constexpr int kMjpegOpenSize = 4096;
constexpr int kMpeg4OpenWidth = 200;
constexpr int kMpeg4OpenHeight = 100;
// The most codec threads a decoder asks for.
constexpr int kMaxDecodeThreads = 8;

// Codec types 2 and 4.
class H264VideoDecoder : public IVideoDecode {
public:
    H264VideoDecoder() = default;
    ~H264VideoDecoder() override;
    using IVideoDecode::Decode;
    int Open(DEC_OPEN_PARAM* param) override;
    // A count consumed short of the input without a picture moves the input
    // on by it and decodes the rest once more.
    int Decode(DEC_INPUT_PARAM* input, DEC_OUTPUT_PARAM* output) override;
    int Close() override;
    // Drains one delayed picture: the entry's result, -1 without a picture.
    int DecodeGetFrame(DEC_OUTPUT_PARAM* output, int unused) override;
    // -1 for a count below 1 or while open; else stores min(count, 8): 1.
    int SetThreadNum(int count) override;
    int SetKey(const unsigned char*, unsigned int) override { return -1; }
    // The codec threads the decoder asks for (as settled at its open).
    int ThreadCount() const { return m_threadNum; }

private:
    void* m_handle = nullptr;
    int m_threadNum = 1;
};

// Codec type 12.
class H265VideoDecoder : public IVideoDecode {
public:
    H265VideoDecoder() = default;
    ~H265VideoDecoder() override;
    using IVideoDecode::Decode;
    int Open(DEC_OPEN_PARAM* param) override;
    int Decode(DEC_INPUT_PARAM* input, DEC_OUTPUT_PARAM* output) override;
    int Close() override;
    // Drains one delayed picture: 0, or -1 without a picture.
    int DecodeGetFrame(DEC_OUTPUT_PARAM* output, int unused) override;
    // -1 for a count below 1; else stores min(count, 8): 1.
    int SetThreadNum(int count) override;
    int SetKey(const unsigned char*, unsigned int) override { return -1; }
    // The codec threads the decoder asks for (as settled at its open), by
    // frame.
    int ThreadCount() const { return m_threadNum; }

private:
    void* m_handle = nullptr;
    int m_threadNum = 1;
};

// Codec type 1. The own decoder serves simple-profile layers. A layer header
// (VOL) that asks for quarter-sample motion or sprites, or that says the
// layer may hold B-VOPs, moves the stream to libavcodec's MPEG-4 decoder; the
// choice is made anew at every VOL. A B-VOP met on the own decoder's path
// (a layer header that did not tell) moves the stream over too, at the next
// I-VOP, the last layer headers handed first. Pictures
// libavcodec holds back for reordering come out through DecodeGetFrame.
// The own decoder leaves those coding tools out (quarter samples at whole
// ones, a B-VOP shown as the picture before it, sprites refused): such
// streams were shown smeared, stuttering or not at all.
class Mpeg4Decoder : public IVideoDecode {
public:
    Mpeg4Decoder();
    ~Mpeg4Decoder() override;
    using IVideoDecode::Decode;
    int Open(DEC_OPEN_PARAM* param) override;
    int Decode(DEC_INPUT_PARAM* input, DEC_OUTPUT_PARAM* output) override;
    int Close() override;
    // A picture held back by libavcodec: 0, or -1 without one.
    int DecodeGetFrame(DEC_OUTPUT_PARAM* output, int unused) override;
    int SetKey(const unsigned char*, unsigned int) override { return -1; }

    // True while the stream goes to libavcodec.
    bool Advanced() const { return m_advanced; }

private:
    // Moves to the other decoder; false when it cannot be opened.
    bool Switch(bool advanced);
    int DecodeAdvanced(DEC_INPUT_PARAM* input, DEC_OUTPUT_PARAM* output, bool withHeaders);

    void* m_handle = nullptr;
    std::unique_ptr<LavcDecoder> m_lavc;
    bool m_advanced = false;
    DEC_OPEN_PARAM m_openParam{};
    // The headers before the first VOP of the last frame with a VOL.
    std::vector<uint8_t> m_headers;
    // A B-VOP came on the own decoder's path: libavcodec from the next I-VOP
    // on, until the decoder is closed.
    bool m_bVopsSeen = false;
    // A padded copy of the packet for libavcodec.
    std::vector<uint8_t> m_packet;
};

// Codec type 3.
class MjpegDecode : public IVideoDecode {
public:
    MjpegDecode() = default;
    ~MjpegDecode() override;
    using IVideoDecode::Decode;
    int Open(DEC_OPEN_PARAM* param) override;
    // Sets the output's index to the input frame's before decoding.
    int Decode(DEC_INPUT_PARAM* input, DEC_OUTPUT_PARAM* output) override;
    int Close() override;
    int DecodeGetFrame(DEC_OUTPUT_PARAM*, int) override { return -1; }
    int SetKey(const unsigned char*, unsigned int) override { return -1; }

private:
    void* m_handle = nullptr;
};

}  // namespace Talvo::Play
