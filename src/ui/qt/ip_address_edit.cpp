// The Qt IPv4 address control: four byte fields, typing moving on after three digits.
#include "ui/qt/ip_address_edit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace tarnwick {

// Shows an IPv4 address as four line edits parted by dots and turns them into one 32-bit number
// and back. Typing goes through FieldEdited, which caps the byte and moves the focus on. A change
// of a field's text runs the change handler, if one is set, except while SetAddress fills the
// fields: it reports once itself, after the last one.
IpAddressEdit::IpAddressEdit(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  setBackgroundRole(QPalette::Base);
  setAutoFillBackground(true);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(2, 1, 2, 1);
  layout->setSpacing(0);
  auto* validator =
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), this);
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      auto* dot = new QLabel(QStringLiteral("."), this);
      dot->setAlignment(Qt::AlignCenter);
      layout->addWidget(dot);
    }
    auto* field = new QLineEdit(this);
    field->setFrame(false);
    field->setAlignment(Qt::AlignCenter);
    field->setValidator(validator);
    field->setMinimumWidth(0);
    layout->addWidget(field, 1);
    fields[static_cast<size_t>(i)] = field;
    connect(field, &QLineEdit::textEdited, this, [this, i] { FieldEdited(i); });
    connect(field, &QLineEdit::textChanged, this, [this] {
      if (!filling && changed) {
        changed();
      }
    });
  }
}

uint32_t IpAddressEdit::Address() const {
  uint32_t address = 0;
  for (const QLineEdit* field : fields) {
    // The earlier fields move up a byte per step: 10, 0, 0, 1 gives 0x0A000001.
    address = (address << 8) | (field->text().toUInt() & 0xFFu);
  }
  return address;
}

void IpAddressEdit::SetAddress(uint32_t address) {
  bool differs = false;
  // setText emits textChanged at once; the flag keeps the handler from seeing a half-filled
  // address.
  filling = true;
  for (int i = 0; i < 4; ++i) {
    const QString text = QString::number((address >> (24 - 8 * i)) & 0xFFu);
    QLineEdit* field = fields[static_cast<size_t>(i)];
    // Compared as text: a blank field that becomes 0 counts as a change, though the address stays
    // the same.
    differs = differs || field->text() != text;
    field->setText(text);
  }
  filling = false;
  if (differs && changed) {
    changed();
  }
}

void IpAddressEdit::FieldEdited(int index) {
  QLineEdit* field = fields[static_cast<size_t>(index)];
  // A field holds a byte: a larger number becomes 255.
  if (field->text().toUInt() > 255) {
    // setText emits no textEdited, so this method is not entered again.
    field->setText(QStringLiteral("255"));
  }
  // Three digits complete a field: typing goes on in the next one.
  if (field->text().size() == 3 && index < 3) {
    fields[static_cast<size_t>(index) + 1]->setFocus();
    fields[static_cast<size_t>(index) + 1]->selectAll();
  }
}

}  // namespace tarnwick
