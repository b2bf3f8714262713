// The style the program's Qt windows are drawn in: Fusion with titles on the group box frames.
#pragma once

#include <QStyle>
#include <memory>

namespace tarnwick {

// The style the program's windows are drawn in: Fusion, a compact style on
// every platform that suits the templates' sizes, with one change: a group
// box's title sits in the top line of its frame, as the desktops and the
// templates' own layout have it, instead of above the frame. Null when
// Fusion is missing. QApplication::setStyle takes it over.
std::unique_ptr<QStyle> CreateWindowStyle();

}  // namespace tarnwick
