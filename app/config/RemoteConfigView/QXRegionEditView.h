// The detection region grid laid over a channel's video: up to 32 x 32
// cells, 32 bytes a row whatever the columns shown. Cells outside the
// region are shaded; a drag marks (draw mode) or clears (erase mode) the
// cells of its rectangle; in move mode touches pass to the scroll view
// beneath.
#pragma once
#ifndef TALVO_INSIDE_app_config
#error "app_config keeps this header to itself: include app/config/ConfigPages.h"
#endif

#include <cstdint>
#include <memory>

#include "platform/ui/View.h"

namespace talvo::app {

class QXRegionEditView : public platform::ui::View {
public:
    static constexpr int kMaxCells = 32;
    enum Mode { kDraw = 0, kErase = 1, kMove = 2 };

    // No view for more than 32 rows or columns.
    static std::shared_ptr<QXRegionEditView> initWithFrame(platform::ui::Rect frame, int rows = kMaxCells,
                                                           int columns = kMaxCells);
    explicit QXRegionEditView(platform::ui::Rect frame);

    void SwitchMode(int mode);
    // Rows and columns are kept between 1 and 32: the grid holds no more,
    // and none would leave no cell to size.
    void SetRow(int rows, int columns);
    int m_nRow() const { return m_rows; }
    int m_nCol() const { return m_cols; }
    int m_emMode() const { return m_mode; }

    uint8_t pRegionCell[kMaxCells][kMaxCells] = {};

    void drawRect(const platform::ui::Rect& rect) override;
    void touchesBegan(const platform::ui::TouchSet& touches, platform::ui::Event* event) override;
    void touchesMoved(const platform::ui::TouchSet& touches, platform::ui::Event* event) override;
    void touchesEnded(const platform::ui::TouchSet& touches, platform::ui::Event* event) override;
    void touchesCancelled(const platform::ui::TouchSet& touches, platform::ui::Event* event) override;

    // Marks or clears the cells of the rectangle spanned by two points
    // (view coordinates), as a drag between them does.
    void applyDrag(platform::ui::Point from, platform::ui::Point to);
    const std::shared_ptr<platform::ui::View>& editView() const { return m_editView; }

private:
    int m_rows = kMaxCells;
    int m_cols = kMaxCells;
    int m_mode = kDraw;
    platform::ui::Point firstTouch;
    std::shared_ptr<platform::ui::View> m_editView;
};

}  // namespace talvo::app
