/*
 * Logs each unreadable row at most once per process, keyed by tag and key; a mutex guards the
 * shared set of ids already logged, since several workers may call it.
 */
#include "database/unreadable_rows.h"

#include "core/logging.h"

#include <QDebug>
#include <QMutex>
#include <QSet>

namespace tarnu {

void logUnreadableRow(const char *tag, const QString &key, const std::exception &error)
{
    static QMutex mutex;
    static QSet<QString> logged;
    const QString id = QLatin1String(tag) + QLatin1Char(' ') + key;
    {
        const QMutexLocker locker(&mutex);
        // Checked and recorded under one lock, so two workers cannot both log the same row.
        if (logged.contains(id))
            return;
        logged.insert(id);
    }
    qCWarning(lcDatabase).noquote() << QStringLiteral("[%1] Skipped an unreadable row (%2): %3")
                                           .arg(QLatin1String(tag), key, QString::fromUtf8(error.what()));
}

} // namespace tarnu
