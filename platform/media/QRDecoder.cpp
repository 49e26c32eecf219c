/*
 * Looks for a QR code in an image with ZXing and reports the outcome to a delegate. decodeImage()
 * runs decode() at once on the calling thread, then queues a block for the main thread that
 * carries its own copy of the result; the return value and the delegate's call tell the same
 * outcome.
 */
#include "platform/media/QRDecoder.h"

// Texts as UTF-8 (the library's coming default).
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include "platform/foundation/RunLoop.h"

namespace talvo::platform::media {

bool Decoder::decode(const ui::Image& image, const std::vector<std::shared_ptr<FormatReader>>& readers,
                     TwoDDecoderResult& result)
{
    auto bitmap = image.uprightBitmap();
    if (!bitmap || readers.empty()) return false;
    ZXing::BarcodeFormats formats;
    for (const auto& reader : readers)
        if (reader && reader->format() == BarcodeFormat::QRCode) formats |= ZXing::BarcodeFormat::QRCode;
    // An empty format set means every format to ZXing, so it must not reach the reader.
    if (formats.empty()) return false;
    ZXing::DecodeHints hints;
    hints.setFormats(formats);
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    // Premultiplied ARGB words are B, G, R, A bytes here; the alpha is
    // ignored (camera frames are opaque).
    const ZXing::ImageView view(bitmap->data(), bitmap->width(), bitmap->height(), ZXing::ImageFormat::BGRX,
                                bitmap->stride());
    const ZXing::Result found = ZXing::ReadBarcode(view, hints);
    // The caller's result is left unchanged on a failure.
    if (!found.isValid()) return false;
    result.text = found.text();
    result.points.clear();
    const auto& corners = found.position();
    for (int i = 0; i < 4; ++i)
        result.points.push_back({static_cast<double>(corners[i].x), static_cast<double>(corners[i].y)});
    return true;
}

bool Decoder::decodeImage(std::shared_ptr<const ui::Image> image)
{
    if (!image) return false;
    TwoDDecoderResult result;
    const bool found = decode(*image, m_readers, result);
    // Needs the decoder to be owned by a shared_ptr; the block's copy keeps it alive.
    auto self = shared_from_this();
    foundation::dispatchAsyncMain([self, image, found, result] {
        // Looked up only when the block runs, so a delegate that has gone by then is skipped.
        DecoderDelegate* delegate = self->delegate();
        if (!delegate) return;
        if (found)
            delegate->decoder_didDecodeImage_usingSubset_withResult(*self, *image, *image, result);
        else
            delegate->decoder_failedToDecodeImage_usingSubset_reason(*self, *image, *image, kNoCodeFound);
    });
    return found;
}

}  // namespace talvo::platform::media
