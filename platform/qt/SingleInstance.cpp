/*
 * Keeps one running instance per title and user. Claim derives a socket path from the title and
 * uid and tries to connect to a server already on it. When that works, it sends the raise request
 * and returns false. Otherwise it listens on that path and calls onRaise when a peer of the same
 * user sends exactly that request. The service lives in a replaceable slot.
 */
#include "platform/qt/SingleInstance.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>

#include <sys/socket.h>
#include <unistd.h>

#include "platform/Service.h"

namespace {

TServiceSlot<TSingleInstance, TLocalServerInstance>& Slot() {
  static TServiceSlot<TSingleInstance, TLocalServerInstance> slot;
  return slot;
}

const QByteArray RaiseRequest = QByteArrayLiteral("raise");
constexpr int WaitMs = 1000;

// Only a process of the same user may ask.
bool PeerIsSameUser(const QLocalSocket& socket) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  const auto fd = static_cast<int>(socket.socketDescriptor());
  // SO_PEERCRED yields the connecting process's credentials; any failure refuses the peer.
  if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
  return credentials.uid == getuid();
}

}  // namespace

TLocalServerInstance::TLocalServerInstance(QString folder) : FFolder(std::move(folder)) {}

TLocalServerInstance::~TLocalServerInstance() { Release(); }

QString TLocalServerInstance::ServerName(const QString& title) const {
  QString folder = FFolder;
  if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) folder = QStringLiteral("/tmp");
  // Percent-encoding leaves no "/" in the name.
  const QString name = QString::fromLatin1(title.toUtf8().toPercentEncoding());
  return folder + QLatin1Char('/') + name + QLatin1Char('-') + QString::number(getuid()) + QStringLiteral(".instance");
}

bool TLocalServerInstance::AskRunning(const QString& name) const {
  QLocalSocket socket;
  socket.connectToServer(name);
  // No answer within WaitMs counts as no instance running.
  if (!socket.waitForConnected(WaitMs)) return false;
  socket.write(RaiseRequest);
  socket.waitForBytesWritten(WaitMs);
  socket.disconnectFromServer();
  return true;
}

bool TLocalServerInstance::Claim(const QString& title, std::function<void()> onRaise) {
  const QString name = ServerName(title);
  // Two starts at the same moment take turns.
  QLockFile lock(name + QStringLiteral(".lock"));
  // The lock file stays held until lock leaves scope at return, after listen.
  lock.tryLock(WaitMs);
  if (AskRunning(name)) return false;
  Release();
  FOnRaise = std::move(onRaise);
  FServer = std::make_unique<QLocalServer>();
  // UserAccessOption restricts the socket to the current user.
  FServer->setSocketOptions(QLocalServer::UserAccessOption);
  QObject::connect(FServer.get(), &QLocalServer::newConnection, FServer.get(), [this] { Accept(); });
  // Nobody answered: a socket file left behind is stale.
  QLocalServer::removeServer(name);
  // When listen fails, Claim still returns true, but no raise request can arrive.
  if (!FServer->listen(name)) FServer.reset();
  return true;
}

void TLocalServerInstance::Release() {
  if (FServer) FServer->close();
  FServer.reset();
  FOnRaise = nullptr;
}

void TLocalServerInstance::Accept() {
  while (QLocalSocket* socket = FServer->nextPendingConnection()) {
    // Every socket, refused ones included, is deleted once it disconnects.
    QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!PeerIsSameUser(*socket)) {
      socket->abort();
      continue;
    }
    // The QPointer makes a deferred call return if the socket is already gone.
    auto handle = [this, socket = QPointer<QLocalSocket>(socket)] {
      if (!socket) return;
      // A request is one short word; anything longer is refused.
      if (socket->bytesAvailable() < RaiseRequest.size()) return;
      // Reading one byte past the request makes a longer message, such as "raised", compare
      // unequal.
      const QByteArray request = socket->read(RaiseRequest.size() + 1);
      socket->disconnectFromServer();
      if (request == RaiseRequest && FOnRaise) FOnRaise();
    };
    QObject::connect(socket, &QLocalSocket::readyRead, socket, handle);
    // Data that arrived before readyRead was connected is handled at once.
    if (socket->bytesAvailable() > 0) handle();
  }
}

TSingleInstance& SingleInstance() { return Slot().Get(); }

void SetSingleInstance(TSingleInstance* service) { Slot().Set(service); }
