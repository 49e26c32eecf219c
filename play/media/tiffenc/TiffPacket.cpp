// The TIFF encoder library the snapshot writer loads by name
// ("libtiffenc.so"): a packed planar YUV 4:2:0 picture in, an uncompressed
// RGB TIFF (8 bits a sample, one strip per row) out, made in memory with
// libtiff. The pixels are converted as the BMP writer converts them.
#include <tiffio.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "play/media/ColorSpace.h"
#include "play/media/TiffPacket.h"

namespace {

// Largest width or height QXS_Packet_Open accepts. At this limit one converted row takes 65535 * 3
// = 196605 bytes.
constexpr int kMaxSide = 65535;
constexpr int kSamplesPerPixel = QXS_SAMPLES_RGB;

// One encoder handle: the picture size fixed at open, plus a growable memory file that libtiff
// fills through the procs below. It is reused by each QXS_Packet_Start, which empties the bytes
// first.
struct Packet {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> bytes;  // the TIFF file
    toff_t position = 0;
};

// The file is only written, from empty, so there is nothing to hand back.
tmsize_t readProc(thandle_t, void*, tmsize_t)
{
    return 0;
}

tmsize_t writeProc(thandle_t handle, void* data, tmsize_t size)
{
    auto* p = static_cast<Packet*>(handle);
    // Only a write that ends past the current size grows the file. With 500 bytes held, 4 bytes
    // written at position 4 end at 8 and overwrite in place, which libtiff relies on to patch the
    // header once the directory's place is known.
    const size_t end = static_cast<size_t>(p->position) + static_cast<size_t>(size);
    if (end > p->bytes.size()) {
        p->bytes.resize(end);
    }
    std::memcpy(p->bytes.data() + p->position, data, static_cast<size_t>(size));
    p->position = end;
    return size;
}

// Moves the position without growing the file. If it lands past the end, the resize in the next
// writeProc fills the gap with zeros.
toff_t seekProc(thandle_t handle, toff_t offset, int whence)
{
    auto* p = static_cast<Packet*>(handle);
    toff_t base = 0;
    if (whence == SEEK_CUR) {
        base = p->position;
    } else if (whence == SEEK_END) {
        base = p->bytes.size();
    }
    p->position = base + offset;
    return p->position;
}

// The memory belongs to the Packet and must outlive the TIFF handle, so nothing is released here.
int closeProc(thandle_t)
{
    return 0;
}

toff_t sizeProc(thandle_t handle)
{
    return static_cast<Packet*>(handle)->bytes.size();
}

// Zero tells libtiff that the file cannot be mapped.
int mapProc(thandle_t, void**, toff_t*)
{
    return 0;
}

void unmapProc(thandle_t, void*, toff_t) {}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void* QXS_Packet_Open(QXS_PACKET_PARAM* param)
{
    // Any other layout, sample count, compression or photometric is refused here, because
    // QXS_Packet_Start converts and tags the picture for this one combination without checking
    // again.
    if (param == nullptr || param->inputLayout != QXS_LAYOUT_PLANAR_420 || param->samplesPerPixel != QXS_SAMPLES_RGB ||
        param->compression != QXS_COMPRESSION_NONE || param->photometric != QXS_PHOTOMETRIC_RGB || param->width < 1 ||
        param->height < 1 || param->width > kMaxSide || param->height > kMaxSide) {
        return nullptr;
    }
    auto* p = new (std::nothrow) Packet;
    if (p != nullptr) {
        p->width = param->width;
        p->height = param->height;
    }
    return p;
}

__attribute__((visibility("default"))) int QXS_Packet_Start(void* handle, QXS_PACKET_INPUT* input, QXS_PACKET_OUTPUT* output)
{
    auto* p = static_cast<Packet*>(handle);
    if (p == nullptr || input == nullptr || output == nullptr || input->planes[0] == nullptr ||
        input->planes[1] == nullptr || input->planes[2] == nullptr) {
        return -1;
    }
    // Set before any work, so that a failure past this point leaves a length of zero.
    output->length = 0;
    p->bytes.clear();
    p->position = 0;
    TIFF* tiff = TIFFClientOpen("snapshot", "w", p, readProc, writeProc, seekProc, closeProc, sizeProc, mapProc,
                                unmapProc);
    if (tiff == nullptr) {
        return -1;
    }
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(p->width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(p->height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, kSamplesPerPixel);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 1);
    // Chroma width rounds up for odd pictures: 5 pixels across need 3 chroma samples. The planes
    // have no row padding, so row 3 of that picture starts at luma byte 15 and chroma byte 3.
    const int cw = (p->width + 1) / 2;
    std::vector<unsigned char> row(static_cast<size_t>(p->width) * kSamplesPerPixel);
    bool ok = true;
    for (int y = 0; y < p->height && ok; ++y) {
        // Converts one row per call. Rows 0 and 1 both use chroma row 0, through y / 2.
        Talvo::Play::yv12_to_rgb24_c(row.data(), p->width, input->planes[0] + static_cast<size_t>(y) * p->width,
                                     input->planes[1] + static_cast<size_t>(y / 2) * cw,
                                     input->planes[2] + static_cast<size_t>(y / 2) * cw, p->width, cw, p->width, 1);
        for (size_t i = 0; i < row.size(); i += kSamplesPerPixel) {
            std::swap(row[i], row[i + 2]);  // blue-green-red to red-green-blue
        }
        ok = TIFFWriteScanline(tiff, row.data(), static_cast<uint32_t>(y), 0) == 1;
    }
    // Closed also after a failed row, to free the handle. Closing writes the outstanding parts of
    // the file through writeProc, so the size and address of the bytes are final only afterwards.
    TIFFClose(tiff);
    if (!ok || p->bytes.size() > INT32_MAX) {
        return -1;
    }
    // The output borrows the Packet's buffer: it is valid until the next QXS_Packet_Start or the
    // QXS_Packet_Close of this handle.
    output->data = p->bytes.data();
    output->length = static_cast<int32_t>(p->bytes.size());
    return 0;
}

// Frees the Packet and with it the bytes the last output pointed to; a null handle is accepted.
__attribute__((visibility("default"))) void QXS_Packet_Close(void* handle)
{
    delete static_cast<Packet*>(handle);
}

}  // extern "C"
