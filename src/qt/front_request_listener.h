// The running window's end of "one update at a time": listens on the local socket beside the
// update lock, and on each request from a second start runs `bringToFront` on the GUI thread.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <functional>

namespace vantel3::qt {

class FrontRequestListener final : public QObject {
 public:
  // Accepts on `socket`, a listening local socket that the update lock made and hands over
  // (it is closed with the listener). False from listening() when it is -1 or cannot be used.
  FrontRequestListener(int socket, std::function<void()> bringToFront);
  ~FrontRequestListener() override;
  [[nodiscard]] bool listening() const { return server_.isListening(); }

 private:
  QLocalServer server_;
  std::function<void()> bringToFront_;
};

}  // namespace vantel3::qt
