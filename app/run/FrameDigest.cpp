#include "app/run/FrameDigest.h"

#include <openssl/evp.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <sstream>
#include <thread>

#include "components/player/Player.h"
#include "platform/foundation/RunLoop.h"

namespace talvo::run {

namespace {

std::mutex g_lock;
std::FILE* g_file = nullptr;
int g_left = 0;
int g_written = 0;

std::string md5OfPicture(const FRAME_DECODE_INFO& d)
{
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (!ctx) return {};
    EVP_DigestInit_ex(ctx, EVP_md5(), nullptr);
    for (int plane = 0; plane < 3; ++plane) {
        const unsigned char* row = d.pVideoData[plane];
        if (!row || d.nWidth[plane] <= 0 || d.nHeight[plane] <= 0 || d.nStride[plane] < d.nWidth[plane]) continue;
        for (int y = 0; y < d.nHeight[plane]; ++y, row += d.nStride[plane])
            EVP_DigestUpdate(ctx, row, size_t(d.nWidth[plane]));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(ctx, digest, &length);
    EVP_MD_CTX_free(ctx);
    std::string hex;
    char two[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        hex += two;
    }
    return hex;
}

void onPicture(int index, const FRAME_DECODE_INFO& decode)
{
    if (index != 0) return;
    std::lock_guard<std::mutex> hold(g_lock);
    if (!g_file || g_left <= 0) return;
    if (std::ftell(g_file) == 0) std::fprintf(g_file, "# picture %dx%d\n", decode.nWidth[0], decode.nHeight[0]);
    std::fprintf(g_file, "%s\n", md5OfPicture(decode).c_str());
    std::fflush(g_file);
    --g_left;
    ++g_written;
}

}  // namespace

bool startFrameDigest(const std::string& path, int count)
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_file) std::fclose(g_file);
    g_file = std::fopen(path.c_str(), "w");
    if (!g_file) return false;
    g_left = count;
    g_written = 0;
    Talvo::Mobile::Player::setDecodeTap(&onPicture);
    return true;
}

void stopFrameDigest()
{
    Talvo::Mobile::Player::setDecodeTap(nullptr);
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_file) std::fclose(g_file);
    g_file = nullptr;
}

int frameDigestCount()
{
    std::lock_guard<std::mutex> hold(g_lock);
    return g_written;
}

bool waitPictures(const std::string& line, std::string& text)
{
    std::istringstream words(line);
    std::string command;
    int count = 0;
    double seconds = 30;
    words >> command >> count;
    if (!words || count <= 0) {
        text = "wait-pictures takes a count of pictures and a time-out in seconds";
        return false;
    }
    if (!(words >> seconds)) seconds = 30;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        if (!g_file) {
            text = "no picture digest runs (start talvo-app with --frame-md5 FILE)";
            return false;
        }
    }
    const auto begin = std::chrono::steady_clock::now();
    const auto end = begin + std::chrono::duration<double>(seconds);
    for (;;) {
        talvo::platform::foundation::MainLoop::settle(0.2);
        const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        if (frameDigestCount() >= count) {
            char done[96];
            std::snprintf(done, sizeof done, "window 0 decoded %d pictures in %.1f s", count, waited);
            text = done;
            return true;
        }
        if (std::chrono::steady_clock::now() >= end) {
            text = "window 0 decoded " + std::to_string(frameDigestCount()) + " of " + std::to_string(count) +
                   " pictures in " + std::to_string(int(seconds)) + " s";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace talvo::run
