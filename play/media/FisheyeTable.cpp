/*
 * Binds the linked fisheye and post-processing functions into one static table on the first call
 * and returns it by const reference. Concurrent first callers wait in call_once until all pointers
 * are set, so none sees a half-filled table.
 */
#include "play/media/FisheyeTable.h"

#include <mutex>

namespace Talvo::Play {

const FisheyeFunctions& GetFisheyeFunctions()
{
    static FisheyeFunctions table;
    static std::once_flag once;
    std::call_once(once, [] {
        table.getMemSize = &Fisheye_GetMemSize;
        table.createHandle = &Fisheye_CreateHandle;
        table.deleteHandle = &Fisheye_DeleteHandle;
        table.deWarp = &Fisheye_DeWarp;
        table.setParam = &Fisheye_SetParam;
        table.getParam = &Fisheye_GetParam;
        table.eptzUpdate = &Fisheye_EptzUpdate;
        table.deInterlace = &POSTPROCESS_deInterlace;
        table.rotate = &POSTPROCESS_rotate;
        table.lumaStretch = &POSTPROCESS_lumaStretch;
        table.adjustLum = &POSTPROCESS_adjust_lum;
        table.adjustHueSat = &POSTPROCESS_adjust_hueSat;
    });
    return table;
}

}  // namespace Talvo::Play
