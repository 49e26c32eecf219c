// Text dumps of the screen: every visible window in level order (the lowest
// first), and in each the views front to back as the tree has them.
//
// One line per element: its class (and the class of the screen whose view
// it is), "#tag" when it has one, its frame in window coordinates, its text
// in quotes, the name of its image, its states in brackets and further
// values as key=value. Example:
//
//   window level=0 [key] (0,0 320x568)
//     View screen=MoreViewController (0,64 320x504)
//       TableView (0,94 320x88) sections=1 rows=2
//         TableViewCell (0,94 320x44) "local_cfg_pwd_protect" row=0/0
//           Switch#20 (250,103 51x31) [on]
//
// The short "screen" form keeps what a person sees and touches: visible
// elements (not hidden, alpha at least 0.01, inside the window and their
// clipping superviews) that show a text or an image or take touches, plus
// tables, scroll views, bars and web views; the parts an element describes
// itself (a cell's labels, a button's image view) are left out. The "tree"
// form lists every view with its hidden and alpha states. Both are stable:
// no addresses, numbers rounded to two decimals.
#pragma once

#include <string>

namespace talvo::platform::ui {
class View;
}

namespace talvo::platform::driver {

enum class DumpForm { Screen, Tree };

// Lays the windows out first (as the end of a turn does).
std::string dumpScreen(DumpForm form = DumpForm::Screen);

// The one-line description of a view (as the dumps write it).
std::string describeView(const ui::View& view);

}  // namespace talvo::platform::driver
