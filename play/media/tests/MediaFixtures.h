// Test helpers of the play engine's media library: elementary streams made
// by ffmpeg and cut into pictures by libavcodec's parser (as ffmpeg reads
// them), ffmpeg's per-picture MD5s, the MD5 of a decoded picture, and a
// decoding loop that plays the part of the play method (a pool, the front,
// a drain at the end), and a watch of what a port hands over.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/md5.h>
}

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "play/media/PlayMedia.h"
#include "play/media/graph/PlayApi.h"
#include "tools/testsupport/TestSupport.h"

namespace pmtest {

using Bytes = std::vector<unsigned char>;
using namespace Talvo::Play;

inline Bytes readBytes(const std::string& path)
{
    const std::string s = talvo::test::readFile(path);
    return Bytes(s.begin(), s.end());
}

// The access units of a raw H.264 or H.265 stream, as ffmpeg's raw demuxer
// cuts them (libavcodec's parser).
inline std::vector<Bytes> splitPackets(const std::string& path, AVCodecID id)
{
    std::vector<Bytes> out;
    const Bytes data = readBytes(path);
    AVCodecParserContext* parser = av_parser_init(id);
    const AVCodec* codec = avcodec_find_decoder(id);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (parser == nullptr || context == nullptr) {
        return out;
    }
    size_t at = 0;
    for (;;) {
        uint8_t* packet = nullptr;
        int size = 0;
        const int remaining = static_cast<int>(data.size() - at);
        const int used = av_parser_parse2(parser, context, &packet, &size, remaining > 0 ? data.data() + at : nullptr,
                                          remaining, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        at += static_cast<size_t>(used);
        if (size > 0) {
            out.emplace_back(packet, packet + size);
        }
        if (remaining == 0 && size == 0) {
            break;
        }
    }
    av_parser_close(parser);
    avcodec_free_context(&context);
    return out;
}

// ffmpeg's MD5 of every picture of a clip, decoded by the same libavcodec
// with one thread; empty when ffmpeg failed. where: as judgeOutput takes it
// (MadeAlike for copies a test makes the same on every run).
inline std::vector<std::string> ffmpegFrameMd5(const std::string& input, const std::string& pixelFormat = "yuv420p",
                                               talvo::test::JudgeInputs where = talvo::test::JudgeInputs::Kept)
{
    const auto r = talvo::test::judgeOutput("ffmpeg -hide_banner -loglevel error -nostdin -threads 1 " + input +
                                                " -pix_fmt " + pixelFormat + " -f framemd5 -",
                                            {}, where);
    std::vector<std::string> md5s;
    if (r.status != 0) {
        return md5s;
    }
    std::istringstream lines(r.output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const size_t cut = line.find_last_of(", ");
        md5s.push_back(line.substr(cut + 1));
    }
    return md5s;
}

inline std::string hex(const uint8_t* digest, size_t n)
{
    std::string s;
    char b[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02x", digest[i]);
        s += b;
    }
    return s;
}

// MD5 of the picture's rows as ffmpeg's framemd5 hashes a yuv420p picture.
inline std::string pictureMd5(const DEC_OUTPUT_PARAM& p)
{
    AVMD5* md5 = av_md5_alloc();
    av_md5_init(md5);
    const int cw = (p.nYWidth + 1) / 2;
    const int ch = (p.nYHeight + 1) / 2;
    for (int y = 0; y < p.nYHeight; ++y) {
        av_md5_update(md5, p.pY + static_cast<ptrdiff_t>(y) * p.nYStride, static_cast<size_t>(p.nYWidth));
    }
    for (int y = 0; y < ch; ++y) {
        av_md5_update(md5, p.pU + static_cast<ptrdiff_t>(y) * p.nUStride, static_cast<size_t>(cw));
    }
    for (int y = 0; y < ch; ++y) {
        av_md5_update(md5, p.pV + static_cast<ptrdiff_t>(y) * p.nVStride, static_cast<size_t>(cw));
    }
    uint8_t digest[16];
    av_md5_final(md5, digest);
    av_free(md5);
    return hex(digest, sizeof digest);
}

// A free frame of the pool, letting it grow as the play method does by
// asking again.
// The picture a visible-decode callback was given.
inline DEC_OUTPUT_PARAM shownPicture(const FRAME_DECODE_INFO& decode)
{
    DEC_OUTPUT_PARAM p{};
    p.pY = decode.pVideoData[0];
    p.pU = decode.pVideoData[1];
    p.pV = decode.pVideoData[2];
    p.nYStride = decode.nStride[0];
    p.nUStride = decode.nStride[1];
    p.nVStride = decode.nStride[2];
    p.nYWidth = decode.nWidth[0];
    p.nYHeight = decode.nHeight[0];
    return p;
}

inline DEC_REF_FRAME* takeFrame(CRefFramePool& pool)
{
    for (int i = 0; i <= kRefFrameMaxCount; ++i) {
        if (DEC_REF_FRAME* f = pool.GetRefFrame(nullptr)) {
            return f;
        }
    }
    return nullptr;
}

// One packet into ref through the front (lenient form, normal speed).
inline int decodePacket(CVideoDecode& front, int codecType, DEC_REF_FRAME* ref, const Bytes& packet,
                        DEC_OUTPUT_PARAM& out)
{
    DEC_INPUT_PARAM in{};
    in.pRefFrame = ref;
    in.pData = const_cast<unsigned char*>(packet.data());
    in.nLength = static_cast<int32_t>(packet.size());
    in.nMode1 = in.nMode2 = 1;
    in.nFlags = kDecodeNormalSpeed;
    DEC_EXT_INFO ext{};
    return front.Decode(codecType, &in, &out, &ext);
}

struct DecodeRun {
    std::vector<std::string> md5s;
    int failures = 0;      // negative results
    int noFrame = 0;       // the pool had no free frame
    int heldAfterClose = 0;  // frames still held once the decoder closed
};

// Decodes every packet through the front (lenient form) into pool frames,
// then drains the delayed pictures, then closes the decoder.
inline DecodeRun decodeAll(const std::vector<Bytes>& packets, int codecType, int width, int height, int threads = 0)
{
    DecodeRun run;
    CRefFramePool pool;
    pool.Create(4);
    pool.Reset(width, height);
    CVideoDecode front;
    front.SetThreadNum(threads);
    front.Reset(width, height);
    auto take = [&](DEC_OUTPUT_PARAM& out) {
        if (out.nIsUseful != 0) {
            run.md5s.push_back(pictureMd5(out));
        }
    };
    for (const Bytes& packet : packets) {
        DEC_REF_FRAME* ref = takeFrame(pool);
        if (ref == nullptr) {
            ++run.noFrame;
            continue;
        }
        DEC_OUTPUT_PARAM out{};
        if (decodePacket(front, codecType, ref, packet, out) < 0) {
            ++run.failures;
        }
        take(out);
    }
    for (int i = 0; i < 64; ++i) {
        DEC_REF_FRAME* ref = takeFrame(pool);
        DEC_INPUT_PARAM in{};
        in.pRefFrame = ref;
        DEC_OUTPUT_PARAM out{};
        DEC_EXT_INFO ext{};
        const int r = front.Decode(codecType, &in, &out, &ext);
        take(out);
        if (r < 0 || out.nIsUseful == 0) {
            break;
        }
    }
    front.Close();
    for (int i = 0; i < pool.GetCount(); ++i) {
        if (LoadInUse(pool.Frame(i).pInUse) == REF_FRAME_HELD) {
            ++run.heldAfterClose;
        }
    }
    return run;
}

// The clip the damaged copies are made of: 100 pictures of H.264 with
// B-frames, a key frame every tenth, in the container the name's extension
// picks (extraArgs: the muxer's options).
inline std::string damageClip(const std::string& name, const std::string& extraArgs = "")
{
    return talvo::test::mediaFixture(name, "-f lavfi -i testsrc2=size=160x120:rate=25 -frames:v 100 "
                                           "-c:v libx264 -preset veryfast -bf 2 -g 10 -pix_fmt yuv420p " + extraArgs);
}

// Twelve damaged copies of a file, the same on every run: every third one
// has a run of bytes cut out (cut[i] tells), the others three flipped bits.
// The damage falls past the file's first tenth (the headers that say what
// the file holds: without them ffmpeg plays nothing either).
struct DamagedCopies {
    std::vector<std::string> copies;
    std::vector<bool> cut;
};

inline DamagedCopies damagedCopies(const std::string& original)
{
    DamagedCopies out;
    std::mt19937 random(99);
    std::uniform_int_distribution<size_t> place(original.size() / 10, original.size() - 400);
    for (int copy = 0; copy < 12; ++copy) {
        std::string damaged = original;
        const bool cut = copy % 3 == 2;
        if (cut) {
            const size_t at = place(random);
            damaged.erase(at, 188 + random() % 1500);
        } else {
            for (int flip = 0; flip < 3; ++flip) damaged[place(random)] ^= char(1u << (random() % 8));
        }
        out.copies.push_back(std::move(damaged));
        out.cut.push_back(cut);
    }
    return out;
}

}  // namespace pmtest
