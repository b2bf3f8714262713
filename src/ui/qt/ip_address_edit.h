// IpAddressEdit: an IPv4 address in four fields of up to three digits, for the Qt backend.
#pragma once

#include <QFrame>
#include <array>
#include <cstdint>
#include <functional>

class QLineEdit;

namespace tarnwick {

// An IPv4 address in four fields of up to three digits, each 0 to 255.
class IpAddressEdit final : public QFrame {
 public:
  explicit IpAddressEdit(QWidget* parent);

  // Highest byte first; a blank field reads as 0.
  uint32_t Address() const;
  // Fills all four fields; one change notification when the text changed.
  void SetAddress(uint32_t address);
  // Called whenever the text of a field changes.
  void SetChangeHandler(std::function<void()> handler) { changed = std::move(handler); }
  QLineEdit* Field(int index) const { return fields[static_cast<size_t>(index)]; }

 private:
  void FieldEdited(int index);

  std::array<QLineEdit*, 4> fields{};
  std::function<void()> changed;
  bool filling = false;
};

}  // namespace tarnwick
