// The running window's end of "one update at a time": listens on the local socket beside the
// update lock, and on each request from a second start runs `bringToFront` on the GUI thread.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <functional>

namespace vantel3 {

class FrontRequestListener final : public QObject {
 public:
  // Listens at `socketPath` (a file left by an updater that was killed is replaced: only the
  // holder of the update lock listens). False from listening() when it cannot.
  FrontRequestListener(const QString& socketPath, std::function<void()> bringToFront);
  ~FrontRequestListener() override;
  [[nodiscard]] bool listening() const { return server_.isListening(); }

 private:
  QLocalServer server_;
  std::function<void()> bringToFront_;
};

}  // namespace vantel3
