// The SG_ functions: plain functions over an opaque packer handle.
#include "media/streampackage/StreamPackage.h"

#include <new>

#include "media/streampackage/Package.h"
#include "media/streampackage/PacketFactory.h"

using Talvo::StreamPackage::CPackage;

namespace {
// A cast from void* checks and adjusts nothing, so the handle must be the CPackage pointer that
// creation gave out.
CPackage* asPackage(SG_HANDLE handle)
{
    return static_cast<CPackage*>(handle);
}
}  // namespace

extern "C" {

SG_HANDLE SG_CreateHandle(int type, SGCreateParam* param)
{
    return Talvo::StreamPackage::CreatePacker(type, param);
}

int SG_CreateHeader(SG_HANDLE handle)
{
    CPackage* p = asPackage(handle);
    if (p == nullptr) {
        return SG_ERR_HANDLE;
    }
    // CreateHeader runs only once Init has succeeded.
    if (p->Init() != 0 || p->CreateHeader(nullptr, 0) != 0) {
        return SG_ERR_PARAM;
    }
    return SG_OK;
}

int SG_InputFrame(SG_HANDLE handle, SGFrameInfo* frame)
{
    CPackage* p = asPackage(handle);
    if (p == nullptr) {
        return SG_ERR_HANDLE;
    }
    // A caller built with another frame layout is refused before any other field is read.
    if (frame == nullptr || frame->size != sizeof(SGFrameInfo)) {
        return SG_ERR_PARAM;
    }
    return p->InputData(frame, 0u);
}

int SG_CreateTailer(SG_HANDLE handle)
{
    CPackage* p = asPackage(handle);
    if (p == nullptr) {
        return SG_ERR_HANDLE;
    }
    // Both calls run whatever the first returns, so a failed trailer does not keep Deinit from
    // happening.
    const int tail = p->CreateTailer(nullptr, 0);
    const int deinit = p->Deinit();
    return (tail != 0 || deinit != 0) ? SG_ERR_PARAM : SG_OK;
}

// The packer's return value is passed on as it is: a length, not an SGResult. The out pointer is
// not checked here.
int SG_GetBackup(SG_HANDLE handle, SGOutputData* out)
{
    CPackage* p = asPackage(handle);
    if (p == nullptr) {
        return SG_ERR_HANDLE;
    }
    return p->GetFileHeader(out);
}

int SG_SetParam(SG_HANDLE handle, int key, const void* param, unsigned size)
{
    CPackage* p = asPackage(handle);
    if (p == nullptr) {
        return SG_ERR_HANDLE;
    }
    if (param == nullptr) {
        return SG_ERR_PARAM;
    }
    return Talvo::StreamPackage::SetPackerParam(p, key, param, size);
}

// The meaning of key and size is left to GetPackerParam; only null pointers are turned away here.
int SG_GetParam(SG_HANDLE handle, int key, void* param, unsigned* size)
{
    CPackage* p = asPackage(handle);
    if (p == nullptr) {
        return SG_ERR_HANDLE;
    }
    if (param == nullptr || size == nullptr) {
        return SG_ERR_PARAM;
    }
    return Talvo::StreamPackage::GetPackerParam(p, key, param, size);
}

// Calls neither CreateTailer nor Deinit itself, so SG_CreateTailer must come first if the output
// is to be finished. The handle must not be used afterwards.
int SG_DestroyHandle(SG_HANDLE handle)
{
    CPackage* p = asPackage(handle);
    if (p == nullptr) {
        return SG_ERR_HANDLE;
    }
    delete p;
    return SG_OK;
}

}  // extern "C"
