/*
 * Opens a local server at the given path, reachable only by the same user, and for each client
 * that sends exactly kBringToFrontRequest runs the stored callback, then drops that client.
 */
#include "app/front_request_listener.h"

#include <QLocalSocket>

#include "platform/update_lock.h"

namespace vantel3 {

FrontRequestListener::FrontRequestListener(const QString& socketPath,
                                           std::function<void()> bringToFront)
    : bringToFront_(std::move(bringToFront)) {
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  // Any socket file already at the path is removed first; if listening still fails, no handler is
  // connected and listening() reports false.
  QLocalServer::removeServer(socketPath);
  if (!server_.listen(socketPath)) return;
  connect(&server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        // Anything but the one request is ignored.
        if (socket->readAll() == QByteArray(kBringToFrontRequest) && bringToFront_) {
          bringToFront_();
        }
        // Every client is disconnected after its read, whether or not it matched, and that fires
        // the deleteLater connected above.
        socket->disconnectFromServer();
      });
    }
  });
}

FrontRequestListener::~FrontRequestListener() {
  server_.close();
}

}  // namespace vantel3
