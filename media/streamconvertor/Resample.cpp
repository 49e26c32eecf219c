/*
 * Converts mono 16-bit PCM from one sample rate to another, block by block, with its state in a
 * heap context behind a void handle. Resample_init creates the context, Resample_setFormat must
 * then supply the output rate and block align, and Resample takes each successive block until
 * Resample_deInit frees the context. The phase, the last two input samples and the filter ring
 * carry over from block to block, so a stream may be cut anywhere between samples. Nothing here
 * locks a handle.
 */
#include "media/streamconvertor/Resample.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace Talvo {
namespace StreamConvertor {

namespace {

constexpr int kDefaultRate = 8000;
constexpr double kPi = 3.14159265358979;
constexpr double kTwoPi = 6.28318530717958;
constexpr int kQ15 = 32768;
constexpr int kRingMask = kResampleTaps - 1;
constexpr int kCutoffMarginHz = 200;
constexpr int32_t kFilterClip = 1 << 24;

// phase / outRate is how far the next output lies past x0, as a fraction of one input step.
// ringIndex is the slot the next filter input overwrites, which holds the oldest sample.
struct ResampleContext {
    short taps[kResampleTaps];
    short ring[kResampleTaps];
    short x0;
    short xm1;
    int inRate;
    int outRate;
    int phase;
    int blockAlign;
    int ringIndex;
};

short clamp16(int64_t v)
{
    return static_cast<short>(std::clamp<int64_t>(v, -32768, 32767));
}

void designLowPass(ResampleContext& c)
{
    // The cutoff as a fraction of the output rate, 200 Hz below half the input rate: 8000 to 16000
    // gives 3800 / 16000 = 0.2375.
    const double fc = (c.inRate / 2.0 - kCutoffMarginHz) / c.outRate;
    for (int i = 0; i < kResampleTaps / 2; ++i) {
        // With an even number of taps t runs from -31.5 to -0.5 and is never 0, so the division
        // below needs no special case.
        const double t = i - (kResampleTaps - 1) / 2.0;
        const double w = 0.5 * (1.0 - std::cos(kTwoPi * i / (kResampleTaps - 1)));
        double h = w * std::sin(kTwoPi * fc * t) / (kPi * t) * kQ15;
        h = h > 0 ? h - 0.5 : h + 0.5;
        const short tap = clamp16(static_cast<int64_t>(h));
        c.taps[i] = tap;
        c.taps[kResampleTaps - 1 - i] = tap;
    }
}

short filterStep(ResampleContext& c, int sample)
{
    c.ring[c.ringIndex] = static_cast<short>(sample);
    c.ringIndex = (c.ringIndex + 1) & kRingMask;
    int32_t y = 0;
    for (int k = 0; k < kResampleTaps; ++k) {
        // Shifting each product by 6 keeps the sum in 32 bits: a product is at most 2^30, so 64
        // shifted terms stay within 2^30. The final shift by 9 completes the Q15 scaling.
        y += (static_cast<int32_t>(c.taps[k]) * c.ring[(c.ringIndex + k) & kRingMask]) >> 6;
    }
    // 2^24 >> 9 is 32768, the first value a short cannot hold.
    if (y >= kFilterClip) return 32767;
    if (y < -kFilterClip) return -32768;
    return static_cast<short>(y >> 9);
}

// The parabola through x-1, x0, x1 at the fraction mu (Q15) past x0.
short interpolate(const ResampleContext& c, int x1, int mu)
{
    // m is mu squared in Q15. With x-1, x0, x1 = 0, 100, 200 and mu = 16384 (one half), m is 8192
    // and y is 100 + 50 = 150.
    const int64_t m = (2LL * mu * mu) >> 16;
    const int64_t y = c.x0 + (((((m + mu) * x1 + (m - mu) * c.xm1) >> 1) - m * c.x0) >> 15);
    return clamp16(y);
}

}  // namespace

int ResampleMaxOutput(int inBytes, int inAlign, const ResampleFormat& format)
{
    if (inBytes <= 0 || inAlign < 2 || format.inRate <= 0 || format.outRate <= 0) return 0;
    const int64_t samples = inBytes / inAlign;
    // Each input sample yields at most ceil(out / in) outputs when upsampling
    // (the phase carries less than one step over) and at most one otherwise.
    const int64_t perSample = format.inRate >= format.outRate ? 1 : (format.outRate + format.inRate - 1) / format.inRate;
    // From 44100 to 8000, 441 samples give min(441, 80 + 2) = 82. Resample refuses an output
    // buffer below this bound, even where the real count would be a little lower.
    const int64_t bound = std::min<int64_t>(samples * perSample,
                                            samples * format.outRate / format.inRate + 2 * perSample);
    const int64_t bytes = bound * format.blockAlign;
    return bytes > INT32_MAX ? INT32_MAX : static_cast<int>(bytes);
}

int Resample_init(void** handle)
{
    if (handle == nullptr) return RESAMPLE_ERR_NULL;
    // The zeroes are the starting state: silent history and phase 0. blockAlign is 0 too, so
    // Resample refuses to work until Resample_setFormat has run.
    auto* c = static_cast<ResampleContext*>(std::calloc(1, sizeof(ResampleContext)));
    if (c == nullptr) return RESAMPLE_ERR_NULL;
    c->inRate = kDefaultRate;
    c->outRate = kDefaultRate;
    *handle = c;
    return RESAMPLE_OK;
}

int Resample_setFormat(void* handle, ResampleFormat format)
{
    if (handle == nullptr || format.inRate < 0 || format.outRate < 0) return RESAMPLE_ERR_NULL;
    if (format.blockAlign < 2) return RESAMPLE_ERR_LENGTH;
    auto& c = *static_cast<ResampleContext*>(handle);
    c.inRate = format.inRate;
    c.outRate = format.outRate;
    c.blockAlign = format.blockAlign;
    // The taps are built only here, from the rates given to this call. Phase, history and ring are
    // left as they are.
    if (c.inRate < c.outRate) designLowPass(c);
    return RESAMPLE_OK;
}

int Resample(void* handle, PcmFrame* in, PcmFrame* out)
{
    if (handle == nullptr || in == nullptr || out == nullptr || in->data == nullptr || out->data == nullptr) {
        return RESAMPLE_ERR_NULL;
    }
    if (in->length <= 0) return RESAMPLE_ERR_LENGTH;
    if (in->blockAlign < 2) return RESAMPLE_ERR_ALIGN;
    if (in->channels != 1) return RESAMPLE_ERR_CHANNELS;
    auto& c = *static_cast<ResampleContext*>(handle);
    // The input rate is the input record's. A rate of 0 would never move the
    // phase (the loop would not end) and divides by zero: refused.
    c.inRate = in->sampleRate;
    if (c.inRate <= 0 || c.outRate <= 0 || c.blockAlign < 2) return RESAMPLE_ERR_LENGTH;
    const ResampleFormat format{c.inRate, c.outRate, c.blockAlign};
    if (ResampleMaxOutput(in->length, in->blockAlign, format) > out->length) return RESAMPLE_ERR_CAPACITY;

    const auto* src = static_cast<const uint8_t*>(in->data);
    auto* dst = static_cast<uint8_t*>(out->data);
    // A trailing part of a block is dropped, not kept for the next call.
    const int count = in->length / in->blockAlign;
    int produced = 0;
    auto emit = [&](short v) {
        // Two bytes are written per block; with a blockAlign above 2 the others keep what the
        // buffer held. memcpy copes with any alignment.
        std::memcpy(dst + static_cast<size_t>(produced) * c.blockAlign, &v, sizeof v);
        ++produced;
    };
    auto sampleAt = [&](int i) {
        short v;
        std::memcpy(&v, src + static_cast<size_t>(i) * in->blockAlign, sizeof v);
        return v;
    };

    if (c.inRate > c.outRate) {
        for (int i = 0; i < count; ++i) {
            const short x1 = sampleAt(i);
            // At most one output per input. From 16000 to 8000 the phase seen here goes 0, 8000,
            // 0, so every second input emits.
            if (c.phase < c.outRate) {
                emit(interpolate(c, x1, static_cast<int>(static_cast<int64_t>(c.phase) * kQ15 / c.outRate)));
                c.phase += c.inRate;
            }
            c.phase -= c.outRate;
            c.xm1 = c.x0;
            c.x0 = x1;
        }
    } else if (c.inRate == c.outRate) {
        for (int i = 0; i < count; ++i) {
            emit(sampleAt(i));
        }
        // Copied samples do not enter the history, so it is cleared: a later change of rate then
        // starts from silence instead of from old samples.
        c.x0 = 0;
        c.xm1 = 0;
    } else {
        for (int i = 0; i < count; ++i) {
            const short x1 = sampleAt(i);
            // From 8000 to 16000 each input emits twice, at mu 0 and 16384; the phase then reaches
            // 16000 and the loop ends.
            do {
                const int mu = static_cast<int>(static_cast<int64_t>(c.phase) * kQ15 / c.outRate);
                emit(filterStep(c, interpolate(c, x1, mu)));
                c.phase += c.inRate;
            } while (c.phase < c.outRate);
            c.phase -= c.outRate;
            c.xm1 = c.x0;
            c.x0 = x1;
        }
    }

    out->sampleRate = c.outRate;
    out->bitsPerSample = 16;
    out->blockAlign = c.blockAlign;
    out->channels = 1;
    out->length = produced * c.blockAlign;
    return RESAMPLE_OK;
}

// Feeds the same ring as Resample, so using both on one handle mixes their samples in the filter.
int Fir_lp_filter(void* handle, int sample, short* out)
{
    if (handle == nullptr || out == nullptr) return RESAMPLE_ERR_NULL;
    *out = filterStep(*static_cast<ResampleContext*>(handle), sample);
    return RESAMPLE_OK;
}

int Resample_deInit(void* handle)
{
    if (handle == nullptr) return RESAMPLE_ERR_NULL;
    std::free(handle);
    return RESAMPLE_OK;
}

// The pointer leads into the context and is valid only until Resample_deInit.
const short* ResampleTaps(void* handle)
{
    return handle != nullptr ? static_cast<ResampleContext*>(handle)->taps : nullptr;
}

}  // namespace StreamConvertor
}  // namespace Talvo
