// One running copy of the program per window title and user.
#pragma once

#include <functional>
#include <memory>

#include <QString>

class QLocalServer;

class TSingleInstance {
public:
  virtual ~TSingleInstance() = default;
  // Claims the title for this process. False when a running copy holds it: that
  // copy has been asked to bring its front window forward. onRaise runs on the
  // user-interface thread whenever a later start asks this process.
  virtual bool Claim(const QString& title, std::function<void()> onRaise) = 0;
  // Gives the title up.
  virtual void Release() = 0;
};

// A local socket named from the title and the user id in the user's runtime
// folder. A socket left by a copy that ended without closing it is removed.
class TLocalServerInstance final : public TSingleInstance {
public:
  // An empty folder means the user's runtime folder.
  explicit TLocalServerInstance(QString folder = QString());
  ~TLocalServerInstance() override;
  bool Claim(const QString& title, std::function<void()> onRaise) override;
  void Release() override;
  // Full path of the socket for a title.
  QString ServerName(const QString& title) const;

private:
  bool AskRunning(const QString& name) const;
  void Accept();

  QString FFolder;
  std::unique_ptr<QLocalServer> FServer;
  std::function<void()> FOnRaise;
};

TSingleInstance& SingleInstance();
// Installs a service (not owned); nullptr restores the local-socket one.
void SetSingleInstance(TSingleInstance* service);
