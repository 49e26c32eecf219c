// The codec decoders whose decoding proper is done by outside libraries:
// AAC (libavcodec's decoder, behind an ADTS framer of our own that reports
// the bytes it skipped before each header), Ogg Vorbis (libogg's pages,
// Tremor's reading of the three header packets, libavcodec's decoder for the
// audio packets), AMR-NB (opencore-amr, storage format) and MPEG audio of
// any layer under the MP3 type (a header framer of our own over libavcodec's
// decoder of the frame's layer). The wrappers buffer input of any size, cut
// it into frames and convert the samples to signed 16-bit little-endian PCM,
// channels interleaved. None writes past the output's
// capacity: a wrapper whose output is full stops and keeps the input it has
// not used for its next call.
#pragma once
#ifndef TALVO_INSIDE_play_media
#error "play_media keeps this header to itself: include play/media/graph/PlayApi.h"
#endif

#include <cstdint>
#include <vector>

#include "play/media/audio/AudioDecode.h"

namespace Talvo::Play {

// Input a wrapper could not use yet because its output was full; the next
// call takes it first. Bounded: beyond kMaxBytes the oldest bytes are lost.
class InputBacklog {
public:
    static constexpr size_t kMaxBytes = 256 * 1024;
    // The bytes to work on: the backlog followed by in, or in alone.
    void Begin(const uint8_t*& in, int& length);
    // Keeps the bytes [from, from + length) of what Begin gave.
    void Keep(const uint8_t* from, int length);
    size_t Size() const { return m_kept.size(); }

private:
    std::vector<uint8_t> m_kept;
    std::vector<uint8_t> m_work;
};

// --- AAC -------------------------------------------------------------------

struct AAC_DEC_STATE;
using AAC_HANDLE = AAC_DEC_STATE*;

struct AAC_OUTPUT {
    short* pcm;
    int sampleRate;
    int bytes;
    int bitsPerSample;
    int bytesPerFrame;
    int channels;
    int capacity;   // bytes at pcm
};

// Bytes of the AAC input window.
constexpr int kAacWindowSize = 12288;

int AAC_DEC_Init(AAC_HANDLE* out);
int AAC_DEC_Decode(AAC_HANDLE handle, const void* in, int length, AAC_OUTPUT* output);
int AAC_DEC_Cleanup(AAC_HANDLE* handle);
int LoadAACLibrary();

class CAAC : public ISFAudioDecode {
public:
    ~CAAC() override;
    int Open() override;
    int Decode(__SF_FRAME_INFO* frame, __SF_AUDIO_DECODE* block) override;
    int Close() override;

private:
    AAC_HANDLE m_handle = nullptr;
};

// --- Vorbis ----------------------------------------------------------------

struct VORBIS_DEC_STATE;
using VORBIS_HANDLE = VORBIS_DEC_STATE*;

struct VORBIS_OUTPUT {
    short* pcm;
    int sampleRate;
    int bytes;
    int bitsPerSample;
    int bytesPerSample;
    int channels;
    int capacity;
};

// Bytes committed to the Ogg sync layer at a time.
constexpr int kVorbisChunkSize = 64;

int vorbis_dec_init(VORBIS_HANDLE* out);
int vorbis_dec(VORBIS_HANDLE handle, const unsigned char* in, int length, VORBIS_OUTPUT* output);
int vorbis_dec_deInit(VORBIS_HANDLE handle);
int LoadOGGLibrary();

class COGG : public ISFAudioDecode {
public:
    ~COGG() override;
    int Open() override;
    int Decode(__SF_FRAME_INFO* frame, __SF_AUDIO_DECODE* block) override;
    int Close() override;

private:
    VORBIS_HANDLE m_handle = nullptr;
};

// --- AMR-NB ----------------------------------------------------------------

struct AMR_DEC_STATE;
using AMR_HANDLE = AMR_DEC_STATE*;

// Samples and bytes of one decoded AMR frame.
constexpr int kAmrFrameSamples = 160;
constexpr int kAmrFrameBytes = kAmrFrameSamples * 2;
// The storage format's file header.
constexpr char kAmrFileHeader[] = "#!AMR\n";
constexpr int kAmrFileHeaderSize = 6;

AMR_HANDLE amr_dec_open();
// Decodes at most one frame; the input bytes consumed (see the results).
int amr_dec_write(AMR_HANDLE handle, const unsigned char* in, int length, short* pcm, int* bytes);
void amr_dec_close(AMR_HANDLE handle);
int LoadAMRLibrary();

enum AmrResult : int {
    AMR_ERR_NULL = -1,
    AMR_ERR_EMPTY = -4,
    AMR_ERR_SHORT_START = -5,   // the stream's first call had fewer than 6 bytes
};

class CAMR : public ISFAudioDecode {
public:
    ~CAMR() override;
    int Open() override;
    int Decode(__SF_FRAME_INFO* frame, __SF_AUDIO_DECODE* block) override;
    int Close() override;

private:
    AMR_HANDLE m_handle = nullptr;
};

// --- MP3 -------------------------------------------------------------------

struct MP3_DEC_STATE;
using MP3_HANDLE = MP3_DEC_STATE*;

struct MP3_OUTPUT {
    short* pcm;
    int sampleRate;
    int bytes;
    int bitsPerSample;
    int bytesPerFrame;
    int channels;
    int capacity;
};

// Bytes of the MP3 input window: the longest frame of any layer at a listed
// bit rate (Layer II at 384 kbit/s and 32 kHz, 1,729 bytes) fits. A window
// of 1,566 bytes could never hold such a frame, and those streams would play
// silent.
constexpr int kMp3WindowSize = 1792;

int MP3_dec_init(MP3_HANDLE* out);
int MP3_dec(MP3_HANDLE handle, const unsigned char* in, int length, MP3_OUTPUT* output);
int MP3_dec_deInit(MP3_HANDLE handle);
int LoadMP3Library();

class CMP3 : public ISFAudioDecode {
public:
    ~CMP3() override;
    int Open() override;
    int Decode(__SF_FRAME_INFO* frame, __SF_AUDIO_DECODE* block) override;
    int Close() override;

private:
    MP3_HANDLE m_handle = nullptr;
};

}  // namespace Talvo::Play
