// The resize rule that every backend applies, and the main window's
// template that it acts on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "ui/dialog_layout.h"
#include "ui/resource_ids.h"

namespace tarnwick {

// For the failure messages.
void PrintTo(const PixelRect& rect, std::ostream* out) {
  *out << rect.x << "," << rect.y << " " << rect.width << "x" << rect.height;
}

namespace {

using namespace res;

TEST(DialogLayout, AnchoredControlsTakeTheExtraRoomOthersKeepTheirPlace) {
  constexpr PixelSize kTemplate{595, 414};
  constexpr PixelRect kControl{12, 177, 571, 174};
  constexpr uint8_t kPane = kAnchorGrowWidth | kAnchorGrowHeight;
  constexpr uint8_t kStatusLine = kAnchorGrowWidth | kAnchorFollowBottom;
  constexpr uint8_t kCorner = kAnchorFollowRight | kAnchorFollowBottom;
  const struct {
    const char* name;
    uint8_t anchor;
    PixelSize client;
    PixelRect expected;
  } cases[] = {
      {"pane at the template's size", kPane, kTemplate, kControl},
      {"pane wider", kPane, {695, 414}, {12, 177, 671, 174}},
      {"pane taller", kPane, {595, 464}, {12, 177, 571, 224}},
      {"pane both", kPane, {700, 500}, {12, 177, 676, 260}},
      {"pane below the minimum", kPane, {400, 300}, kControl},
      {"pane narrower but taller", kPane, {500, 464}, {12, 177, 571, 224}},
      {"status line wider", kStatusLine, {695, 414}, {12, 177, 671, 174}},
      {"status line taller", kStatusLine, {595, 464}, {12, 227, 571, 174}},
      {"status line both", kStatusLine, {700, 500}, {12, 263, 676, 174}},
      {"corner both", kCorner, {700, 500}, {117, 263, 571, 174}},
      {"fixed control both", kAnchorNone, {700, 500}, kControl},
      // Growing wins over following in the same direction.
      {"grow and follow", kPane | kCorner, {700, 500}, {12, 177, 676, 260}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AnchoredRect(c.anchor, kControl, kTemplate, c.client), c.expected);
  }
}

// The log pane takes the room and the status line stays under it, and so
// does the offer bar that takes its place, its buttons at the right edge; in
// the rom's row the path takes the width and its two buttons keep to the
// right edge, inside their frame; everything else above stays put.
TEST(DialogLayout, MainWindowGrowsItsLogPaneAndKeepsItsControlsAbove) {
  const DialogTemplate* dialog = FindDialogTemplate(kMainDialog);
  ASSERT_NE(dialog, nullptr);
  EXPECT_NE(dialog->style & kDialogResizable, 0u);
  const ControlTemplate* log = nullptr;
  const ControlTemplate* status = nullptr;
  std::vector<const ControlTemplate*> offerBar;
  const std::string discFrame = "GameCube Disc Access";
  for (const ControlTemplate& control : dialog->controls) {
    if (control.id == kIdLog) {
      log = &control;
    } else if (control.id == kIdStatus) {
      status = &control;
    } else if (control.id >= kIdConsoleOffer && control.id <= kIdOfferDismiss) {
      offerBar.push_back(&control);
    } else if (control.id == kIdRomName || control.caption == discFrame) {
      EXPECT_EQ(control.anchor, kAnchorGrowWidth) << control.id << " " << control.caption;
    } else if (control.id == kIdBrowse || control.id == kIdRunRom) {
      EXPECT_EQ(control.anchor, kAnchorFollowRight) << control.id;
    } else {
      EXPECT_FALSE(IsAnchored(control)) << control.id << " " << control.caption;
    }
  }
  ASSERT_EQ(offerBar.size(), 5u);
  for (const ControlTemplate* control : offerBar) {
    SCOPED_TRACE(control->id);
    const bool button = control->kind == ControlKind::PushButton;
    EXPECT_EQ(control->anchor,
              button ? kAnchorFollowRight | kAnchorFollowBottom : kAnchorFollowBottom);
    EXPECT_NE(control->style & kStyleHidden, 0u);
    EXPECT_LE(control->x + control->width, dialog->width - 7);
  }
  // In the status line's row, inside the window; the buttons right of the
  // texts and the list.
  int32_t textsEnd = 0;
  int32_t buttonsStart = dialog->width;
  for (const ControlTemplate* control : offerBar) {
    const bool button = control->kind == ControlKind::PushButton;
    const int32_t height = control->kind == ControlKind::DropDownList ? 13 : control->height;
    EXPECT_LE(control->y + height, dialog->height) << control->id;
    EXPECT_GE(control->y, 0);
    if (button) {
      buttonsStart = std::min<int32_t>(buttonsStart, control->x);
    } else {
      textsEnd = std::max<int32_t>(textsEnd, control->x + control->width);
    }
  }
  EXPECT_LT(textsEnd, buttonsStart);
  ASSERT_NE(log, nullptr);
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(log->anchor, kAnchorGrowWidth | kAnchorGrowHeight);
  EXPECT_EQ(status->anchor, kAnchorGrowWidth | kAnchorFollowBottom);
  EXPECT_EQ(status->kind, ControlKind::Label);
  EXPECT_NE(status->style & kStyleSunken, 0u);
  // Under the pane, as wide, and inside the template.
  EXPECT_GT(status->y, log->y + log->height);
  EXPECT_EQ(status->x, log->x);
  EXPECT_EQ(status->width, log->width);
  EXPECT_LE(status->y + status->height, dialog->height);
  for (const ControlTemplate* control : offerBar) {
    EXPECT_LT(std::abs(control->y - status->y), status->height) << control->id;
  }
}

// At 1200 pixels the rom's path is as much wider as the window, its buttons
// keep their gaps to it and to the frame, and the frame its gap to the
// window's edge.
TEST(DialogLayout, TheRomsRowStretchesWithTheWindow) {
  const DialogTemplate* dialog = FindDialogTemplate(kMainDialog);
  ASSERT_NE(dialog, nullptr);
  const DialogBaseUnits units{6, 13};  // "MS Shell Dlg" at 8 points on 96 dpi
  const PixelSize atTemplate{HorizontalPixels(dialog->width, units),
                             VerticalPixels(dialog->height, units)};
  const PixelSize wide{1200, atTemplate.height};
  std::map<std::string, PixelRect> before;
  std::map<std::string, PixelRect> after;
  for (const ControlTemplate& control : dialog->controls) {
    const std::string key = control.id >= 0 ? std::to_string(control.id) : control.caption;
    const PixelRect rect =
        DialogRectToPixels(control.x, control.y, control.width, control.height, units);
    before[key] = rect;
    after[key] = AnchoredRect(control.anchor, rect, atTemplate, wide);
  }
  const std::string rom = std::to_string(kIdRomName);
  const std::string browse = std::to_string(kIdBrowse);
  const std::string run = std::to_string(kIdRunRom);
  const std::string frame = "GameCube Disc Access";
  const auto right = [](const PixelRect& rect) { return rect.x + rect.width; };
  const int32_t extra = wide.width - atTemplate.width;
  EXPECT_GT(extra, 500);
  EXPECT_EQ(after[rom].width, before[rom].width + extra);
  for (const std::string& button : {browse, run}) {
    EXPECT_EQ(after[button].width, before[button].width) << button;
    EXPECT_EQ(wide.width - right(after[button]), atTemplate.width - right(before[button]))
        << button;
  }
  EXPECT_EQ(after[browse].x - right(after[rom]), before[browse].x - right(before[rom]));
  EXPECT_EQ(right(after[frame]) - right(after[run]), right(before[frame]) - right(before[run]));
  EXPECT_EQ(wide.width - right(after[frame]), atTemplate.width - right(before[frame]));
}

// The About box keeps its size, and its lines fit in it.
TEST(DialogLayout, AboutBoxIsFixedAndHoldsItsLines) {
  const DialogTemplate* about = FindDialogTemplate(kAboutDialog);
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(about->style & kDialogResizable, 0u);
  for (const ControlTemplate& control : about->controls) {
    EXPECT_LE(control.y + control.height, about->height) << control.caption;
    EXPECT_LE(control.x + control.width, about->width) << control.caption;
  }
}

}  // namespace
}  // namespace tarnwick
