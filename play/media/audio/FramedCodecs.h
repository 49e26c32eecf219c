// G.723.1 (encode type 25) and MPEG-1/2 Layer II (type 31): the framing of
// the byte stream is ours (frame size fixed by the first G.723.1 frame,
// Layer II header search with free-format length finding), the decoding of
// each complete frame is libavcodec's (g723_1, mp2). Every decoder keeps its
// own state; nothing is shared between streams. Output never runs past the
// caller's capacity: a frame that would not fit waits for the next call.
#pragma once
#ifndef TALVO_INSIDE_play_media
#error "play_media keeps this header to itself: include play/media/graph/PlayApi.h"
#endif

#include <cstdint>

#include "play/media/audio/AudioDecode.h"
#include "play/media/audio/LibraryCodecs.h"

namespace Talvo::Play {

// --- G.723.1 ---------------------------------------------------------------

struct G723_DEC_STATE;
using G723_HANDLE = G723_DEC_STATE*;

struct G723_OUTPUT {
    short* pcm;
    int reserved;
    int bytes;
    int capacity;
};

constexpr int kG723FrameSamples = 240;
constexpr int kG723FrameBytes = kG723FrameSamples * 2;
constexpr int kG723HighRateFrame = 24;  // 6.3 kbit/s
constexpr int kG723LowRateFrame = 20;   // 5.3 kbit/s, and what SID and untransmitted frames start

int g723dec_init(G723_HANDLE* out);
int g723dec(G723_HANDLE handle, const char* in, int length, G723_OUTPUT* output);
int g723dec_deInit(G723_HANDLE* handle);
// The frame size the handle cut its stream into (0 before the first frame).
int g723dec_frameSize(G723_HANDLE handle);

class CG723_1 : public ISFAudioDecode {
public:
    ~CG723_1() override;
    int Open() override;
    int Decode(__SF_FRAME_INFO* frame, __SF_AUDIO_DECODE* block) override;
    int Close() override;

private:
    G723_HANDLE m_handle = nullptr;
};

// --- MPEG audio Layer II -----------------------------------------------------

struct MP2_DEC_STATE;
using MP2_HANDLE = MP2_DEC_STATE*;

struct MP2_OUTPUT {
    short* pcm;
    int bytes;
    int sampleRate;
    int channels;
    int capacity;
};

// The largest frame taken.
constexpr int kMp2MaxFrame = 1792;
constexpr int kMp2SamplesPerFrame = 1152;

// What a header says.
struct MpaHeader {
    int layer = 0;
    bool protection = false;
    int sampleRate = 0;
    int rateIndex = 0;       // 0..8 over the three families of rates
    int bitRate = 0;         // bits per second
    int mode = 0;
    int modeExtension = 0;
    int channels = 0;
    bool lowerRates = false;
    int padding = 0;
    int frameSize = 0;       // bytes; 0 for free format of unknown size
};

// The header test on four bytes read big-endian.
bool MpaHeaderValid(uint32_t header);
// Decodes a valid header; freeFormatSize is the known free-format length
// (0: unknown). Returns 1 for free format of unknown size, else 0.
int MpaHeaderDecode(uint32_t header, int freeFormatSize, MpaHeader* out);

// The standard's Layer II allocation table (0 to 4) for a stream.
int Mp2AllocationTable(int sampleRate, int bitRate, int channels, bool lowerRates);

int MP2L2_dec_init(MP2_HANDLE* out);
int MP2L2_dec(MP2_HANDLE handle, const void* in, int length, MP2_OUTPUT* output);
int MP2L2_dec_deInit(MP2_HANDLE handle);
int LoadMP2Library();

class CMP2 : public ISFAudioDecode {
public:
    ~CMP2() override;
    int Open() override;
    int Decode(__SF_FRAME_INFO* frame, __SF_AUDIO_DECODE* block) override;
    int Close() override;

private:
    MP2_HANDLE m_handle = nullptr;
};

}  // namespace Talvo::Play
