#include "qt/front_request_listener.h"

#include <unistd.h>

#include <QLocalSocket>

#include "platform/update_lock.h"

namespace vantel3::qt {

FrontRequestListener::FrontRequestListener(int socket, std::function<void()> bringToFront)
    : bringToFront_(std::move(bringToFront)) {
  if (socket < 0) return;
  // The socket is bound in a folder only the user and root can enter, and belongs to the user.
  if (!server_.listen(static_cast<qintptr>(socket))) {
    ::close(socket);
    return;
  }
  connect(&server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        // Anything but the one request is ignored.
        if (socket->readAll() == QByteArray(kBringToFrontRequest) && bringToFront_) {
          bringToFront_();
        }
        socket->disconnectFromServer();
      });
    }
  });
}

FrontRequestListener::~FrontRequestListener() {
  server_.close();
}

}  // namespace vantel3::qt
