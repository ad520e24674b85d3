/*
 * Routes show or hide requests for the on-screen keyboard to Qt's input method, through a
 * replaceable service slot whose default is TQtInputPanel.
 */
#include "platform/qt/InputPanel.h"

#include <QGuiApplication>
#include <QInputMethod>

#include "platform/Service.h"

namespace {

TServiceSlot<TInputPanel, TQtInputPanel>& Slot() {
  static TServiceSlot<TInputPanel, TQtInputPanel> slot;
  return slot;
}

}  // namespace

bool TQtInputPanel::ShowSip(uint32_t flags) {
  // Only a QGuiApplication has an input method; with none, the request fails.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
  QInputMethod* method = QGuiApplication::inputMethod();
  if (!method) return false;
  if (flags & SIPF_ON) method->show();
  else method->hide();
  return true;
}

TInputPanel& InputPanel() { return Slot().Get(); }

void SetInputPanel(TInputPanel* panel) { Slot().Set(panel); }
