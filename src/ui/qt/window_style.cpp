// The windows' Fusion style, with a group box's title drawn in the top line of its frame.
#include "ui/qt/window_style.h"

#include <QImage>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionGroupBox>

namespace tarnwick {
namespace {

// Fusion with each titled group box's frame line drawn through the middle of
// its title, the frame left open behind the title.
class TitleOnFrameStyle final : public QProxyStyle {
 public:
  explicit TitleOnFrameStyle(QStyle* fusion) : QProxyStyle(fusion) {}

  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                          QPainter* painter, const QWidget* widget) const override;
  QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                       SubControl subControl, const QWidget* widget) const override;

 private:
  // How far below the top of the rectangle it is given Fusion draws a
  // titled group box's frame line. Fusion keeps that margin to itself, so it
  // is measured on a narrow strip of the same frame.
  int FrameLineOffset(const QStyleOptionFrame& frame, const QWidget* widget) const;
};

// A titled group box that Fusion draws: not checkable, with a frame.
const QStyleOptionGroupBox* TitledGroupBox(QStyle::ComplexControl control,
                                           const QStyleOptionComplex* option) {
  const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
  if (control != QStyle::CC_GroupBox || box == nullptr || box->text.isEmpty() ||
      (box->subControls & QStyle::SC_GroupBoxCheckBox) != 0 ||
      (box->features & QStyleOptionFrame::Flat) != 0) {
    return nullptr;
  }
  return box;
}

int TitleIndent(const QStyleOption& option) {
  return option.fontMetrics.averageCharWidth();
}

int TitleOnFrameStyle::FrameLineOffset(const QStyleOptionFrame& frame,
                                       const QWidget* widget) const {
  constexpr int kStripWidth = 16;
  QImage strip(kStripWidth, frame.rect.height(), QImage::Format_ARGB32_Premultiplied);
  strip.fill(Qt::transparent);
  QStyleOptionFrame probe = frame;
  probe.rect = QRect(0, 0, kStripWidth, frame.rect.height());
  {
    QPainter painter(&strip);
    baseStyle()->drawPrimitive(PE_FrameGroupBox, &probe, &painter, widget);
  }
  for (int y = 0; y < strip.height(); ++y) {
    if (qAlpha(strip.pixel(kStripWidth / 2, y)) != 0) {
      return y;
    }
  }
  return 0;
}

void TitleOnFrameStyle::drawComplexControl(ComplexControl control,
                                           const QStyleOptionComplex* option, QPainter* painter,
                                           const QWidget* widget) const {
  const QStyleOptionGroupBox* box = TitledGroupBox(control, option);
  if (box == nullptr || (box->subControls & SC_GroupBoxFrame) == 0) {
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    return;
  }
  const QRect title = subControlRect(CC_GroupBox, box, SC_GroupBoxLabel, widget);
  QStyleOptionFrame frame;
  frame.QStyleOption::operator=(*box);
  frame.features = box->features;
  frame.lineWidth = box->lineWidth;
  frame.midLineWidth = box->midLineWidth;
  frame.rect = box->rect;
  // The frame's top line through the middle of the title.
  const int lift = FrameLineOffset(frame, widget) - (title.center().y() - box->rect.top());
  frame.rect.setTop(box->rect.top() - lift);

  painter->save();
  QRegion open(box->rect);
  open -= title.adjusted(-TitleIndent(*box) / 2, 0, TitleIndent(*box) / 2, 0);
  painter->setClipRegion(open, Qt::IntersectClip);
  baseStyle()->drawPrimitive(PE_FrameGroupBox, &frame, painter, widget);
  painter->restore();

  // Fusion draws the title itself, where subControlRect puts it.
  QStyleOptionGroupBox titleOnly = *box;
  titleOnly.subControls &= ~SC_GroupBoxFrame;
  QProxyStyle::drawComplexControl(control, &titleOnly, painter, widget);
}

QRect TitleOnFrameStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                        SubControl subControl, const QWidget* widget) const {
  QRect rect = QProxyStyle::subControlRect(control, option, subControl, widget);
  // A stretch of the frame line shows left of the title.
  if (TitledGroupBox(control, option) != nullptr && subControl == SC_GroupBoxLabel) {
    rect.translate(TitleIndent(*option), 0);
  }
  return rect;
}

}  // namespace

std::unique_ptr<QStyle> CreateWindowStyle() {
  QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"));
  if (fusion == nullptr) {
    return nullptr;
  }
  // The proxy owns the style it is made over.
  return std::make_unique<TitleOnFrameStyle>(fusion);
}

}  // namespace tarnwick
