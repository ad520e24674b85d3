/*
 * Tests the Qt platform services against local counterparts: claiming a single instance through
 * local sockets in a temporary folder, the keep-awake call over a private D-Bus peer connection,
 * and the input panel through Qt's input method. Every test first makes sure one application
 * object exists, then pumps events with ProcessUntil or ProcessFor so that queued socket and bus
 * traffic reaches its handlers before the checks run.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusServer>
#include <QDeadlineTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLocalSocket>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/Files.h"
#include "platform/qt/InputPanel.h"
#include "platform/qt/KeepAwake.h"
#include "platform/qt/SingleInstance.h"
#include "tests/support/TestSupport.h"

namespace {

// argc and argv are static because Qt keeps references to them for the application's lifetime. The
// application is never deleted, so later calls reuse it.
void EnsureApplication() {
  static int argc = 1;
  static char name[] = "platform_qt_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
}

// Processes events until done() holds or a second has passed.
template <class F>
bool ProcessUntil(F done) {
  QDeadlineTimer deadline(1000);
  while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  // Asks once more so that a condition met during the last pass still counts.
  return done();
}

// Runs events for a fixed time, for checks that something did not happen.
void ProcessFor(int ms) {
  QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

class SingleInstance : public ::testing::Test {
protected:
  SingleInstance() { EnsureApplication(); }
  TTempDir Dir;
  // Dir is declared before both instances, so it exists when they are built. Both look for their
  // sockets in the same folder.
  TLocalServerInstance First{QString::fromStdString(Dir.Path())};
  TLocalServerInstance Second{QString::fromStdString(Dir.Path())};
  int Raised = 0;
};

TEST_F(SingleInstance, ALaterStartAsksTheFirstToComeForward) {
  ASSERT_TRUE(First.Claim(QStringLiteral("tarnavelle"), [this] { ++Raised; }));
  EXPECT_FALSE(Second.Claim(QStringLiteral("tarnavelle"), [] { FAIL() << "the second copy was asked"; }));
  EXPECT_TRUE(ProcessUntil([this] { return Raised == 1; }));
  // Another title is another program.
  EXPECT_TRUE(Second.Claim(QStringLiteral("other"), [] {}));
  // Once the first gives the title up, a new start takes it.
  First.Release();
  // Raised staying at 1 shows that the third claim after Release reached no handler of the first.
  TLocalServerInstance third{QString::fromStdString(Dir.Path())};
  EXPECT_TRUE(third.Claim(QStringLiteral("tarnavelle"), [] {}));
  ProcessFor(50);
  EXPECT_EQ(Raised, 1);
}

TEST_F(SingleInstance, SocketNameHoldsTitleAndUserWithoutFolders) {
  const QString name = First.ServerName(QStringLiteral("a/../b c"));
  EXPECT_TRUE(name.startsWith(QString::fromStdString(Dir.Path()) + QLatin1Char('/')));
  EXPECT_TRUE(name.endsWith(QStringLiteral("-%1.instance").arg(getuid())));
  // Exactly one slash more than the folder holds, so "a/../b c" can name no subfolder.
  EXPECT_EQ(name.count(QLatin1Char('/')), QString::fromStdString(Dir.Path()).count(QLatin1Char('/')) + 1);
  EXPECT_NE(First.ServerName(QStringLiteral("tarnavelle")), First.ServerName(QStringLiteral("tarnavelle2")));
}

TEST_F(SingleInstance, AStaleSocketIsRemoved) {
  const QByteArray path = QFile::encodeName(First.ServerName(QStringLiteral("tarnavelle")));
  // Binds a socket at the instance's path and closes it without listening. This leaves a file that
  // nothing answers on, which Claim must get past.
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path needs room for the terminating zero. The zero-initialised address supplies it after
  // the copy.
  ASSERT_LT(static_cast<size_t>(path.size()), sizeof address.sun_path);
  std::copy(path.begin(), path.end(), address.sun_path);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(fd);
  ASSERT_TRUE(FileExists(path.toStdString()));

  EXPECT_TRUE(First.Claim(QStringLiteral("tarnavelle"), [this] { ++Raised; }));
  EXPECT_FALSE(Second.Claim(QStringLiteral("tarnavelle"), [] {}));
  EXPECT_TRUE(ProcessUntil([this] { return Raised == 1; }));
}

TEST_F(SingleInstance, OtherRequestsAreIgnored) {
  ASSERT_TRUE(First.Claim(QStringLiteral("tarnavelle"), [this] { ++Raised; }));
  // None of these requests may make the first instance run its callback.
  for (const QByteArray& request : {QByteArrayLiteral("hello"), QByteArrayLiteral("raise!"), QByteArrayLiteral("rai")}) {
    QLocalSocket socket;
    socket.connectToServer(First.ServerName(QStringLiteral("tarnavelle")));
    ASSERT_TRUE(socket.waitForConnected(1000));
    socket.write(request);
    socket.waitForBytesWritten(1000);
    socket.disconnectFromServer();
  }
  ProcessFor(100);
  EXPECT_EQ(Raised, 0);
}

// Counts calls to SimulateUserActivity. Q_CLASSINFO gives the object the ScreenSaver interface
// name on the bus.
class TScreenSaver : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
  int Calls = 0;

public slots:
  void SimulateUserActivity() { ++Calls; }
};

TEST(KeepAwake, CallsTheScreenSaverAndIgnoresAMissingBus) {
  EnsureApplication();
  TTempDir dir;
  QDBusServer server(QStringLiteral("unix:dir=") + QString::fromStdString(dir.Path()));
  ASSERT_TRUE(server.isConnected());
  TScreenSaver screenSaver;
  // Each new peer connection gets the object at the screen saver's path, so calls over it reach
  // screenSaver.
  QObject::connect(&server, &QDBusServer::newConnection, &screenSaver, [&](const QDBusConnection& connection) {
    QDBusConnection(connection).registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &screenSaver,
                                               QDBusConnection::ExportAllSlots);
  });
  {
    TScreenSaverKeepAwake keepAwake(QDBusConnection::connectToPeer(server.address(), QStringLiteral("peer")));
    keepAwake.SimulateUserActivity();
    EXPECT_TRUE(ProcessUntil([&] { return screenSaver.Calls == 1; }));
  }
  // The keep-awake object's scope has already ended, so nothing uses the peer when it is dropped.
  QDBusConnection::disconnectFromPeer(QStringLiteral("peer"));

  // A connection under a name never opened is not connected. The call must simply return.
  TScreenSaverKeepAwake unconnected(QDBusConnection(QStringLiteral("no such connection")));
  unconnected.SimulateUserActivity();
}

TEST(InputPanel, GoesThroughQtsInputMethod) {
  EnsureApplication();
  TQtInputPanel panel;
  // ShowSip reports success both for showing and for hiding.
  EXPECT_TRUE(panel.ShowSip(SIPF_ON));
  EXPECT_TRUE(panel.ShowSip(SIPF_OFF));
}

}  // namespace

#include "QtServicesTest.moc"
