// How this application takes the answers of its asynchronous D-Bus calls.
//
//   whenAnswered(this, bus.asyncCall(message, 2000), [](const QDBusMessage& reply) {
//       const QVariant owned = firstArgument(reply);   // invalid when the call failed
//   });
//
// Main thread only.
#pragma once

#include <functional>

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QObject>
#include <QVariant>

namespace scourlet::app {

// Calls `answer` on a later turn of the event loop with the reply to
// `pending`, or the error in its place, also for a call that never left
// (no bus); never once `context` is gone.
void whenAnswered(QObject* context, const QDBusPendingCall& pending,
                  std::function<void(const QDBusMessage&)> answer);

// The first argument of a reply, with a property's variant unwrapped;
// invalid for an error or an empty reply.
QVariant firstArgument(const QDBusMessage& reply);

}  // namespace scourlet::app
