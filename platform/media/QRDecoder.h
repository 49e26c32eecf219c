// Reading QR codes from pictures, as the app's barcode scanner helper does
// it: a decoder is given the readers to try (a QR code reader) and a
// delegate, decodes one picture on the calling thread (a camera queue) and
// reports to its delegate on the main thread: the decoded text of the first
// code found, or the failure. The work is ZXing's (zxing-cpp).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"

namespace talvo::platform::media {

enum class BarcodeFormat { QRCode };

class FormatReader {
public:
    virtual ~FormatReader() = default;
    virtual BarcodeFormat format() const = 0;
};

class QRCodeReader : public FormatReader {
public:
    BarcodeFormat format() const override { return BarcodeFormat::QRCode; }
};

struct TwoDDecoderResult {
    std::string text;
    // The code's corners in the picture's upright pixels.
    std::vector<ui::Point> points;
};

class Decoder;

// Every operation is optional; all run on the main thread.
class DecoderDelegate {
public:
    virtual ~DecoderDelegate() = default;
    virtual void decoder_didDecodeImage_usingSubset_withResult(Decoder&, const ui::Image& /*image*/,
                                                               const ui::Image& /*subset*/,
                                                               const TwoDDecoderResult& /*result*/)
    {
    }
    virtual void decoder_failedToDecodeImage_usingSubset_reason(Decoder&, const ui::Image& /*image*/,
                                                                const ui::Image& /*subset*/,
                                                                const std::string& /*reason*/)
    {
    }
};

// The reason given when a picture holds no code.
inline constexpr char kNoCodeFound[] = "No barcode found";

class Decoder : public std::enable_shared_from_this<Decoder> {
public:
    void setReaders(std::vector<std::shared_ptr<FormatReader>> readers) { m_readers = std::move(readers); }
    const std::vector<std::shared_ptr<FormatReader>>& readers() const { return m_readers; }
    void setDelegate(ui::WeakRef<DecoderDelegate> delegate) { m_delegate = delegate; }
    DecoderDelegate* delegate() const { return m_delegate.get(); }

    // Decodes the upright picture now and tells the delegate on the main
    // thread (the decoder stays alive until then). True when a code was read.
    bool decodeImage(std::shared_ptr<const ui::Image> image);

    // The decoding alone: the first code's text in the picture, if any.
    static bool decode(const ui::Image& image, const std::vector<std::shared_ptr<FormatReader>>& readers,
                       TwoDDecoderResult& result);

private:
    std::vector<std::shared_ptr<FormatReader>> m_readers;
    ui::WeakRef<DecoderDelegate> m_delegate;
};

}  // namespace talvo::platform::media
