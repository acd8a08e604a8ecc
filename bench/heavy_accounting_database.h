#pragma once

// The database of a heavy bookkeeping user and the timing helpers that the
// bookkeeping benchmarks share. See README.md.

#include "core/clock.h"
#include "database/app_database.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <random>

#include <time.h>

namespace tarnu::bench {

// The heavy user: ten years, three books, 100,000 bills, 60 own categories, 50 rules.
constexpr int years = 10;
constexpr int bookCount = 3;
constexpr int billCount = 100'000;
constexpr int customCategoryCount = 60;
constexpr int ruleCount = 50;
constexpr int lastYear = 2025;

constexpr double frameBudgetMs = 16.0;
constexpr double floorFactor = 2.0;

inline qint64 localMs(QDate date)
{
    return date.startOfDay(Qt::LocalTime).toMSecsSinceEpoch();
}

inline qint64 count(AppDatabase &db, const QString &table)
{
    return db.rawQuery(QStringLiteral("SELECT COUNT(*) AS n FROM ") + table)
        .first()
        .value(QStringLiteral("n"))
        .toLongLong();
}

inline void generate(AppDatabase &db)
{
    std::mt19937_64 random(20250101);
    const qint64 generatedAt = QDateTime::currentMSecsSinceEpoch();
    const qint64 start = localMs(QDate(lastYear - years + 1, 1, 1));
    const qint64 end = localMs(QDate(lastYear + 1, 1, 1));
    const QStringList builtInExpense{"餐饮美食", "服饰装扮", "日用百货", "交通出行", "住房物业",
                                     "医疗健康", "文化休闲", "宠物",     "其他"};
    const QStringList builtInIncome{"收入", "转账红包", "退款", "其他"};

    db.transaction([&](AppDatabase &tx) {
        for (const QString &table : {QStringLiteral("bill_records"), QStringLiteral("scheduled_bill_rules"),
                                     QStringLiteral("bill_categories"), QStringLiteral("account_books")})
            tx.deleteRows(table);
        QList<qint64> books;
        for (int i = 0; i < bookCount; ++i) {
            books.append(tx.insert(QStringLiteral("account_books"),
                                   {{QStringLiteral("name"), QStringLiteral("账本 %1").arg(i + 1)},
                                    {QStringLiteral("created_at"), start},
                                    {QStringLiteral("updated_at"), end}}));
        }
        struct Category
        {
            qint64 id;
            QString name;
            bool isExpense;
        };
        QList<Category> categories;
        for (int i = 0; i < builtInExpense.size(); ++i)
            categories.append({-1 - i, builtInExpense.at(i), true});
        for (int i = 0; i < builtInIncome.size(); ++i)
            categories.append({-100 - i, builtInIncome.at(i), false});
        for (int i = 0; i < customCategoryCount; ++i) {
            const bool isExpense = i % 3 != 0;
            const QString name = QStringLiteral("自定义 %1").arg(i + 1);
            const qint64 id =
                tx.insert(QStringLiteral("bill_categories"), {{QStringLiteral("name"), name},
                                                              {QStringLiteral("icon"), QStringLiteral("📝")},
                                                              {QStringLiteral("is_expense"), isExpense ? 1 : 0},
                                                              {QStringLiteral("sort_order"), 100},
                                                              {QStringLiteral("created_at"), start}});
            categories.append({id, name, isExpense});
        }
        std::uniform_int_distribution<qint64> when(start, end - 1);
        std::uniform_int_distribution<int> whichBook(0, bookCount - 1);
        std::uniform_int_distribution<qsizetype> whichCategory(0, categories.size() - 1);
        std::uniform_int_distribution<int> cents(100, 200'000);
        std::uniform_int_distribution<int> percent(0, 99);
        // Bills are booked at the time they happen, so rows lie in time order.
        QList<qint64> times(billCount);
        for (qint64 &at : times)
            at = when(random);
        std::sort(times.begin(), times.end());
        for (int i = 0; i < billCount; ++i) {
            const Category &category = categories.at(whichCategory(random));
            const bool deleted = percent(random) < 2;
            const qint64 at = times.at(i);
            tx.insert(QStringLiteral("bill_records"),
                      {{QStringLiteral("account_book_id"), books.at(whichBook(random))},
                       {QStringLiteral("category_id"), category.id},
                       {QStringLiteral("category_name"), category.name},
                       {QStringLiteral("category_icon"), QStringLiteral("🍜")},
                       {QStringLiteral("amount"), cents(random) / 100.0},
                       {QStringLiteral("is_expense"), category.isExpense ? 1 : 0},
                       {QStringLiteral("note"),
                        percent(random) < 30 ? QVariant(QStringLiteral("备注 %1").arg(i)) : QVariant()},
                       {QStringLiteral("created_at"), at},
                       {QStringLiteral("is_deleted"), deleted ? 1 : 0},
                       // Deleted just now, so the opening purge keeps them for the next run.
                       {QStringLiteral("deleted_at"), deleted ? QVariant(generatedAt) : QVariant()}});
        }
        for (int i = 0; i < ruleCount; ++i) {
            tx.insert(QStringLiteral("scheduled_bill_rules"),
                      {{QStringLiteral("account_book_id"), books.at(i % bookCount)},
                       {QStringLiteral("category_id"), -1},
                       {QStringLiteral("amount"), 10.0 + i},
                       {QStringLiteral("is_expense"), 1},
                       {QStringLiteral("repeat_mode"), QStringLiteral("daily")},
                       {QStringLiteral("hour"), 8},
                       {QStringLiteral("minute"), i % 60},
                       {QStringLiteral("enabled"), i % 5 == 0 ? 0 : 1},
                       {QStringLiteral("next_due_at"), end + i * 60'000},
                       {QStringLiteral("created_at"), start},
                       {QStringLiteral("updated_at"), end}});
        }
    });
    db.execute(QStringLiteral("ANALYZE"));
}

// The same statement through sqlite3 itself: every row stepped, every column read.
class DirectSql
{
public:
    explicit DirectSql(const QString &path)
    {
        if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            qFatal("cannot open %s directly", qPrintable(path));
    }
    ~DirectSql() { sqlite3_close(m_db); }
    DirectSql(const DirectSql &) = delete;
    DirectSql &operator=(const DirectSql &) = delete;

    // Returns a checksum so the reads cannot be optimised away.
    double run(const QString &sql, const QList<qint64> &args)
    {
        sqlite3_stmt *stmt = nullptr;
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK)
            qFatal("prepare failed: %s", sqlite3_errmsg(m_db));
        for (int i = 0; i < args.size(); ++i)
            sqlite3_bind_int64(stmt, i + 1, args.at(i));
        double sum = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            const int columns = sqlite3_column_count(stmt);
            for (int c = 0; c < columns; ++c) {
                switch (sqlite3_column_type(stmt, c)) {
                case SQLITE_INTEGER:
                    sum += double(sqlite3_column_int64(stmt, c) & 0xff);
                    break;
                case SQLITE_FLOAT:
                    sum += sqlite3_column_double(stmt, c);
                    break;
                case SQLITE_TEXT:
                    sum += sqlite3_column_bytes(stmt, c) + (sqlite3_column_text(stmt, c) ? 0 : 1);
                    break;
                default:
                    break;
                }
            }
        }
        sqlite3_finalize(stmt);
        return sum;
    }

private:
    sqlite3 *m_db = nullptr;
};

struct Timing
{
    double minMs = 0;
    double medianMs = 0;
    double p95Ms = 0;
};

// CPU time of this thread: what the read costs the UI thread, unaffected by other
// processes competing for the machine.
inline double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

inline Timing measure(int iterations, const std::function<void()> &work)
{
    work(); // warm the page cache and the statement paths
    QList<double> samples;
    samples.reserve(iterations);
    for (int i = 0; i < iterations; ++i) {
        const double start = threadCpuMs();
        work();
        samples.append(threadCpuMs() - start);
    }
    std::sort(samples.begin(), samples.end());
    return {samples.first(), samples.at(samples.size() / 2),
            samples.at(std::min<qsizetype>(samples.size() - 1, samples.size() * 95 / 100))};
}

} // namespace tarnu::bench
