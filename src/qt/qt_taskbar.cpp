#include "qt/qt_taskbar.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QMetaObject>

#include "ui/ui_texts.h"

namespace vantel3::qt {

namespace {

// The desktop file the window belongs to (QGuiApplication::desktopFileName).
QString ApplicationUri() {
  return QStringLiteral("application://%1.desktop")
      .arg(QString::fromUtf8(ui_text::kApplicationName));
}

}  // namespace

int SendLauncherEntryUpdate(const QString& appUri, const QVariantMap& properties) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return 0;
  QDBusMessage signal = QDBusMessage::createSignal(
      QStringLiteral("/invalid/vantel3/updater"),
      QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
  signal << appUri << properties;
  return bus.send(signal);
}

QtTaskbar::QtTaskbar(QWidget* window, Sender send) : window_(window), send_(std::move(send)) {}

void QtTaskbar::OnWindowThread(std::function<void()> work) {
  if (window_ == nullptr) return;
  // Queued: the worker never waits for the taskbar.
  QMetaObject::invokeMethod(window_, std::move(work), Qt::QueuedConnection);
}

void QtTaskbar::Send(const QVariantMap& properties) {
  if (send_) {
    send_(properties);
  } else {
    (void)SendLauncherEntryUpdate(ApplicationUri(), properties);
  }
}

void QtTaskbar::ShowProgress(int percent) {
  OnWindowThread([this, percent] {
    Send({{QStringLiteral("progress"), percent / 100.0},
          {QStringLiteral("progress-visible"), true},
          {QStringLiteral("urgent"), false}});
  });
}

void QtTaskbar::ShowError() {
  // The launcher entry has no error state: the progress goes, and the icon asks for the
  // user's attention until the window is looked at.
  OnWindowThread([this] {
    Send({{QStringLiteral("progress-visible"), false}, {QStringLiteral("urgent"), true}});
  });
}

void QtTaskbar::ClearProgress() {
  OnWindowThread([this] {
    Send({{QStringLiteral("progress-visible"), false}, {QStringLiteral("urgent"), false}});
  });
}

void QtTaskbar::RequestAttention() {
  OnWindowThread([this] {
    if (window_ != nullptr && !window_->isActiveWindow()) QApplication::alert(window_, 0);
  });
}

}  // namespace vantel3::qt
