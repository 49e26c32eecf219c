// The small thumbnail grid of the e-map list: a vertical scroll of cells,
// each a picture fitted above its name, in as many columns as the source
// asks for. A tap on a cell selects it, a long press offers it.
#pragma once
#ifndef TALVO_INSIDE_app_live
#error "app_live keeps this header to itself: include app/live/LivePages.h"
#endif

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Control.h"
#include "platform/ui/Gesture.h"
#include "platform/ui/ScrollView.h"

namespace talvo::app {

class EmapThumbsView;

// The grid's data source and delegate in one.
class EmapThumbsSource {
public:
    virtual ~EmapThumbsSource() = default;
    virtual long numberOfThumbs() = 0;
    virtual long numberOfColumnsForPortrait() = 0;
    virtual long numberOfColumnsForLandscape() = 0;
    virtual platform::ui::Size sizeOfThumb() = 0;
    // 1: plain pictures (no play mark).
    virtual int typeOfThumb() = 0;
    virtual std::shared_ptr<const platform::ui::Image> thumbImageForIndex(long index) = 0;
    virtual std::string thumbLableForIndex(long index) = 0;
    virtual void thumbsViewController_didSelectThumbAtIndex(EmapThumbsView&, long) {}
    virtual void thumbsViewController_didLongpressThumbAtIndex(EmapThumbsView&, long) {}
};

class EmapThumbsView : public platform::ui::ScrollView {
public:
    explicit EmapThumbsView(platform::ui::Rect frame = {});

    void setSource(EmapThumbsSource* source) { m_source = source; }
    void setLandscape(bool landscape) { m_landscape = landscape; }
    // Asks the source again and rebuilds every cell.
    void reloadData();
    void layoutSubviews() override;

    // Tag of cell i: kCellTagBase + i; in a cell the picture and the name.
    static constexpr int kCellTagBase = 1000;
    static constexpr int kImageTag = 1;
    static constexpr int kLabelTag = 2;
    static constexpr double kLabelHeight = 20;

private:
    void placeCells();
    platform::ui::WeakRef<EmapThumbsSource> m_source;
    std::vector<std::shared_ptr<platform::ui::View>> m_cells;
    bool m_landscape = false;
};

}  // namespace talvo::app
