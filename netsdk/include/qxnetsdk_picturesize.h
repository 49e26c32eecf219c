// The picture sizes of the devices by image-size code: the frame size in
// PAL and in NTSC, and the names the encode configuration texts use. One
// table for every user: the capability readers turn image-size masks into
// resolutions with it, the configuration converter turns names into codes.
// A mask bit i selects code i; codes 0 to 31 are reachable by a mask, the
// rows after them only by name or by code.
#pragma once

#include <cstddef>
#include <cstdint>

enum QX_VIDEO_STANDARD : int { QX_VIDEO_STANDARD_PAL = 0, QX_VIDEO_STANDARD_NTSC = 1 };

struct QX_PICTURE_SIZE_ROW {
    int code;
    uint16_t palWidth, palHeight;
    uint16_t ntscWidth, ntscHeight;
    const char* name;      // the name written for the code ("" when it has none)
    const char* altName;   // a second name read as the code (null when none)
};

// Codes 0 to 38 by size; codes 0 to 32 carry names. Where the name of a code
// and its frame size disagree (23, 30 to 32), each keeps what its own users
// expect: masks give the sizes, texts give the names.
inline constexpr QX_PICTURE_SIZE_ROW kQxPictureSizes[] = {
    {0, 704, 576, 704, 480, "D1", nullptr},
    {1, 352, 576, 352, 480, "HD1", nullptr},
    {2, 704, 288, 704, 240, "BCIF", "2CIF"},
    {3, 352, 288, 352, 240, "CIF", nullptr},
    {4, 176, 144, 176, 120, "QCIF", nullptr},
    {5, 640, 480, 640, 480, "VGA", nullptr},
    {6, 320, 240, 320, 240, "QVGA", nullptr},
    {7, 480, 480, 480, 480, "SVCD", nullptr},
    {8, 160, 128, 160, 128, "QQVGA", nullptr},
    {9, 800, 592, 800, 592, "SVGA", nullptr},
    {10, 1024, 768, 1024, 768, "XVGA", nullptr},
    {11, 1280, 800, 1280, 800, "WXGA", nullptr},
    {12, 1280, 1024, 1280, 1024, "SXGA", nullptr},
    {13, 1600, 1024, 1600, 1024, "WSXGA", nullptr},
    {14, 1600, 1200, 1600, 1200, "UXGA", nullptr},
    {15, 1920, 1200, 1920, 1200, "WUXGA", nullptr},
    {16, 240, 192, 240, 192, "ND1", nullptr},
    {17, 1280, 720, 1280, 720, "720", nullptr},
    {18, 1920, 1080, 1920, 1080, "1080", nullptr},
    {19, 1280, 960, 1280, 960, "1_3M", "1280x960"},
    {20, 1872, 1408, 1872, 1408, "2_5M", "1872x1408"},
    {21, 3744, 1408, 3744, 1408, "5M", "3744x1408"},
    {22, 2048, 1536, 2048, 1536, "3M", "2048x1536"},
    {23, 2432, 2050, 2432, 2050, "5_0M", "2432x2048"},
    {24, 1216, 1024, 1216, 1024, "1_2M", "1216x1024"},
    {25, 1408, 1024, 1408, 1024, "1408x1024", nullptr},
    {26, 3296, 2472, 3296, 2472, "3296x2472", nullptr},
    {27, 2560, 1920, 2560, 1920, "5_1M", "2560x1920"},
    {28, 960, 576, 960, 480, "960H", nullptr},
    {29, 960, 720, 960, 720, "DV720P", nullptr},
    {30, 640, 360, 640, 360, "2560x1600", nullptr},
    {31, 320, 180, 320, 180, "2336x1752", nullptr},
    {32, 160, 90, 160, 90, "2592x2048", nullptr},
    {33, 960, 540, 960, 540, "", nullptr},
    {34, 640, 352, 640, 352, "", nullptr},
    {35, 640, 400, 640, 400, "", nullptr},
    {36, 320, 192, 320, 192, "", nullptr},
    {37, 320, 176, 320, 176, "", nullptr},
    {38, 800, 480, 800, 480, "", nullptr},
};
inline constexpr int kQxPictureSizeCount = static_cast<int>(sizeof kQxPictureSizes / sizeof kQxPictureSizes[0]);
// The code of a missing or unknown name.
inline constexpr int kQxPictureSizeNone = 33;
// The highest code with a name.
inline constexpr int kQxPictureSizeLastNamed = 32;
// Mask bits that select a code.
inline constexpr int kQxPictureSizeMaskBits = 32;

static_assert(kQxPictureSizeCount == 39, "picture sizes 0 to 38");

// The frame size of a code in a video standard (any standard but NTSC counts
// as PAL); false for a code outside the table.
inline bool QxPictureSizeOf(int code, int standard, uint16_t& width, uint16_t& height)
{
    if (code < 0 || code >= kQxPictureSizeCount) return false;
    const QX_PICTURE_SIZE_ROW& row = kQxPictureSizes[code];
    const bool ntsc = standard == QX_VIDEO_STANDARD_NTSC;
    width = ntsc ? row.ntscWidth : row.palWidth;
    height = ntsc ? row.ntscHeight : row.palHeight;
    return true;
}
