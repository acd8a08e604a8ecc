#pragma once

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

namespace tarnu {

// One entry of a statistics grouping: a category name or a date key with its sum.
struct AccountingStatsEntry
{
    Q_GADGET
    Q_PROPERTY(QString key MEMBER key)
    Q_PROPERTY(double amount MEMBER amount)

public:
    QString key;
    double amount = 0.0;

    bool operator==(const AccountingStatsEntry &other) const = default;
};

// A grouping result: an ordered map from key to sum, in the order the operation fixes.
using AccountingStats = QList<AccountingStatsEntry>;

} // namespace tarnu

Q_DECLARE_METATYPE(tarnu::AccountingStatsEntry)
