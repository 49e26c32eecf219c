/*
 * Keeps the names and sizes of the stream resolutions in three constant arrays that share one row
 * number, and turns a size into that number and back. res2idx searches both size tables for the
 * row. idx2res reads the size of a row under the wanted standard, and idx2res2 packs that answer
 * into one integer.
 */
#include "app/config/Share/Manager/streamConfig/resolution.h"

namespace talvo::app {

const char* const s_resolutionName[kResolutionRows] = {
    "D1",   "HD1",  "BCIF",  "CIF",   "QCIF",  "VGA",  "QVGA",  "SVCD", "QQVGA", "SVGA", "XVGA",
    "WXGA", "SXGA", "WSXGA", "UXGA",  "WUXGA", "LFT",  "720",   "1080", "1.3M (1280*960)",
    "2.5M (1872*1408)", "5M (3744*1408)", "3M (2048*1536)", "5M (2432*2050)", "1.2M (1216*1024)", "1408*1024",
    "8M (3296*2472)", "5M (2560*1920)", "960H", "960*720", "NHD", "QNHD", "QQNHD"};

// Row 29 ("960*720") holds 960 x 720, the size its name gives.
const ResolutionV s_resolutionPal[kResolutionRows] = {
    {704, 576},   {352, 576},   {704, 288},   {352, 288},   {176, 144},   {640, 480},  {320, 240},
    {480, 480},   {160, 128},   {800, 592},   {1024, 768},  {1280, 800},  {1280, 1024}, {1600, 1024},
    {1600, 1200}, {1900, 1200}, {240, 192},   {1280, 720},  {1920, 1080}, {1280, 960},  {1872, 1408},
    {3744, 1408}, {2048, 1536}, {2432, 2050}, {1216, 1024}, {1408, 1024}, {3296, 2472}, {2560, 1920},
    {960, 576},   {960, 720},   {640, 360},   {320, 180},   {160, 90}};

// Differs from the PAL table in rows 0 to 4 and 28 only: row 3 is 352 x 240 here and 352 x 288
// there.
const ResolutionV s_resolutionNtsc[kResolutionRows] = {
    {704, 480},   {352, 480},   {704, 240},   {352, 240},   {176, 120},   {640, 480},  {320, 240},
    {480, 480},   {160, 128},   {800, 592},   {1024, 768},  {1280, 800},  {1280, 1024}, {1600, 1024},
    {1600, 1200}, {1900, 1200}, {240, 192},   {1280, 720},  {1920, 1080}, {1280, 960},  {1872, 1408},
    {3744, 1408}, {2048, 1536}, {2432, 2050}, {1216, 1024}, {1408, 1024}, {3296, 2472}, {2560, 1920},
    {960, 480},   {960, 720},   {640, 360},   {320, 180},   {160, 90}};

int res2idx(ResolutionV size)
{
    for (int row = 0; row < kResolutionRows; ++row) {
        const ResolutionV& n = s_resolutionNtsc[row];
        // Both sides must match exactly. 704 x 576 misses here in row 0 but matches the PAL entry
        // below, so it also gives row 0.
        if (n.width == size.width && n.height == size.height) return row;
        const ResolutionV& p = s_resolutionPal[row];
        if (p.width == size.width && p.height == size.height) return row;
    }
    return -1;
}

const ResolutionV& idx2res(int row, int standard)
{
    // The row is not checked, so a -1 from res2idx must be caught before it gets here.
    return standard == 0 ? s_resolutionPal[row] : s_resolutionNtsc[row];
}

uint64_t idx2res2(int row, int standard)
{
    const ResolutionV& r = idx2res(row, standard);
    // The step through uint32_t keeps a negative width from spreading its sign into the height's
    // half.
    return static_cast<uint64_t>(static_cast<uint32_t>(r.width)) |
           (static_cast<uint64_t>(static_cast<uint32_t>(r.height)) << 32);
}

}  // namespace talvo::app
