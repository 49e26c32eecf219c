// The sample-rate converter: its errors, output sizes and filter, and its
// accuracy against swresample (through ffmpeg) on a sweep.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "media/streamconvertor/Resample.h"
#include "media/streamconvertor/tests/ConvTestUtil.h"

using namespace Talvo::StreamConvertor;

namespace {

struct Resampler {
    void* h = nullptr;
    int inRate;
    Resampler(int in, int out) : inRate(in)
    {
        Resample_init(&h);
        Resample_setFormat(h, {in, out, 2});
    }
    ~Resampler() { Resample_deInit(h); }

    std::vector<int16_t> run(std::vector<int16_t> in, size_t block = 320)
    {
        std::vector<int16_t> out;
        std::vector<int16_t> buf(block * 8 + 16);
        for (size_t at = 0; at < in.size(); at += block) {
            const size_t n = std::min(block, in.size() - at);
            PcmFrame pin{in.data() + at, inRate, static_cast<int>(n * 2), 16, 2, 1};
            PcmFrame pout{buf.data(), 0, static_cast<int>(buf.size() * 2), 16, 2, 1};
            EXPECT_EQ(Resample(h, &pin, &pout), RESAMPLE_OK);
            out.insert(out.end(), buf.begin(), buf.begin() + pout.length / 2);
        }
        return out;
    }
};

// A linear sweep from f0 to f1 Hz over `seconds` at `rate`, amplitude 0.5.
std::vector<int16_t> sweep(int rate, double f0, double f1, double seconds)
{
    const size_t n = static_cast<size_t>(rate * seconds);
    std::vector<int16_t> s(n);
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double phase = 2 * M_PI * (f0 * t + (f1 - f0) * t * t / (2 * seconds));
        s[i] = static_cast<int16_t>(std::lround(16384 * std::sin(phase)));
    }
    return s;
}

// swresample's conversion of the same samples, through ffmpeg.
std::vector<int16_t> swresample(const std::vector<int16_t>& in, int from, int to, const talvo::test::TempDir& dir)
{
    const std::string a = dir.file("in.raw");
    const std::string b = dir.file("out.raw");
    talvo::test::writeFile(a, std::string(reinterpret_cast<const char*>(in.data()), in.size() * 2));
    talvo::test::runCommand("ffmpeg -v error -nostdin -y -f s16le -ar " + std::to_string(from) + " -ac 1 -i '" + a +
                            "' -af aresample=" + std::to_string(to) + ":resampler=swr -f s16le '" + b + "'");
    const std::string o = talvo::test::readFile(b);
    std::vector<int16_t> out(o.size() / 2);
    std::memcpy(out.data(), o.data(), out.size() * 2);
    return out;
}

// The windowed-sinc taps that delay a signal by d samples: ref delayed by d
// at index i is the sum over j of ref[i + first + j] * taps[j]. The
// fractional part of the delay is the same at every index, so the taps are
// worked out once per delay rather than once per sample.
struct DelayTaps {
    static constexpr int kHalf = 48;
    long first = 0;
    double taps[2 * kHalf] = {};
    explicit DelayTaps(double d)
    {
        const double whole = std::floor(-d);
        const double frac = -d - whole;  // in [0, 1)
        first = static_cast<long>(whole) - kHalf + 1;
        for (int j = 0; j < 2 * kHalf; ++j) {
            const double x = frac + kHalf - 1 - j;
            const double sinc = std::abs(x) < 1e-12 ? 1.0 : std::sin(M_PI * x) / (M_PI * x);
            const double w = 0.42 + 0.5 * std::cos(M_PI * x / kHalf) + 0.08 * std::cos(2 * M_PI * x / kHalf);
            taps[j] = sinc * w;
        }
    }
    double at(const std::vector<int16_t>& ref, size_t i) const
    {
        double sum = 0;
        const long n = static_cast<long>(ref.size());
        for (int j = 0; j < 2 * kHalf; ++j) {
            const long k = static_cast<long>(i) + first + j;
            if (k < 0 || k >= n) continue;
            sum += ref[static_cast<size_t>(k)] * taps[j];
        }
        return sum;
    }
};

double snrAt(const std::vector<int16_t>& ours, const std::vector<int16_t>& ref, double d)
{
    const DelayTaps taps(d);
    double sig = 0;
    double err = 0;
    const size_t from = 400;
    const size_t to = std::min(ours.size(), ref.size()) - 400;
    for (size_t i = from; i < to; ++i) {
        const double r = taps.at(ref, i);
        sig += r * r;
        err += (ours[i] - r) * (ours[i] - r);
    }
    return err > 0 ? 10 * std::log10(sig / err) : 200;
}

// The best signal-to-error ratio (dB) of ours against ref over delays around
// `nominal` output samples: a coarse search, then a fine one around the best.
double snrAgainst(const std::vector<int16_t>& ours, const std::vector<int16_t>& ref, double nominal)
{
    double best = -1e9;
    double bestDelay = nominal;
    for (double d = nominal - 2; d <= nominal + 2; d += 0.25) {
        const double snr = snrAt(ours, ref, d);
        if (snr > best) {
            best = snr;
            bestDelay = d;
        }
    }
    for (double d = bestDelay - 0.25; d <= bestDelay + 0.25; d += 1.0 / 32) best = std::max(best, snrAt(ours, ref, d));
    return best;
}

}  // namespace

TEST(Resample, ArgumentErrors)
{
    void* h = nullptr;
    ASSERT_EQ(Resample_init(&h), RESAMPLE_OK);
    EXPECT_EQ(Resample_setFormat(h, {-1, 8000, 2}), RESAMPLE_ERR_NULL);
    EXPECT_EQ(Resample_setFormat(h, {8000, 16000, 1}), RESAMPLE_ERR_LENGTH);
    ASSERT_EQ(Resample_setFormat(h, {8000, 16000, 2}), RESAMPLE_OK);
    int16_t in[4] = {1, 2, 3, 4};
    int16_t out[32];
    PcmFrame pin{in, 8000, 8, 16, 2, 1};
    PcmFrame pout{out, 0, sizeof out, 16, 2, 1};
    EXPECT_EQ(Resample(h, nullptr, &pout), RESAMPLE_ERR_NULL);
    PcmFrame empty = pin;
    empty.length = 0;
    EXPECT_EQ(Resample(h, &empty, &pout), RESAMPLE_ERR_LENGTH);
    PcmFrame narrow = pin;
    narrow.blockAlign = 1;
    EXPECT_EQ(Resample(h, &narrow, &pout), RESAMPLE_ERR_ALIGN);
    PcmFrame stereo = pin;
    stereo.channels = 2;
    pout.length = sizeof out;
    EXPECT_EQ(Resample(h, &stereo, &pout), RESAMPLE_ERR_CHANNELS);
    EXPECT_EQ(pout.length, static_cast<int>(sizeof out));  // nothing produced
    // An output area too small for what the input can give is refused whole.
    PcmFrame small{out, 0, 10, 16, 2, 1};
    EXPECT_EQ(Resample(h, &pin, &small), RESAMPLE_ERR_CAPACITY);
    pout.length = sizeof out;
    EXPECT_EQ(Resample(h, &pin, &pout), RESAMPLE_OK);
    EXPECT_EQ(pout.length, 16);
    EXPECT_EQ(pout.sampleRate, 16000);
    // The input rate is the record's: at 16 kHz in the copy keeps the count;
    // a record without a rate is refused (it would never move the phase).
    PcmFrame same = pin;
    same.sampleRate = 16000;
    pout.length = sizeof out;
    EXPECT_EQ(Resample(h, &same, &pout), RESAMPLE_OK);
    EXPECT_EQ(pout.length, 8);
    PcmFrame noRate = pin;
    noRate.sampleRate = 0;
    EXPECT_EQ(Resample(h, &noRate, &pout), RESAMPLE_ERR_LENGTH);
    EXPECT_EQ(Resample_deInit(h), RESAMPLE_OK);
    EXPECT_EQ(Resample_deInit(nullptr), RESAMPLE_ERR_NULL);
}

TEST(Resample, OutputCountsFollowTheRates)
{
    struct Case {
        int in, out;
        size_t samples, expect;
    };
    const Case cases[] = {
        {8000, 11000, 320, 440},    // 440 per 320 on average
        {8000, 11025, 8000, 11025},
        {8000, 16000, 320, 640},
        {16000, 8000, 320, 160},
        {48000, 44100, 4800, 4410},
        {8000, 8000, 320, 320},
    };
    for (const Case& c : cases) {
        Resampler r(c.in, c.out);
        std::vector<int16_t> in(c.samples * 10, 100);
        const auto out = r.run(in, c.samples);
        EXPECT_NEAR(static_cast<double>(out.size()), static_cast<double>(c.expect * 10), 1.0) << c.in << "->" << c.out;
    }
}

TEST(Resample, LowPassTapsAreSymmetricWithUnitGain)
{
    Resampler r(8000, 44100);
    const short* taps = ResampleTaps(r.h);
    long sum = 0;
    for (int i = 0; i < kResampleTaps; ++i) {
        EXPECT_EQ(taps[i], taps[kResampleTaps - 1 - i]);
        sum += taps[i];
    }
    // Q15: the taps of a unit-gain low-pass add up to about 32768.
    EXPECT_NEAR(static_cast<double>(sum), 32768.0, 32768.0 * 0.02);
    // A constant passes unchanged once the filter is full.
    const auto out = r.run(std::vector<int16_t>(2000, 10000));
    EXPECT_NEAR(out[out.size() - 10], 10000, 200);
}

struct SweepCase {
    int in;
    int out;
    double f1;        // top of the sweep, Hz
    double minSnrDb;
    double delay;     // our delay against swresample, output samples
};

class ResampleSweep : public ::testing::TestWithParam<SweepCase> {};

// A sinc-interpolated delay search over every output sample.
TEST_P(ResampleSweep, MatchesSwresampleInBand)
{
    if (!talvo::test::haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is needed";
    const SweepCase& c = GetParam();
    talvo::test::TempDir dir("sc_sweep");
    const auto in = sweep(c.in, 100, c.f1, 1.0);
    Resampler r(c.in, c.out);
    const auto ours = r.run(in);
    const auto ref = swresample(in, c.in, c.out, dir);
    ASSERT_GT(ref.size(), 1000u);
    const double snr = snrAgainst(ours, ref, c.delay);
    RecordProperty("snr_db", std::to_string(snr));
    EXPECT_GE(snr, c.minSnrDb) << c.in << " -> " << c.out;
}

// The parabolic interpolation holds 40 dB against swresample up to an eighth
// of the input rate (1 kHz for 8 kHz sources; downsampling 48 to 44.1 kHz up
// to 4 kHz); a sweep to 3 kHz of an 8 kHz source still gives about 19 dB.
INSTANTIATE_TEST_SUITE_P(Rates, ResampleSweep,
                         ::testing::Values(SweepCase{8000, 16000, 1000, 40, 33.5},
                                           SweepCase{8000, 11025, 1000, 40, 32.9},
                                           SweepCase{8000, 44100, 1000, 40, 37.0},
                                           SweepCase{16000, 8000, 2000, 40, 0.5},
                                           SweepCase{48000, 44100, 4000, 40, 1.0},
                                           SweepCase{8000, 16000, 3000, 18, 33.5}));
