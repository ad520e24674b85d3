// Keeping the machine from going idle while music plays or records.
#pragma once

#include <QDBusConnection>

class TKeepAwake {
public:
  virtual ~TKeepAwake() = default;
  // Counts as one moment of user activity.
  virtual void SimulateUserActivity() = 0;
};

// Calls the desktop screensaver's SimulateUserActivity over D-Bus without waiting
// for an answer; errors (no bus, no screensaver) are ignored.
class TScreenSaverKeepAwake final : public TKeepAwake {
public:
  // The session bus.
  TScreenSaverKeepAwake();
  explicit TScreenSaverKeepAwake(QDBusConnection connection);
  void SimulateUserActivity() override;

private:
  QDBusConnection FConnection;
};

TKeepAwake& KeepAwakeService();
// Installs a service (not owned); nullptr restores the screensaver one.
void SetKeepAwakeService(TKeepAwake* service);
