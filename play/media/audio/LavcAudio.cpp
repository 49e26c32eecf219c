/*
 * Turns compressed audio packets into interleaved 16-bit PCM through a libavcodec decoder chosen
 * by name. Send decodes one packet into a held float frame, and Take converts that frame piece by
 * piece, over as many calls as the caller's room demands. The held frame and the count of samples
 * already taken are the state they share. The next Send with usable arguments discards whatever is
 * left, so a caller that wants all the sound drains the frame first.
 */
#include "play/media/audio/LavcAudio.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Talvo::Play {

namespace {

constexpr float kFullScale = 32768.0f;
constexpr int kPcmBytes = 2;

short floatTo16(float v)
{
    // Full scale is lopsided: -1.0 gives -32768, while 1.0 would give 32768 and is clipped to
    // 32767.
    const float x = std::clamp(v * kFullScale, -32768.0f, 32767.0f);
    return short(std::lrintf(x));
}

}  // namespace

// Both from and n count samples per channel, and pcm must hold n * channels shorts, which is not
// checked here.
void FloatPlanesTo16(const float* const* planes, int channels, int from, int n, short* pcm)
{
    if (channels == 1) {
        const float* p = planes[0] + from;
        int i = 0;
#if defined(__SSE2__)
        const __m128 scale = _mm_set1_ps(kFullScale), lo = _mm_set1_ps(-32768.0f), hi = _mm_set1_ps(32767.0f);
        for (; i + 8 <= n; i += 8) {
            __m128 a = _mm_mul_ps(_mm_loadu_ps(p + i), scale), b = _mm_mul_ps(_mm_loadu_ps(p + i + 4), scale);
            // Clamped while still float: a value beyond the 32-bit range converts to the most
            // negative integer, so a huge positive sample would pack to -32768.
            a = _mm_min_ps(_mm_max_ps(a, lo), hi);
            b = _mm_min_ps(_mm_max_ps(b, lo), hi);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(pcm + i), _mm_packs_epi32(_mm_cvtps_epi32(a), _mm_cvtps_epi32(b)));
        }
#endif
        // Finishes what the blocks of eight leave: for n = 19, samples 16 to 18. Without SSE2 it
        // converts them all.
        for (; i < n; ++i) pcm[i] = floatTo16(p[i]);
        return;
    }
    if (channels == 2) {
        const float* l = planes[0] + from;
        const float* r = planes[1] + from;
        int i = 0;
#if defined(__SSE2__)
        const __m128 scale = _mm_set1_ps(kFullScale), lo = _mm_set1_ps(-32768.0f), hi = _mm_set1_ps(32767.0f);
        for (; i + 4 <= n; i += 4) {
            __m128 a = _mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_loadu_ps(l + i), scale), lo), hi);
            __m128 b = _mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_loadu_ps(r + i), scale), lo), hi);
            const __m128i left = _mm_cvtps_epi32(a), right = _mm_cvtps_epi32(b);
            // l0 r0 l1 r1 | l2 r2 l3 r3
            const __m128i low = _mm_unpacklo_epi32(left, right), high = _mm_unpackhi_epi32(left, right);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(pcm + 2 * i), _mm_packs_epi32(low, high));
        }
#endif
        for (; i < n; ++i) {
            pcm[2 * i] = floatTo16(l[i]);
            pcm[2 * i + 1] = floatTo16(r[i]);
        }
        return;
    }
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c) *pcm++ = floatTo16(planes[c][from + i]);
}

int LavcAudioDecoder::Threads() const
{
    return m_context != nullptr ? m_context->thread_count : 0;
}

// Any earlier decoder is closed first, and every failure leaves the object closed.
bool LavcAudioDecoder::Open(const char* name, const std::vector<uint8_t>& setup)
{
    Close();
    const AVCodec* codec = avcodec_find_decoder_by_name(name);
    if (!codec) return false;
    m_context = avcodec_alloc_context3(codec);
    m_frame = av_frame_alloc();
    m_packet = av_packet_alloc();
    if (!m_context || !m_frame || !m_packet) {
        Close();
        return false;
    }
    // Frame threading would hold output back by some packets, whereas Send looks for a packet's
    // samples at once.
    m_context->thread_count = 1;
    // Only a request, which a decoder may ignore, so Send checks the format it gets.
    m_context->request_sample_fmt = AV_SAMPLE_FMT_FLTP;
    if (!setup.empty()) {
        // The context frees this buffer itself, so it must come from libavutil's allocator, with
        // zeroed padding after the data.
        m_context->extradata = static_cast<uint8_t*>(av_mallocz(setup.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!m_context->extradata) {
            Close();
            return false;
        }
        std::memcpy(m_context->extradata, setup.data(), setup.size());
        m_context->extradata_size = int(setup.size());
    }
    if (avcodec_open2(m_context, codec, nullptr) < 0) {
        Close();
        return false;
    }
    return true;
}

void LavcAudioDecoder::Close()
{
    // These calls accept null and reset the pointers, so a half-finished Open or a second Close is
    // harmless.
    av_packet_free(&m_packet);
    av_frame_free(&m_frame);
    avcodec_free_context(&m_context);
    m_taken = 0;
}

// True can also mean that no samples came out; Pending tells the difference.
bool LavcAudioDecoder::Send(const uint8_t* data, int size)
{
    if (!m_context || !data || size <= 0) return false;
    av_frame_unref(m_frame);
    m_taken = 0;
    // The decoders read up to AV_INPUT_BUFFER_PADDING_SIZE bytes past the
    // data: it goes through the packet's own padded buffer.
    if (av_new_packet(m_packet, size) < 0) return false;
    std::memcpy(m_packet->data, data, size_t(size));
    const int sent = avcodec_send_packet(m_context, m_packet);
    av_packet_unref(m_packet);
    if (sent < 0) {
        // A decoder that failed a packet may still hold its output state:
        // nothing of it is handed out.
        while (avcodec_receive_frame(m_context, m_frame) == 0) av_frame_unref(m_frame);
        return false;
    }
    const int received = avcodec_receive_frame(m_context, m_frame);
    if (received == AVERROR(EAGAIN)) return true;   // a packet without samples (the first Vorbis one)
    if (received < 0) return false;
    const auto format = AVSampleFormat(m_frame->format);
    if (format != AV_SAMPLE_FMT_FLTP && format != AV_SAMPLE_FMT_FLT) {
        av_frame_unref(m_frame);
        return false;
    }
    m_channels = m_frame->ch_layout.nb_channels;
    m_rate = m_frame->sample_rate;
    return true;
}

// Counts samples per channel; an unreferenced frame has none.
int LavcAudioDecoder::Pending() const
{
    return m_frame && m_frame->nb_samples > 0 ? m_frame->nb_samples - m_taken : 0;
}

// Room and result are in bytes. With 1024 stereo samples pending and room for 1000, 1000 / 4 = 250
// per channel are written and 774 stay for the next call.
int LavcAudioDecoder::Take(short* pcm, int room, bool firstChannelOnly)
{
    const int pending = Pending();
    if (pending <= 0 || !pcm) return 0;
    const int channels = m_frame->ch_layout.nb_channels;
    const int outChannels = firstChannelOnly ? 1 : channels;
    const int n = std::min(pending, room / (kPcmBytes * outChannels));
    if (n <= 0) return 0;
    if (m_frame->format == AV_SAMPLE_FMT_FLTP) {
        const auto planes = reinterpret_cast<const float* const*>(m_frame->extended_data);
        FloatPlanesTo16(planes, outChannels, m_taken, n, pcm);
    } else {
        // Steps by the source's channel count even when only the first channel is wanted.
        const auto* packed = reinterpret_cast<const float*>(m_frame->data[0]) + size_t(m_taken) * size_t(channels);
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < outChannels; ++c) {
                const float* one = packed + size_t(i) * size_t(channels) + size_t(c);
                FloatPlanesTo16(&one, 1, 0, 1, pcm + size_t(i) * size_t(outChannels) + size_t(c));
            }
    }
    m_taken += n;
    // Both are reset together, so Pending drops to 0 once the frame is used up.
    if (m_taken >= m_frame->nb_samples) av_frame_unref(m_frame), m_taken = 0;
    return n * outChannels * kPcmBytes;
}

}  // namespace Talvo::Play
