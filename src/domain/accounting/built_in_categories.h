#pragma once

#include "core/models/accounting_record.h"

#include <QList>
#include <QString>

#include <optional>

namespace tarnu {

// The categories every user has. They carry negative ids, live only in this list and
// never get a row in `bill_categories`. Their Chinese names are what bills store and
// what statistics group by; screens translate them through the text catalogue.
class BuiltInCategories
{
public:
    // Name of the two entries that open the category settings; never handed out as a
    // category of bills and never saved in an order.
    static inline const QString settingsName = QStringLiteral("设置");
    // Fallbacks for a restored bill whose own category is gone.
    static constexpr qint64 otherExpenseId = -32;
    static constexpr qint64 otherIncomeId = -31;

    // All 34 entries in list order, expense and income mixed as the list defines them.
    static const QList<BillCategory> &all();
    // The entry of that id, or none.
    static std::optional<BillCategory> byId(qint64 id);
    // "其他" of the kind; should the list lack it, the first entry of that kind.
    static BillCategory fallbackFor(bool isExpense);

    BuiltInCategories() = delete;
};

} // namespace tarnu
