#include "message_pump.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "win32/window.h"

namespace qm::host {

MessagePump::MessagePump(QObject* parent) : QObject(parent) {
  qm::platform::SetQueueWakeup([this] {
    // Called from whichever thread posts: one queued drain at a time.
    if (!scheduled_.exchange(true)) {
      QMetaObject::invokeMethod(this, [this] { Drain(); }, Qt::QueuedConnection);
    }
  });
  // Messages queued before the pump existed.
  if (qm::platform::QueuedMessageCount() > 0 && !scheduled_.exchange(true)) {
    QMetaObject::invokeMethod(this, [this] { Drain(); }, Qt::QueuedConnection);
  }
}

MessagePump::~MessagePump() { qm::platform::SetQueueWakeup({}); }

bool MessagePump::Drain() {
  scheduled_ = false;
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      QCoreApplication::exit(static_cast<int>(msg.wParam));
      return true;
    }
    DispatchMessageW(&msg);
  }
  return false;
}

}  // namespace qm::host
