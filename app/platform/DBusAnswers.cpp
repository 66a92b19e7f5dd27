/*
 * Hands replies to asynchronous D-Bus calls back through the event loop, bound to a context object
 * so no answer arrives once it is gone, and reads a reply's first argument.
 */
#include "app/platform/DBusAnswers.h"

#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

namespace scourlet::app {

void whenAnswered(QObject* context, const QDBusPendingCall& pending,
                  std::function<void(const QDBusMessage&)> answer) {
    // Answering here would run the callback inside the caller; the queued call keeps it on a later
    // turn, as a watcher's answer would be.
    if (pending.isFinished()) {
        // A call that never left has no watcher to say so.
        QMetaObject::invokeMethod(
            context, [answer = std::move(answer), reply = pending.reply()] { answer(reply); },
            Qt::QueuedConnection);
        return;
    }
    auto* watcher = new QDBusPendingCallWatcher(pending, context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [answer = std::move(answer)](QDBusPendingCallWatcher* done) {
                         // The watcher is parented to the context and deleted once it has
                         // reported, so finished calls leave no watchers behind.
                         done->deleteLater();
                         answer(done->reply());
                     });
}

QVariant firstArgument(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return {};
    }
    const QVariant first = reply.arguments().constFirst();
    return first.metaType() == QMetaType::fromType<QDBusVariant>()
               ? first.value<QDBusVariant>().variant()
               : first;
}

}  // namespace scourlet::app
