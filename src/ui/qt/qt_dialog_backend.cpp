// The dialog layer over Qt Widgets: the window from its template, controls by id, signals.
#include "ui/qt/qt_dialog_backend.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>

#include "ui/file_filter.h"
#include "ui/qt/control_factory.h"
#include "ui/qt/ip_address_edit.h"
#include "ui/qt/log_view.h"
#include "ui/qt/modal_prompts.h"
#include "ui/qt/program_icon.h"

namespace tarnwick {
namespace {

// The scroll code of a slider action; -1 for none.
int32_t ScrollCode(int action) {
  // An action not listed, such as SliderNoAction, gives -1, and Connect then reports nothing to
  // the dialog.
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
      return kScrollLineUp;
    case QAbstractSlider::SliderSingleStepAdd:
      return kScrollLineDown;
    case QAbstractSlider::SliderPageStepSub:
      return kScrollPageUp;
    case QAbstractSlider::SliderPageStepAdd:
      return kScrollPageDown;
    case QAbstractSlider::SliderToMinimum:
      return kScrollTop;
    case QAbstractSlider::SliderToMaximum:
      return kScrollBottom;
    case QAbstractSlider::SliderMove:
      return kScrollThumbTrack;
    default:
      return -1;
  }
}

Qt::WindowFlags WindowFlagsOf(uint32_t style) {
  Qt::WindowFlags flags = (style & kDialogAppWindow) != 0 ? Qt::Window : Qt::Dialog;
  // Turns off the default window decorations, so that the title bar gets just the parts that the
  // style bits below ask for.
  flags |= Qt::CustomizeWindowHint;
  if ((style & kDialogCaption) != 0) {
    flags |= Qt::WindowTitleHint;
  }
  if ((style & kDialogSysMenu) != 0) {
    flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  }
  if ((style & kDialogMinimizeBox) != 0) {
    flags |= Qt::WindowMinimizeButtonHint;
  }
  if ((style & kDialogResizable) != 0) {
    flags |= Qt::WindowMaximizeButtonHint;
  }
  return flags;
}

std::string ToStd(const QString& text) {
  return text.toUtf8().toStdString();
}

}  // namespace

// Turns the parsed filter entries into Qt's form, a name with its patterns in brackets: an entry
// "Logs" with the patterns *.log and *.txt becomes "Logs (*.log *.txt)".
QStringList QtNameFilters(const char* filter) {
  QStringList filters;
  for (const FileFilterEntry& entry : ParseFileFilter(filter)) {
    QStringList patterns;
    for (const std::string& pattern : entry.patterns) {
      // As a plain wildcard, *.* would leave out file names without a dot.
      patterns << (pattern == "*.*" ? QStringLiteral("*") : QString::fromStdString(pattern));
    }
    // Both values go into one arg call, so a "%2" inside the entry's name is not taken for a place
    // marker.
    filters << QStringLiteral("%1 (%2)").arg(QString::fromStdString(entry.name),
                                             patterns.join(QLatin1Char(' ')));
  }
  return filters;
}

// The prompts are held by reference and shared with siblings, so they must outlive this backend
// and those made from it.
QtDialogBackend::QtDialogBackend(ModalPrompts& modalPrompts) : prompts(modalPrompts) {}

QtDialogBackend::~QtDialogBackend() = default;

// Builds the window in an order that matters: the font comes first because the base units are
// measured from it, and the units give the sizes of the window and its controls. A backend builds
// one window; a second call returns false and changes nothing. The window and its signals keep
// referring to dialogEvents, which must therefore live as long as they can fire.
bool QtDialogBackend::Create(const DialogTemplate& dialog, DialogEvents& dialogEvents) {
  if (window != nullptr) {
    return false;
  }
  events = &dialogEvents;
  window = std::make_unique<DialogWindow>(dialogEvents);
  window->setWindowFlags(WindowFlagsOf(dialog.style));
  window->setWindowTitle(QString::fromUtf8(dialog.caption));
  const QFont font = DialogFont(dialog);
  window->setFont(font);
  const DialogBaseUnits units = MeasureBaseUnits(font);
  // Kept as the reference size against which LayOut compares the window's current size.
  templateClient = {HorizontalPixels(dialog.width, units), VerticalPixels(dialog.height, units)};
  if ((dialog.style & kDialogResizable) != 0) {
    // The template's size is the smallest that holds every control.
    window->setMinimumSize(templateClient.width, templateClient.height);
    window->resize(templateClient.width, templateClient.height);
  } else {
    window->setFixedSize(templateClient.width, templateClient.height);
  }

  // Points into radioGroups. It is set again right after each push_back, so growth of the list
  // cannot leave it stale.
  RadioGroup* group = nullptr;
  for (const ControlTemplate& control : dialog.controls) {
    QWidget* widget = CreateControl(control, *window, units);
    // A control with a negative id stays out of the map and cannot be reached by id later. If an
    // id occurs twice, the later widget takes the entry.
    if (control.id >= 0) {
      controls[control.id] = widget;
    }
    // A group runs from a control that starts one to the next that does.
    if ((control.style & kStyleGroup) != 0) {
      group = nullptr;
    }
    if (control.kind == ControlKind::RadioButton) {
      // The entry is made at the group's first radio button, whose id then names the group, even
      // when the group style sits on an earlier control of another kind. Radio 10 with the group
      // style, radio 11, then radio 12 with the style again give group 10 with two buttons and
      // group 12 with one.
      if (group == nullptr) {
        radioGroups.push_back(RadioGroup{control.id, {}});
        group = &radioGroups.back();
      }
      group->buttons.push_back(static_cast<QRadioButton*>(widget));
    }
    Connect(control, widget);
    if ((dialog.style & kDialogResizable) != 0 && IsAnchored(control)) {
      // Taken from the widget and not from the template, because CreateControl may have cut the
      // height of a drop-down list.
      const QRect placed = widget->geometry();
      anchored.push_back(
          {widget, control.anchor, {placed.x(), placed.y(), placed.width(), placed.height()}});
    }
  }
  // The handler is set after the loop, so LayOut does not run before all anchored controls are
  // recorded.
  if (!anchored.empty()) {
    window->SetResizeHandler([this] { LayOut(); });
  }
  // Frames and labels lie under the controls they surround, as in the
  // native stacking, and never take their clicks.
  for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (qobject_cast<QGroupBox*>(child) != nullptr) {
      child->lower();
    }
  }
  return true;
}

void QtDialogBackend::LayOut() {
  // Each pass starts from the place recorded at the template's size, not from the current one, so
  // shifts do not add up over many resizes.
  const PixelSize client{window->width(), window->height()};
  for (const AnchoredControl& control : anchored) {
    const PixelRect rect = AnchoredRect(control.anchor, control.atTemplate, templateClient, client);
    control.widget->setGeometry(rect.x, rect.y, rect.width, rect.height);
  }
}

// Wires the signal by which a kind of control reports to the dialog; labels, group boxes, icons
// and rich edits report nothing. Create must have set events and window before, since both are
// read here. The window is the context of the Qt connections, which end with it.
void QtDialogBackend::Connect(const ControlTemplate& control, QWidget* widget) {
  const int32_t id = control.id;
  DialogEvents* target = events;
  QObject* context = window.get();
  switch (control.kind) {
    case ControlKind::Edit:
      // textChanged, unlike textEdited, also comes when SetText changes the text, so the dialog
      // hears of its own changes too.
      QObject::connect(static_cast<QLineEdit*>(widget), &QLineEdit::textChanged, context,
                       [target, id] { target->TextChanged(id); });
      break;
    case ControlKind::IpAddress:
      static_cast<IpAddressEdit*>(widget)->SetChangeHandler(
          [target, id] { target->TextChanged(id); });
      break;
    case ControlKind::PushButton:
    case ControlKind::CheckBox:
      // clicked comes from the user or from click(), not from setChecked, so SetCheck sends no
      // event back to the dialog.
      QObject::connect(static_cast<QAbstractButton*>(widget), &QAbstractButton::clicked, context,
                       [target, id] { target->Clicked(id); });
      break;
    case ControlKind::RadioButton: {
      auto* radio = static_cast<QRadioButton*>(widget);
      const bool automatic = (control.style & kStyleAuto) != 0;
      QObject::connect(radio, &QAbstractButton::clicked, context, [this, radio, automatic, id] {
        // The factory turned Qt's own exclusivity off, so a click on a checked button unchecks it.
        // SelectRadio checks it again and clears the others. It runs before Clicked, so that
        // GetRadioIndex already gives the new choice there.
        if (automatic) {
          SelectRadio(radio);
        }
        events->Clicked(id);
      });
      break;
    }
    case ControlKind::DropDownList:
      // activated also comes when the user picks the entry that is already current.
      QObject::connect(static_cast<QComboBox*>(widget), &QComboBox::activated, context,
                       [target, id] { target->SelectionChanged(id); });
      break;
    case ControlKind::ScrollBar: {
      auto* bar = static_cast<QScrollBar*>(widget);
      QObject::connect(bar, &QAbstractSlider::actionTriggered, context,
                       [bar, target, id](int action) {
                         const int32_t code = ScrollCode(action);
                         // The signal arrives when the slider position has moved but the value has
                         // not yet followed. Putting the position back to 1, the middle of the
                         // range 0 to 2, cancels the step: the arrow up moves it to 0, this makes
                         // it 1 again, and both arrows can still move next time.
                         bar->setSliderPosition(1);
                         if (code >= 0) {
                           target->VerticalScroll(id, code);
                         }
                       });
      break;
    }
    default:
      break;
  }
}

int32_t QtDialogBackend::RunModal() {
  if (window == nullptr) {
    return -1;
  }
  // With QtModalPrompts this blocks until the dialog is done, and returns the result that
  // EndDialog passed.
  return prompts.RunDialog(*window);
}

void QtDialogBackend::ShowWindow() {
  if (window != nullptr) {
    window->show();
  }
}

void QtDialogBackend::EndDialog(int32_t result) {
  if (window != nullptr) {
    // done hides the window and ends a modal run, but does not delete it: the controls can still
    // be read afterwards, and Create still refuses to build another.
    window->done(result);
  }
}

std::unique_ptr<DialogBackend> QtDialogBackend::CreateSibling() {
  // The sibling has no window until its own Create, and shares nothing with this backend but the
  // prompts.
  return std::make_unique<QtDialogBackend>(prompts);
}

bool QtDialogBackend::SetCaption(const char* text) {
  if (window == nullptr || text == nullptr) {
    return false;
  }
  window->setWindowTitle(QString::fromUtf8(text));
  return true;
}

bool QtDialogBackend::SetIcon(int32_t iconId) {
  const QIcon icon = ProgramIcon(iconId);
  // ProgramIcon gives a null icon for an unknown id; the window then keeps the icon it has.
  if (window == nullptr || icon.isNull()) {
    return false;
  }
  window->setWindowIcon(icon);
  return true;
}

bool QtDialogBackend::AppendSystemMenuItem(int32_t command, const char* text) {
  if (window == nullptr || text == nullptr) {
    return false;
  }
  // Qt reaches no native system menu here: the entries go to the window's
  // own context menu.
  window->setContextMenuPolicy(Qt::ActionsContextMenu);
  // Each call puts a separator before its entry. The window is the parent of both actions and
  // deletes them.
  auto* separator = new QAction(window.get());
  separator->setSeparator(true);
  window->addAction(separator);
  auto* entry = new QAction(QString::fromUtf8(text), window.get());
  DialogEvents* target = events;
  QObject::connect(entry, &QAction::triggered, window.get(),
                   [target, command] { target->SystemCommand(command); });
  window->addAction(entry);
  return true;
}

// The methods that take a control's id look it up here. The result is null for an unknown id and
// before Create, which they turn into false, -1 or an empty string. The widgets belong to the
// window, not to the map.
QWidget* QtDialogBackend::Control(int32_t id) const {
  const auto found = controls.find(id);
  return found == controls.end() ? nullptr : found->second;
}

bool QtDialogBackend::SetText(int32_t id, const char* text) {
  QWidget* widget = Control(id);
  if (widget == nullptr || text == nullptr) {
    return false;
  }
  const QString shown = QString::fromUtf8(text);
  // QAbstractButton covers push buttons, check boxes and radio buttons. Drop-down lists, address
  // fields and scroll bars match none of the casts and give false.
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    edit->setText(shown);
  } else if (auto* view = qobject_cast<QPlainTextEdit*>(widget)) {
    view->setPlainText(shown);
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    button->setText(shown);
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    label->setText(shown);
  } else if (auto* box = qobject_cast<QGroupBox*>(widget)) {
    box->setTitle(shown);
  } else {
    return false;
  }
  return true;
}

std::string QtDialogBackend::GetText(int32_t id) {
  QWidget* widget = Control(id);
  // qobject_cast of a null pointer gives null, so an unknown id passes through all the casts to
  // the empty string at the end.
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    return ToStd(edit->text());
  }
  if (auto* view = qobject_cast<QPlainTextEdit*>(widget)) {
    return ToStd(view->toPlainText());
  }
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    return ToStd(button->text());
  }
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    return ToStd(label->text());
  }
  if (auto* box = qobject_cast<QGroupBox*>(widget)) {
    return ToStd(box->title());
  }
  return {};
}

bool QtDialogBackend::SetCheck(int32_t id, int32_t state) {
  auto* box = qobject_cast<QCheckBox*>(Control(id));
  if (box == nullptr) {
    return false;
  }
  // Any state other than 0 checks the box; there is no third state, and GetCheck reads back 0 or
  // 1.
  box->setChecked(state != 0);
  return true;
}

int32_t QtDialogBackend::GetCheck(int32_t id) {
  auto* box = qobject_cast<QCheckBox*>(Control(id));
  if (box == nullptr) {
    return -1;
  }
  return box->isChecked() ? 1 : 0;
}

// Only the id of a group's first button finds it; the id of a later button gives null.
QtDialogBackend::RadioGroup* QtDialogBackend::FindRadioGroup(int32_t firstId) {
  for (RadioGroup& group : radioGroups) {
    if (group.firstId == firstId) {
      return &group;
    }
  }
  return nullptr;
}

void QtDialogBackend::SelectRadio(QRadioButton* button) {
  for (RadioGroup& group : radioGroups) {
    for (QRadioButton* member : group.buttons) {
      if (member == button) {
        for (QRadioButton* other : group.buttons) {
          // setChecked emits no clicked signal, so clearing the others does not lead back into the
          // click handler.
          other->setChecked(other == button);
        }
        return;
      }
    }
  }
}

bool QtDialogBackend::SetRadioIndex(int32_t firstId, int32_t index) {
  RadioGroup* group = FindRadioGroup(firstId);
  if (group == nullptr) {
    return false;
  }
  // An index outside the group clears every button.
  for (size_t i = 0; i < group->buttons.size(); ++i) {
    group->buttons[i]->setChecked(static_cast<int32_t>(i) == index);
  }
  return true;
}

int32_t QtDialogBackend::GetRadioIndex(int32_t firstId) {
  RadioGroup* group = FindRadioGroup(firstId);
  if (group == nullptr) {
    return -1;
  }
  for (size_t i = 0; i < group->buttons.size(); ++i) {
    if (group->buttons[i]->isChecked()) {
      return static_cast<int32_t>(i);
    }
  }
  // The caller gets -1 both for an unknown group and for one with no button checked.
  return -1;
}

bool QtDialogBackend::SetAddress(int32_t id, uint32_t address) {
  // IpAddressEdit declares no Q_OBJECT, so qobject_cast cannot tell it apart; hence dynamic_cast
  // here and in GetAddress.
  auto* edit = dynamic_cast<IpAddressEdit*>(Control(id));
  if (edit == nullptr) {
    return false;
  }
  edit->SetAddress(address);
  return true;
}

bool QtDialogBackend::GetAddress(int32_t id, uint32_t* address) {
  auto* edit = dynamic_cast<IpAddressEdit*>(Control(id));
  if (edit == nullptr || address == nullptr) {
    return false;
  }
  *address = edit->Address();
  return true;
}

std::string QtDialogBackend::GetListText(int32_t id) {
  auto* list = qobject_cast<QComboBox*>(Control(id));
  return list == nullptr ? std::string() : ToStd(list->currentText());
}

bool QtDialogBackend::SetListItems(int32_t id, const std::vector<std::string>& items) {
  auto* list = qobject_cast<QComboBox*>(Control(id));
  if (list == nullptr) {
    return false;
  }
  // Only the operator's picks are selection changes (activated).
  list->clear();
  for (const std::string& item : items) {
    list->addItem(QString::fromStdString(item));
  }
  // The earlier choice is not kept: the first item becomes current, or none when the list is
  // empty.
  list->setCurrentIndex(items.empty() ? -1 : 0);
  return true;
}

int32_t QtDialogBackend::GetListIndex(int32_t id) {
  auto* list = qobject_cast<QComboBox*>(Control(id));
  // An empty list gives -1 as well as an id that is no drop-down list.
  return list == nullptr ? -1 : list->currentIndex();
}

bool QtDialogBackend::EnableControl(int32_t id, bool enable) {
  QWidget* widget = Control(id);
  if (widget == nullptr) {
    return false;
  }
  widget->setEnabled(enable);
  return true;
}

bool QtDialogBackend::IsControlEnabled(int32_t id) {
  QWidget* widget = Control(id);
  // Qt counts a control as disabled while its window is, so this can be false without a call to
  // EnableControl.
  return widget != nullptr && widget->isEnabled();
}

bool QtDialogBackend::ShowControl(int32_t id, bool show) {
  QWidget* widget = Control(id);
  if (widget == nullptr) {
    return false;
  }
  widget->setVisible(show);
  return true;
}

bool QtDialogBackend::IsControlShown(int32_t id) {
  QWidget* widget = Control(id);
  // isVisible would be false for all controls until the window itself is shown; isHidden tells
  // whether this control was hidden.
  return widget != nullptr && !widget->isHidden();
}

bool QtDialogBackend::SetFocus(int32_t id) {
  QWidget* widget = Control(id);
  if (widget == nullptr) {
    return false;
  }
  // The result says that the control exists, not that it got the focus: a disabled one does not
  // take it.
  widget->setFocus(Qt::OtherFocusReason);
  return true;
}

int32_t QtDialogBackend::GetTextLength(int32_t id) {
  auto* view = qobject_cast<QPlainTextEdit*>(Control(id));
  // Sets a missing log, -1, apart from an empty one, 0.
  return view == nullptr ? -1 : LogTextLength(*view);
}

bool QtDialogBackend::SetSelection(int32_t id, int32_t start, int32_t end) {
  auto* view = qobject_cast<QPlainTextEdit*>(Control(id));
  if (view == nullptr) {
    return false;
  }
  LogSelect(*view, start, end);
  return true;
}

bool QtDialogBackend::ReplaceSelection(int32_t id, const char* text) {
  auto* view = qobject_cast<QPlainTextEdit*>(Control(id));
  if (view == nullptr || text == nullptr) {
    return false;
  }
  LogReplaceSelection(*view, text);
  return true;
}

bool QtDialogBackend::RemoveLines(int32_t id, int32_t first, int32_t count) {
  auto* view = qobject_cast<QPlainTextEdit*>(Control(id));
  if (view == nullptr) {
    return false;
  }
  // The result stays true when there is nothing to remove, as with a count of 0 or a first line
  // past the end.
  LogRemoveLines(*view, first, count);
  return true;
}

bool QtDialogBackend::SetWordWrap(int32_t id) {
  auto* view = qobject_cast<QPlainTextEdit*>(Control(id));
  if (view == nullptr) {
    return false;
  }
  view->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  return true;
}

bool QtDialogBackend::SetToolTip(int32_t id, const char* text) {
  QWidget* control = Control(id);
  if (control == nullptr) {
    return false;
  }
  // A null text removes the tool tip, since Qt shows none for an empty string.
  control->setToolTip(QString::fromUtf8(text == nullptr ? "" : text));
  return true;
}

int32_t QtDialogBackend::MessageBox(const char* text) {
  // The title is the application's, as the framework's message boxes have it.
  prompts.MessageBox(window.get(), QGuiApplication::applicationDisplayName(),
                     QString::fromUtf8(text == nullptr ? "" : text));
  // The box has no other button than OK, so closing it in any way counts as OK.
  return kIdOk;
}

bool QtDialogBackend::OpenFileDialog(const char* filter, const std::string& folder,
                                     std::string* path) {
  if (path == nullptr) {
    return false;
  }
  QString chosen;
  // Before Create the owner is null, and the prompt opens without a parent window. When the user
  // cancels, the caller's path stays untouched.
  if (!prompts.OpenFileName(window.get(), QtNameFilters(filter), QString::fromStdString(folder),
                            &chosen)) {
    return false;
  }
  *path = ToStd(chosen);
  return true;
}

bool QtDialogBackend::AcceptFileDrops() {
  if (window == nullptr) {
    return false;
  }
  // The window puts its event filter on the children it has at this moment; Create has made all
  // the controls by then.
  window->TakeFileDrops();
  return true;
}

bool QtDialogBackend::StartTimer(int32_t milliseconds) {
  // Qt would fire a timer of 0 milliseconds on each pass of the event loop, so 0 is refused along
  // with negative values.
  if (window == nullptr || milliseconds <= 0) {
    return false;
  }
  // The timer is made and connected once, at the first start; connecting it again would report
  // each tick twice. A later call with another interval restarts the running timer: 500 after 1000
  // makes the next tick come 500 milliseconds from now.
  if (timer == nullptr) {
    timer = new QTimer(window.get());
    DialogEvents* target = events;
    QObject::connect(timer, &QTimer::timeout, window.get(), [target] { target->TimerElapsed(); });
  }
  timer->start(milliseconds);
  return true;
}

void QtDialogBackend::StopTimer() {
  if (timer != nullptr) {
    // The timer object stays for the next StartTimer.
    timer->stop();
  }
}

void QtDialogBackend::Post(std::function<void()> task) {
  // The task is dropped without notice when there is no window or it is empty. Otherwise it runs
  // later, from the event loop of the window's thread and not inside this call, so the caller's
  // own work finishes first when it runs on that thread.
  if (window == nullptr || !task) {
    return;
  }
  // Queued to the window: a window that goes takes its waiting calls along.
  QMetaObject::invokeMethod(
      window.get(), [queued = std::move(task)] { queued(); }, Qt::QueuedConnection);
}

}  // namespace tarnwick
