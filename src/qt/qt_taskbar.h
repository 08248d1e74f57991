// The taskbar side of the Qt window: the window's urgency (QApplication::alert) when the user
// must act and the window is not active, and the run's progress on the launcher icon through
// the com.canonical.Unity.LauncherEntry D-Bus signal, which KDE's task manager, Dash to Dock
// and Plank follow. Where nobody listens (or there is no session bus) the signal goes nowhere.
#pragma once

#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <functional>

#include "ui/taskbar_step_ui.h"

namespace vantel3::qt {

// The launcher entry's "Update" signal for the application `appUri` with `properties`;
// 1, or 0 when it could not be sent.
int SendLauncherEntryUpdate(const QString& appUri, const QVariantMap& properties);

class QtTaskbar final : public TaskbarButton {
 public:
  // `send` replaces the D-Bus signal (tests); empty: the session bus.
  using Sender = std::function<void(const QVariantMap& properties)>;
  explicit QtTaskbar(QWidget* window, Sender send = {});

  // From any thread; carried over to the window's thread.
  void ShowProgress(int percent) override;
  void ShowError() override;
  void ClearProgress() override;
  void RequestAttention() override;

 private:
  void OnWindowThread(std::function<void()> work);
  void Send(const QVariantMap& properties);

  QPointer<QWidget> window_;
  Sender send_;
};

}  // namespace vantel3::qt
