// The DialogBackend contract on Qt's widgets, on the offscreen platform.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QList>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <memory>

#include "backend_contract.h"
#include "ui/qt/modal_prompts.h"
#include "ui/qt/qt_dialog_backend.h"

namespace tarnwick::test {
namespace {

QtDialogBackend& Qt(DialogBackend& backend) {
  return static_cast<QtDialogBackend&>(backend);
}

class QtHarness final : public BackendHarness {
 public:
  std::unique_ptr<DialogBackend> Make() override {
    return std::make_unique<QtDialogBackend>(prompts);
  }
  bool RunEventsUntil(const std::function<bool()>& done) override {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
      if (waited.elapsed() > 20000) {
        return false;
      }
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
  }
  void Click(DialogBackend& backend, int32_t id) override {
    if (auto* button = qobject_cast<QAbstractButton*>(Qt(backend).Control(id))) {
      button->click();
    }
  }
  std::string ToolTip(DialogBackend& backend, int32_t id) override {
    const QWidget* control = Qt(backend).Control(id);
    return control == nullptr ? std::string() : control->toolTip().toStdString();
  }
  ControlPlace Place(DialogBackend& backend, int32_t id) override {
    const QWidget* control = Qt(backend).Control(id);
    if (control == nullptr) {
      return {};
    }
    const QRect rect = control->geometry();
    return {rect.x(), rect.y(), rect.x() + rect.width(), rect.y() + rect.height()};
  }
  void Grow(DialogBackend& backend, int wider, int taller) override {
    QDialog* window = Qt(backend).Window();
    backend.ShowWindow();
    const QSize size = window->size() + QSize(wider, taller);
    window->resize(size);
    RunEventsUntil([&] { return window->size() == size; });
  }
  void DropFiles(DialogBackend& backend, int32_t id,
                 const std::vector<std::string>& paths) override {
    QWidget* control = Qt(backend).Control(id);
    if (control == nullptr) {
      return;
    }
    // As a file manager drags them: the files' addresses and their text.
    QMimeData data;
    QList<QUrl> urls;
    QString text;
    for (const std::string& path : paths) {
      urls << QUrl::fromLocalFile(QString::fromStdString(path));
      text += urls.back().toString() + "\n";
    }
    data.setUrls(urls);
    data.setText(text);
    const QPoint at = control->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(control, &enter);
    if (!enter.isAccepted()) {
      return;
    }
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(control, &drop);
  }

 private:
  // The real modal run: a contract case ends what it runs.
  QtModalPrompts prompts;
};

class QtBackendContract : public ::testing::TestWithParam<ContractCase> {};

TEST_P(QtBackendContract, Holds) {
  QtHarness harness;
  GetParam().run(harness);
}

INSTANTIATE_TEST_SUITE_P(Qt, QtBackendContract, ::testing::ValuesIn(ContractCases()),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace tarnwick::test

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
