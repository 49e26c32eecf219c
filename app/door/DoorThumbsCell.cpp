/*
 * Builds and updates the views of one grid row on demand. The update methods look a column's view
 * up by tag, create it when it is missing and then change it, so callers need not prepare anything
 * except the capacity, thumb size and cell width that the frames are computed from.
 * layoutSubviews() later places pictures and labels again and drops those beyond the row's count.
 * Touches land on the picture, whose tag gives the column back, and go to the delegate together
 * with the row index.
 */
#include "app/door/DoorThumbsCell.h"

#include "app/core/Palette.h"
#include "platform/foundation/Device.h"
#include "platform/ui/Gesture.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Image.h"

namespace talvo::app {

namespace fd = platform::foundation;
namespace ui = platform::ui;

namespace {

bool thumbsOnTablet()
{
    return fd::Device::userInterfaceIdiom() == fd::Idiom::Tablet;
}

ui::Color thumbLabelShade()
{
    return ui::Color::colorWithWhite(0, 0.3);
}

}  // namespace

DoorThumbsCell::DoorThumbsCell(const std::string& reuseIdentifier, DoorThumbsCellDelegate* thumbDelegate,
                               ui::Size thumbSize)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, reuseIdentifier),
      m_thumbDelegate(thumbDelegate),
      m_thumbSize(thumbSize)
{
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
}

// Keeps the proportions: a 400 by 320 picture gets the factor 160 / 320 = 0.5 and is redrawn at
// 200 by 160. A null picture, or one 160 high or lower, comes back unchanged, so small pictures
// are not enlarged.
std::shared_ptr<const ui::Image> DoorThumbsCell::fittedThumb(std::shared_ptr<const ui::Image> image)
{
    if (!image || image->size().height <= kMaxThumbHeight) return image;
    const double factor = kMaxThumbHeight / image->size().height;
    ui::Size scaled{image->size().width * factor, image->size().height * factor};
    ui::ImageContext context(scaled, false, 1);
    context.context().drawImage(*image, ui::Rect{0, 0, scaled.width, scaled.height});
    return context.image();
}

// Spreads the columns with equal gaps, one more gap than there are columns. For a width of 320,
// thumbs of 75 and a capacity of 4, the gap is (320 - 300) / 5 = 4, so column 0 starts at 4 and
// column 1 at 83. It counts by capacity, not by the number of thumbs, so a short last row lines up
// with the rows above.
ui::Rect DoorThumbsCell::thumbFrameAtColumn(unsigned long column) const
{
    const double n = static_cast<double>(m_capacity);
    const double w = bounds().width();
    const double gap = (w - m_thumbSize.width * n) / (n + 1);
    return ui::Rect{gap + static_cast<double>(column) * (m_thumbSize.width + gap), 10, m_thumbSize.width,
                    m_thumbSize.height};
}

ui::Rect DoorThumbsCell::selectMaskFrameAtColumn(unsigned long column) const
{
    return thumbFrameAtColumn(column);
}

// Lies inside the picture along its lower edge. With a height of 75 and the strip of 20, y is 10 +
// 75 - 20 = 65 and the strip ends at 85, where the picture ends too.
ui::Rect DoorThumbsCell::lableFrameAtColumn(unsigned long column) const
{
    const double strip = thumbsOnTablet() ? 30 : 20;
    ui::Rect thumb = thumbFrameAtColumn(column);
    return ui::Rect{thumb.origin.x, 10 + m_thumbSize.height - strip, m_thumbSize.width, strip};
}

// Returns the column's border view, creating it on first use. Its frame is computed anew on each
// call, so it follows a changed width or thumb size.
ui::View* DoorThumbsCell::frameLineForColumn(unsigned long column)
{
    const int tag = kFrameTag + static_cast<int>(column);
    ui::View* line = contentView().viewWithTag(tag);
    if (!line) {
        auto made = std::make_shared<ui::View>();
        made->setTag(tag);
        made->setBackgroundColor(HexColor::colour_list_dividingline_n());
        made->setUserInteractionEnabled(false);
        // Goes in at the very back and is one point larger than the picture on each side, so only
        // a thin edge shows around it.
        contentView().insertSubviewAtIndex(made, 0);
        line = made.get();
    }
    ui::Rect thumb = thumbFrameAtColumn(column);
    line->setFrame(ui::Rect{thumb.origin.x - 1, thumb.origin.y - 1, thumb.width() + 2, thumb.height() + 2});
    return line;
}

ui::ImageView* DoorThumbsCell::createThumbForColumn(unsigned long column)
{
    auto thumb = std::make_shared<ui::ImageView>(thumbFrameAtColumn(column));
    thumb->setTag(kThumbTag + static_cast<int>(column));
    thumb->setBackgroundColor(ui::Color::blackColor());
    thumb->setContentMode(ui::ContentMode::ScaleToFill);
    // The picture is the view that takes touches; label, veil and frame line have interaction
    // switched off so that they do not catch them.
    thumb->setUserInteractionEnabled(true);
    thumb->setExclusiveTouch(true);
    // The cell owns the picture, which owns the recognizers. A strong reference to the cell in
    // their handlers would close that circle and keep the row alive.
    std::weak_ptr<DoorThumbsCell> weak = self<DoorThumbsCell>();
    auto tap = std::make_shared<ui::TapGestureRecognizer>();
    tap->addTarget([weak](ui::GestureRecognizer& r) {
        if (auto cell = weak.lock()) cell->handleTap(r);
    });
    thumb->addGestureRecognizer(tap);
    auto press = std::make_shared<ui::LongPressGestureRecognizer>();
    press->addTarget([weak](ui::GestureRecognizer& r) {
        if (auto cell = weak.lock()) cell->handleLongpress(r);
    });
    thumb->addGestureRecognizer(press);
    contentView().addSubview(thumb);
    return thumb.get();
}

ui::Label* DoorThumbsCell::createLabelForColumn(unsigned long column)
{
    auto label = std::make_shared<ui::Label>(lableFrameAtColumn(column));
    label->setTag(kLabelTag + static_cast<int>(column));
    label->setTextColor(ui::Color::whiteColor());
    label->setFont(ui::Font::systemFontOfSize(10));
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setBackgroundColor(thumbLabelShade());
    label->setUserInteractionEnabled(false);
    contentView().addSubview(label);
    return label.get();
}

ui::ImageView* DoorThumbsCell::createSelectedForColumn(unsigned long column)
{
    auto veil = std::make_shared<ui::ImageView>(selectMaskFrameAtColumn(column));
    veil->setTag(kVeilTag + static_cast<int>(column));
    veil->setContentMode(ui::ContentMode::Center);
    veil->setBackgroundColor(ui::Color::colorWithWhite(1, 0.5));
    veil->setUserInteractionEnabled(false);
    contentView().addSubview(veil);
    return veil.get();
}

// A null picture leaves the black background showing and hides the frame line; the picture view
// itself stays and can still be tapped.
void DoorThumbsCell::updateImage(std::shared_ptr<const ui::Image> image, unsigned long column)
{
    auto* thumb = dynamic_cast<ui::ImageView*>(contentView().viewWithTag(kThumbTag + static_cast<int>(column)));
    if (!thumb) thumb = createThumbForColumn(column);
    image = fittedThumb(std::move(image));
    thumb->setImage(image);
    frameLineForColumn(column)->setHidden(image == nullptr);
}

void DoorThumbsCell::updateLabel(const std::string& text, unsigned long column)
{
    auto* label = dynamic_cast<ui::Label*>(contentView().viewWithTag(kLabelTag + static_cast<int>(column)));
    if (!label) label = createLabelForColumn(column);
    label->setText(text);
    // An empty text hides the strip, so no shaded bar is left over the picture.
    label->setHidden(text.empty());
}

// Sets the column's veil for edit or browse mode. It runs before updateSelected(), which does
// nothing when the column has no veil.
void DoorThumbsCell::updateSelectable(bool selectable, unsigned long column)
{
    auto* veil = dynamic_cast<ui::ImageView*>(contentView().viewWithTag(kVeilTag + static_cast<int>(column)));
    if (!veil) veil = createSelectedForColumn(column);
    auto* label = dynamic_cast<ui::Label*>(contentView().viewWithTag(kLabelTag + static_cast<int>(column)));
    if (selectable) {
        veil->setHidden(false);
        // The label may have been added after the veil, so the veil is raised to cover both
        // picture and label.
        contentView().bringSubviewToFront(veil);
        if (label) label->setBackgroundColor(HexColor::colour_app_background_n());
        return;
    }
    // Not selectable: type 0 turns the veil into a clear layer with the play mark, while other
    // types take the veil away altogether.
    if (m_type == 0) {
        veil->setImage(ui::Image::imageNamed("door_playback_body_play_n"));
        veil->setHighlightedImage(ui::Image::imageNamed("door_playback_body_play_h"));
        veil->setBackgroundColor(ui::Color::clearColor());
        veil->setHidden(false);
    } else {
        veil->removeFromSuperview();
    }
    if (label) label->setBackgroundColor(thumbLabelShade());
}

void DoorThumbsCell::updateSelected(bool selected, unsigned long column)
{
    auto* veil = dynamic_cast<ui::ImageView*>(contentView().viewWithTag(kVeilTag + static_cast<int>(column)));
    // No veil means updateSelectable() has not made one or has removed it, so there is nothing to
    // mark.
    if (!veil) return;
    veil->setHidden(false);
    contentView().bringSubviewToFront(veil);
    auto* label = dynamic_cast<ui::Label*>(contentView().viewWithTag(kLabelTag + static_cast<int>(column)));
    if (selected) {
        if (label) label->setBackgroundColor(HexColor::colour_app_background_h());
        veil->setImage(ui::Image::imageNamed("door_playback_body_choose_h"));
    } else if (label) {
        label->setBackgroundColor(thumbLabelShade());
    }
}

void DoorThumbsCell::layoutSubviews()
{
    ui::TableViewCell::layoutSubviews();
    ui::Rect content = contentView().frame();
    // The frames are computed from the full width of the cell, so the content view is stretched to
    // the same width after the base class has laid it out.
    contentView().setFrame(ui::Rect{0, content.origin.y, bounds().width(), content.height()});
    unsigned long n = contentView().subviews().size() / 2;
    // A cell with no views yet still has to get a picture and a label for each of its thumbs.
    if (n == 0) n = m_count;
    // Columns below the count get missing views made and all frames set; later ones lose picture
    // and label. Three columns with four views each give 12 / 2 = 6 passes: the first three are
    // placed, and the rest find nothing to remove.
    for (unsigned long c = 0; c < n; ++c) {
        const int col = static_cast<int>(c);
        ui::View* thumb = contentView().viewWithTag(kThumbTag + col);
        ui::View* label = contentView().viewWithTag(kLabelTag + col);
        if (c < m_count) {
            if (!thumb) thumb = createThumbForColumn(c);
            if (!label) label = createLabelForColumn(c);
            thumb->setFrame(thumbFrameAtColumn(c));
            label->setFrame(lableFrameAtColumn(c));
        } else {
            if (thumb) thumb->removeFromSuperview();
            if (label) label->removeFromSuperview();
        }
    }
}

void DoorThumbsCell::handleTap(ui::GestureRecognizer& recognizer)
{
    if (recognizer.state() != ui::GestureRecognizer::State::Ended || !recognizer.view()) return;
    // The recognizer sits on the picture, so the tag leads back to the column: 1002 - 1000 = 2.
    const auto column = static_cast<unsigned long>(recognizer.view()->tag() - kThumbTag);
    if (auto* d = m_thumbDelegate.get()) d->cell_didSelectThumbAtColumn_inRow(*this, column, m_row);
}

void DoorThumbsCell::handleLongpress(ui::GestureRecognizer& recognizer)
{
    // Acts at Began, while the finger is still down, so one press is reported once and not again
    // when it moves or ends.
    if (recognizer.state() != ui::GestureRecognizer::State::Began || !recognizer.view()) return;
    const auto column = static_cast<unsigned long>(recognizer.view()->tag() - kThumbTag);
    if (auto* d = m_thumbDelegate.get()) d->cell_didLongpressThumbAtColumn_inRow(*this, column, m_row);
}

void DoorThumbsCell::didDropThumb(unsigned long column)
{
    if (auto* d = m_thumbDelegate.get()) d->cell_didDropThumbAtColumn_inRow(*this, column, m_row);
}

}  // namespace talvo::app
