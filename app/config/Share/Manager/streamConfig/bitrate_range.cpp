#include "app/config/Share/Manager/streamConfig/bitrate_range.h"

#include <cmath>

namespace talvo::app {
namespace {

// At most three significant bits, the nearest such value (halves away from
// zero); values below 4 stay.
int32_t roundBitrate(double raw)
{
    const int64_t v = static_cast<int64_t>(raw);  // toward zero
    if (v < 4) return static_cast<int32_t>(v);
    const int n = static_cast<int>(std::floor(std::log2(static_cast<double>(v))));
    const int64_t s = int64_t{1} << n;
    const float step = static_cast<float>(s / 4);
    const float q = std::round(static_cast<float>(v) / step);
    return static_cast<int32_t>(step * q);
}

}  // namespace

void get_bitrate_range(int32_t frameRate, int32_t iFrameInterval, int32_t width, int32_t height, int32_t compression,
                       int32_t* minBitrate, int32_t* maxBitrate)
{
    const int64_t f = frameRate;
    int64_t q = iFrameInterval <= 149 ? iFrameInterval : 50;
    // An interval of 0 (a frame rate of 0) divided by zero, and the bounds
    // were an undefined conversion of infinity times 0: taken as 1.
    if (q == 0) q = 1;
    const int32_t area = static_cast<int32_t>(static_cast<uint32_t>(width) * static_cast<uint32_t>(height));
    const double p = static_cast<double>(area) / 101376.0 / static_cast<double>(q);
    const double k = static_cast<double>(q + 2) * static_cast<double>(f);
    const double rawMin = p * (compression == 5 ? 21.0 : 7.0) * k;
    const double rawMax = p * 40.0 * k;
    if (minBitrate != nullptr) *minBitrate = roundBitrate(rawMin);
    if (maxBitrate != nullptr) *maxBitrate = roundBitrate(rawMax);
}

}  // namespace talvo::app
