// One libavcodec audio decoder for the library-backed wrappers (AAC,
// Vorbis): whole packets in, signed 16-bit PCM out, channels interleaved.
// The samples of a decoded packet that did not fit the caller's room stay
// pending and come out first on the next call, so no output is ever cut.
#pragma once
#ifndef TALVO_INSIDE_play_media
#error "play_media keeps this header to itself: include play/media/graph/PlayApi.h"
#endif

#include <cstdint>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace Talvo::Play {

class LavcAudioDecoder {
public:
    LavcAudioDecoder() = default;
    LavcAudioDecoder(const LavcAudioDecoder&) = delete;
    LavcAudioDecoder& operator=(const LavcAudioDecoder&) = delete;
    ~LavcAudioDecoder() { Close(); }

    // Opens the decoder `name` ("aac", "vorbis") with the codec's set-up
    // bytes, if it has any. False when the decoder cannot be opened.
    bool Open(const char* name, const std::vector<uint8_t>& setup = {});
    void Close();
    bool IsOpen() const { return m_context != nullptr; }

    // Decodes one whole packet; its samples become pending. False when the
    // decoder rejects it (nothing becomes pending then). Pending samples of
    // an earlier packet must have been taken first.
    bool Send(const uint8_t* data, int size);
    // Samples per channel still pending.
    int Pending() const;
    // Moves at most `room` bytes of pending samples to pcm, whole sample
    // frames only; the bytes written. With `firstChannelOnly` only channel 0
    // of each sample frame is written.
    int Take(short* pcm, int room, bool firstChannelOnly = false);

    int Channels() const { return m_channels; }
    int SampleRate() const { return m_rate; }
    // The codec threads of the open decoder (0 when closed).
    int Threads() const;

private:
    AVCodecContext* m_context = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    int m_taken = 0;      // samples per channel of m_frame already handed out
    int m_channels = 0;
    int m_rate = 0;
};

// Float samples (full scale 1.0) to 16-bit, rounded to nearest and clipped,
// as ffmpeg's own sample conversion does: n samples of `channels` planes
// into interleaved pcm, from sample `from` of each plane.
void FloatPlanesTo16(const float* const* planes, int channels, int from, int n, short* pcm);

}  // namespace Talvo::Play
