#pragma once

#include <QCoroTask>
#include <QString>
#include <QVariant>

namespace tarnu {

// The message channel "Tarnu/scheduled_accounting_background" as the recurring-bill
// scheduler sees it: methods of the native side, called without arguments.
class IScheduledAccountingChannel
{
public:
    static QString name() { return QStringLiteral("Tarnu/scheduled_accounting_background"); }
    static QString consumeLaunchActionMethod() { return QStringLiteral("consumeLaunchAction"); }
    static QString backgroundCompleteMethod() { return QStringLiteral("backgroundComplete"); }

    virtual ~IScheduledAccountingChannel() = default;

    // The native side's answer (maps, texts and integers travel as such; a null QVariant
    // is no answer). Throws when there is no native side, the method is unknown to it or
    // it answers with an error.
    virtual QCoro::Task<QVariant> invokeMethod(QString method) = 0;
};

} // namespace tarnu
