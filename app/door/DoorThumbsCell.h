// One row of the door thumbnail grid: up to a row's capacity of square
// thumbnails, each with a label strip over its bottom edge, a veil (the play
// mark in browse mode, the selection look in edit mode) and a frame line.
// The views of column c are found by their tags: 1000 + c picture,
// 2000 + c label, 3000 + c veil, 4000 + c frame line. Main thread only.
#pragma once
#ifndef TALVO_INSIDE_app_door
#error "app_door keeps this header to itself: include app/door/DoorMode.h"
#endif

#include <memory>
#include <string>

#include "platform/ui/TableView.h"

namespace talvo::app {

class DoorThumbsCell;

class DoorThumbsCellDelegate {
public:
    virtual ~DoorThumbsCellDelegate() = default;
    virtual void cell_didSelectThumbAtColumn_inRow(DoorThumbsCell& cell, unsigned long column, unsigned long row) = 0;
    virtual void cell_didDropThumbAtColumn_inRow(DoorThumbsCell& cell, unsigned long column, unsigned long row) = 0;
    virtual void cell_didLongpressThumbAtColumn_inRow(DoorThumbsCell& cell, unsigned long column,
                                                      unsigned long row) = 0;
};

class DoorThumbsCell : public platform::ui::TableViewCell {
public:
    static constexpr int kThumbTag = 1000;
    static constexpr int kLabelTag = 2000;
    static constexpr int kVeilTag = 3000;
    static constexpr int kFrameTag = 4000;
    // Pictures taller than this are redrawn at this height.
    static constexpr double kMaxThumbHeight = 160;

    // The delegate is held weakly: the grid keeps its rows, so a strong
    // reference back would keep both alive for ever.
    DoorThumbsCell(const std::string& reuseIdentifier, DoorThumbsCellDelegate* thumbDelegate,
                   platform::ui::Size thumbSize);

    DoorThumbsCellDelegate* thumbDelegate() const { return m_thumbDelegate.get(); }
    platform::ui::Size thumbSize() const { return m_thumbSize; }
    void setThumbSize(platform::ui::Size size) { m_thumbSize = size; }
    unsigned long capacityOfThumbs() const { return m_capacity; }
    void setCapacityOfThumbs(unsigned long n) { m_capacity = n; }
    unsigned long numberOfThumbs() const { return m_count; }
    void setNumberOfThumbs(unsigned long n) { m_count = n; }
    unsigned long rowIndex() const { return m_row; }
    void setRowIndex(unsigned long row) { m_row = row; }
    unsigned long thumbType() const { return m_type; }
    void setThumbType(unsigned long type) { m_type = type; }

    void updateImage(std::shared_ptr<const platform::ui::Image> image, unsigned long column);
    void updateLabel(const std::string& text, unsigned long column);
    void updateSelectable(bool selectable, unsigned long column);
    void updateSelected(bool selected, unsigned long column);

    platform::ui::Rect thumbFrameAtColumn(unsigned long column) const;
    platform::ui::Rect selectMaskFrameAtColumn(unsigned long column) const;
    platform::ui::Rect lableFrameAtColumn(unsigned long column) const;

    void handleTap(platform::ui::GestureRecognizer& recognizer);
    void handleLongpress(platform::ui::GestureRecognizer& recognizer);
    void didDropThumb(unsigned long column);

    void layoutSubviews() override;

    // The picture a thumbnail shows for `image` (redrawn at 160 points high
    // when taller).
    static std::shared_ptr<const platform::ui::Image> fittedThumb(std::shared_ptr<const platform::ui::Image> image);

private:
    platform::ui::ImageView* createThumbForColumn(unsigned long column);
    platform::ui::Label* createLabelForColumn(unsigned long column);
    platform::ui::ImageView* createSelectedForColumn(unsigned long column);
    platform::ui::View* frameLineForColumn(unsigned long column);

    platform::ui::WeakRef<DoorThumbsCellDelegate> m_thumbDelegate;
    platform::ui::Size m_thumbSize;
    unsigned long m_capacity = 0;
    unsigned long m_count = 0;
    unsigned long m_row = 0;
    unsigned long m_type = 0;
};

}  // namespace talvo::app
