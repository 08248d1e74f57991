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
    while (QLocalSocket* peer = server_.nextPendingConnection()) {
      connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
      connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
        // Anything but the one request is ignored.
        if (peer->readAll() == QByteArray(kBringToFrontRequest) && bringToFront_) {
          bringToFront_();
        }
        peer->disconnectFromServer();
      });
    }
  });
}

FrontRequestListener::~FrontRequestListener() {
  server_.close();
}

}  // namespace vantel3::qt
