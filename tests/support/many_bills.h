#pragma once

#include "database/app_database.h"

#include <QString>

namespace tarnu::test {

// Writes `count` plain bills into a book in one go: enough of them make a snapshot whose
// transfer and import take many steps, for tests that need to land between two.
inline void insertManyBills(AppDatabase &db, qint64 book, int count)
{
    db.transaction([&](AppDatabase &tx) {
        for (int i = 0; i < count; ++i) {
            tx.insert(QStringLiteral("bill_records"), {{QStringLiteral("account_book_id"), book},
                                                       {QStringLiteral("category_id"), qint64(-1)},
                                                       {QStringLiteral("category_name"), QStringLiteral("餐饮")},
                                                       {QStringLiteral("category_icon"), QStringLiteral("🍚")},
                                                       {QStringLiteral("amount"), 1.5 + i},
                                                       {QStringLiteral("is_expense"), qint64(1)},
                                                       {QStringLiteral("note"), QStringLiteral("午饭 %1").arg(i)},
                                                       {QStringLiteral("created_at"), qint64(1700000000000) + i}});
        }
    });
}

} // namespace tarnu::test
