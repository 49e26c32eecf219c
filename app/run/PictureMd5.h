// The MD5 of a decoded picture as I420: the Y, U and V planes row by row
// without their padding, as ffmpeg's framemd5 of yuv420p hashes a frame, in
// lower-case hexadecimal (empty when the digest cannot be made). Header
// only: the run's program and the tests that judge shown pictures by
// ffmpeg use it; they link OpenSSL's crypto library.
#pragma once

#include <openssl/evp.h>

#include <cstddef>
#include <cstdio>
#include <string>

#include "components/player/Player.h"

namespace talvo::run {

inline std::string pictureMd5(const FRAME_DECODE_INFO& d)
{
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (!ctx) return {};
    EVP_DigestInit_ex(ctx, EVP_md5(), nullptr);
    for (int plane = 0; plane < 3; ++plane) {
        const unsigned char* row = d.pVideoData[plane];
        if (!row || d.nWidth[plane] <= 0 || d.nHeight[plane] <= 0 || d.nStride[plane] < d.nWidth[plane]) continue;
        for (int y = 0; y < d.nHeight[plane]; ++y, row += d.nStride[plane])
            EVP_DigestUpdate(ctx, row, static_cast<std::size_t>(d.nWidth[plane]));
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

}  // namespace talvo::run
