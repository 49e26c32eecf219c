// The door root's drop-down menu: a bar of three module buttons (tags 150,
// 151, 152) over a clear area whose tap closes the menu.
#pragma once
#ifndef TALVO_INSIDE_app_door
#error "app_door keeps this header to itself: include app/door/DoorMode.h"
#endif

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Control.h"

namespace talvo::app {

class DoorRootMenuViewDelegate;

class DoorRootMenuView : public platform::ui::View {
public:
    explicit DoorRootMenuView(platform::ui::Rect frame);

    void change2ModuleController(int64_t index);
    void menuFunctionClick(platform::ui::Button& button);
    void dismissClick();
    int64_t moduleType() const { return mCurrentType; }

    std::weak_ptr<DoorRootMenuViewDelegate> delegate;

private:
    void initUI();

    int64_t mCurrentType = 0;
    std::vector<std::string> mImages;
};

}  // namespace talvo::app
