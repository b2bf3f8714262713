// QtDialogBackend: the dialog layer over Qt Widgets.
#pragma once

#include <QStringList>
#include <memory>
#include <unordered_map>
#include <vector>

#include "ui/dialog_backend.h"
#include "ui/dialog_layout.h"
#include "ui/qt/dialog_window.h"

class QRadioButton;
class QTimer;
class QWidget;

namespace tarnwick {

class ModalPrompts;

// The dialog layer over Qt Widgets: the window and its controls are built
// from the template, found by id, and their signals become the dialog's
// notifications. Message boxes, the file dialog and modal runs go through
// `prompts`. The window's thread is the thread that creates the window.
class QtDialogBackend final : public DialogBackend {
 public:
  explicit QtDialogBackend(ModalPrompts& prompts);
  ~QtDialogBackend() override;
  QtDialogBackend(const QtDialogBackend&) = delete;
  QtDialogBackend& operator=(const QtDialogBackend&) = delete;

  bool Create(const DialogTemplate& dialog, DialogEvents& events) override;
  int32_t RunModal() override;
  void ShowWindow() override;
  void EndDialog(int32_t result) override;
  std::unique_ptr<DialogBackend> CreateSibling() override;

  bool SetCaption(const char* text) override;
  bool SetIcon(int32_t iconId) override;
  bool AppendSystemMenuItem(int32_t command, const char* text) override;

  bool SetText(int32_t id, const char* text) override;
  std::string GetText(int32_t id) override;
  bool SetCheck(int32_t id, int32_t state) override;
  int32_t GetCheck(int32_t id) override;
  bool SetRadioIndex(int32_t firstId, int32_t index) override;
  int32_t GetRadioIndex(int32_t firstId) override;
  bool SetAddress(int32_t id, uint32_t address) override;
  bool GetAddress(int32_t id, uint32_t* address) override;
  std::string GetListText(int32_t id) override;
  bool SetListItems(int32_t id, const std::vector<std::string>& items) override;
  int32_t GetListIndex(int32_t id) override;

  bool EnableControl(int32_t id, bool enable) override;
  bool IsControlEnabled(int32_t id) override;
  bool ShowControl(int32_t id, bool show) override;
  bool IsControlShown(int32_t id) override;
  bool SetFocus(int32_t id) override;

  int32_t GetTextLength(int32_t id) override;
  bool SetSelection(int32_t id, int32_t start, int32_t end) override;
  bool ReplaceSelection(int32_t id, const char* text) override;
  bool RemoveLines(int32_t id, int32_t first, int32_t count) override;
  bool SetWordWrap(int32_t id) override;
  bool SetToolTip(int32_t id, const char* text) override;

  int32_t MessageBox(const char* text) override;
  bool OpenFileDialog(const char* filter, const std::string& folder, std::string* path) override;
  bool AcceptFileDrops() override;

  bool StartTimer(int32_t milliseconds) override;
  void StopTimer() override;
  void Post(std::function<void()> task) override;

  // The window and its controls' widgets, for the program shell and tests.
  QDialog* Window() const { return window.get(); }
  QWidget* Control(int32_t id) const;

 private:
  // A control that moves or grows with the window, and where it sits at the
  // template's size.
  struct AnchoredControl {
    QWidget* widget = nullptr;
    uint8_t anchor = kAnchorNone;
    PixelRect atTemplate;
  };

  // The radio buttons of one group, in template order.
  struct RadioGroup {
    int32_t firstId = 0;
    std::vector<QRadioButton*> buttons;
  };

  void Connect(const ControlTemplate& control, QWidget* widget);
  // Places the anchored controls for the window's present size.
  void LayOut();
  RadioGroup* FindRadioGroup(int32_t firstId);
  // Sets `button` and clears the other buttons of its group.
  void SelectRadio(QRadioButton* button);

  ModalPrompts& prompts;
  DialogEvents* events = nullptr;
  std::unique_ptr<DialogWindow> window;
  // Not owned: a child of the window, made by the first StartTimer.
  QTimer* timer = nullptr;
  // Not owned: the window owns its widgets.
  std::unordered_map<int32_t, QWidget*> controls;
  std::vector<RadioGroup> radioGroups;
  std::vector<AnchoredControl> anchored;
  // The client size at the template's size: the window's minimum.
  PixelSize templateClient;
};

// A filter of "name|patterns|...||" form as Qt name filters:
// "Rom Files (*.rom *.v64)"; "*.*" means every file.
QStringList QtNameFilters(const char* filter);

}  // namespace tarnwick
