/*
 * Sends a fire-and-forget SimulateUserActivity call to the freedesktop screensaver over D-Bus,
 * using the session bus or a given connection. It also holds the keep-awake service in a
 * replaceable slot.
 */
#include "platform/qt/KeepAwake.h"

#include <QDBusMessage>

#include "platform/Service.h"

namespace {

TServiceSlot<TKeepAwake, TScreenSaverKeepAwake>& Slot() {
  static TServiceSlot<TKeepAwake, TScreenSaverKeepAwake> slot;
  return slot;
}

}  // namespace

TScreenSaverKeepAwake::TScreenSaverKeepAwake() : FConnection(QDBusConnection::sessionBus()) {}

TScreenSaverKeepAwake::TScreenSaverKeepAwake(QDBusConnection connection) : FConnection(std::move(connection)) {}

void TScreenSaverKeepAwake::SimulateUserActivity() {
  // Without a bus connection nothing is sent.
  if (!FConnection.isConnected()) return;
  QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.ScreenSaver"),
                                                     QStringLiteral("/org/freedesktop/ScreenSaver"),
                                                     QStringLiteral("org.freedesktop.ScreenSaver"),
                                                     QStringLiteral("SimulateUserActivity"));
  // With auto-start off, the call never launches a screensaver service that is not running.
  call.setAutoStartService(false);
  // send queues the call without waiting for a reply.
  FConnection.send(call);
}

TKeepAwake& KeepAwakeService() { return Slot().Get(); }

void SetKeepAwakeService(TKeepAwake* service) { Slot().Set(service); }
