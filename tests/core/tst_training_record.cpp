/*
 * Tests for the TrainingPlan and TrainingSession records, which convert to and from SqlRow maps
 * keyed by column name. planRow and sessionRow give fully filled rows whose values have the
 * storage types the records expect: integers as qint64, text as QString and null as an empty
 * QVariant. The helper with copies a row and replaces one column, so each test varies a single
 * value. The tests pin the exact round trip, the defaults for null columns, the RecordTypeError
 * thrown for wrong types, copyWith and its clear flags, the display labels, enum name conversion,
 * and equality and hashing.
 */
#include "core/models/training_plan.h"

#include <QTest>

using namespace tarnu;

namespace {

// A fully populated plan row. The plan parsed from it must write back exactly this map, so
// changing a value's type here changes what the round trip expects.
SqlRow planRow()
{
    return {{QStringLiteral("id"), qint64(4)},
            {QStringLiteral("name"), QStringLiteral("跑步")},
            {QStringLiteral("icon"), QStringLiteral("directions_run")},
            {QStringLiteral("color"), QStringLiteral("#FF0000")},
            {QStringLiteral("training_type"), QStringLiteral("running")},
            {QStringLiteral("frequency_type"), QStringLiteral("weekly")},
            {QStringLiteral("frequency_count"), qint64(3)},
            {QStringLiteral("target_duration"), qint64(30)},
            {QStringLiteral("note"), QStringLiteral("morning")},
            {QStringLiteral("created_at"), qint64(100)},
            {QStringLiteral("updated_at"), qint64(200)},
            {QStringLiteral("is_pinned"), qint64(1)},
            {QStringLiteral("is_deleted"), qint64(0)},
            {QStringLiteral("deleted_at"), QVariant()}};
}

// A session row with a null note, which checks that null optional columns survive the round trip.
SqlRow sessionRow()
{
    return {{QStringLiteral("id"), qint64(9)},
            {QStringLiteral("plan_id"), qint64(4)},
            {QStringLiteral("session_date"), QStringLiteral("2025-12-01")},
            {QStringLiteral("status"), QStringLiteral("partial")},
            {QStringLiteral("duration"), qint64(20)},
            {QStringLiteral("note"), QVariant()},
            {QStringLiteral("rating"), qint64(4)},
            {QStringLiteral("created_at"), qint64(100)},
            {QStringLiteral("updated_at"), qint64(200)}};
}

// The row is taken by value, so the result is a modified copy and the base row is left as it was.
// insert replaces the value of an existing column.
SqlRow with(SqlRow row, const QString &column, const QVariant &value)
{
    row.insert(column, value);
    return row;
}

} // namespace

class TestTrainingRecord : public QObject
{
    Q_OBJECT

private slots:
    void planRoundTrip()
    {
        const auto plan = TrainingPlan::fromJson(planRow());
        // The text "weekly" maps to the enum, the integer 30 becomes an engaged optional, and
        // is_pinned 1 becomes true.
        QCOMPARE(toName(plan.frequencyType), toName(TrainingFrequencyType::weekly));
        QCOMPARE(plan.targetDuration, std::optional<qint64>(30));
        QVERIFY(plan.isPinned);
        // The written row must equal the one read, including the null deleted_at and the integer
        // form of the is_pinned flag.
        QCOMPARE(plan.toJson(), planRow());
        QCOMPARE(TrainingPlan::fromJson(plan.toJson()), plan);
    }

    void planDefaultsForNull()
    {
        // Nulling every optional column must fall back to defaults instead of throwing.
        SqlRow row = planRow();
        for (const char *column : {"icon", "color", "training_type", "frequency_type", "frequency_count",
                                   "target_duration", "note", "is_pinned", "is_deleted"})
            row.insert(QLatin1String(column), QVariant());
        const auto plan = TrainingPlan::fromJson(row);
        QCOMPARE(plan.icon, QStringLiteral("fitness_center"));
        QCOMPARE(plan.color, QStringLiteral("#4A90D9"));
        QCOMPARE(plan.trainingType, QStringLiteral("custom"));
        QCOMPARE(toName(plan.frequencyType), toName(TrainingFrequencyType::daily));
        QCOMPARE(plan.frequencyCount, 1);
        QVERIFY(!plan.targetDuration && !plan.note && !plan.isPinned && !plan.isDeleted);
        // An unknown frequency name such as "yearly" also falls back to daily.
        QCOMPARE(
            toName(TrainingPlan::fromJson(with(planRow(), "frequency_type", QStringLiteral("yearly"))).frequencyType),
            toName(TrainingFrequencyType::daily));
        // A stored 2 is read as not pinned rather than rejected.
        QVERIFY(!TrainingPlan::fromJson(with(planRow(), "is_pinned", qint64(2))).isPinned);
    }

    void planStrictTypes_data()
    {
        QTest::addColumn<SqlRow>("row");
        // Each row breaks the type of one column. A real 4.0 is refused for the integer id even
        // though it is integral. A null name is refused because, unlike the defaulted columns,
        // name has no fallback.
        QTest::newRow("real-id") << with(planRow(), "id", 4.0);
        QTest::newRow("null-name") << with(planRow(), "name", QVariant());
        // A wrong type is an error even in columns that accept null, such as icon and
        // frequency_count.
        QTest::newRow("integer-icon") << with(planRow(), "icon", qint64(1));
        QTest::newRow("text-count") << with(planRow(), "frequency_count", QStringLiteral("3"));
        QTest::newRow("real-duration") << with(planRow(), "target_duration", 30.5);
        QTest::newRow("integer-frequency") << with(planRow(), "frequency_type", qint64(1));
        QTest::newRow("text-flag") << with(planRow(), "is_deleted", QStringLiteral("0"));
    }

    void planStrictTypes()
    {
        QFETCH(SqlRow, row);
        // fromJson must throw rather than return a record for any of these rows.
        QVERIFY_THROWS_EXCEPTION(RecordTypeError, TrainingPlan::fromJson(row));
    }

    void sessionRoundTrip()
    {
        const auto session = TrainingSession::fromJson(sessionRow());
        QCOMPARE(toName(session.status), toName(TrainingSessionStatus::partial));
        QVERIFY(!session.note);
        QCOMPARE(session.toJson(), sessionRow());
        // A null status defaults to completed.
        QCOMPARE(toName(TrainingSession::fromJson(with(sessionRow(), "status", QVariant())).status),
                 toName(TrainingSessionStatus::completed));
        // Sessions are typed as strictly as plans: a real plan_id and an integer session_date both
        // throw.
        QVERIFY_THROWS_EXCEPTION(RecordTypeError, TrainingSession::fromJson(with(sessionRow(), "plan_id", 4.0)));
        QVERIFY_THROWS_EXCEPTION(RecordTypeError,
                                 TrainingSession::fromJson(with(sessionRow(), "session_date", qint64(20251201))));
        // copyWith(999) on a session replaces updatedAt and keeps the other fields, such as
        // createdAt and sessionDate.
        const auto later = session.copyWith(999);
        QCOMPARE(later.updatedAt, 999);
        QCOMPARE(later.createdAt, session.createdAt);
        QCOMPARE(later.sessionDate, session.sessionDate);
    }

    void copyWith()
    {
        const auto plan = TrainingPlan::fromJson(planRow());
        // A clear flag wins over a value given in the same call: note "new" with clearNote set
        // still leaves the note empty.
        const auto cleared = plan.copyWith({.note = QStringLiteral("new"), .clearNote = true});
        QVERIFY(!cleared.note);
        QCOMPARE(cleared.targetDuration, plan.targetDuration);
        // The same holds for the target duration: 45 with clearTargetDuration set gives no
        // duration.
        const auto noDuration = plan.copyWith({.targetDuration = 45, .clearTargetDuration = true});
        QVERIFY(!noDuration.targetDuration);
        // Fields not named in the designated initializer keep the plan's values, as the
        // comparisons below check.
        const auto changed = plan.copyWith(
            {.id = 8, .name = QStringLiteral("游泳"), .frequencyType = TrainingFrequencyType::monthly, .updatedAt = 5});
        QCOMPARE(changed.id, 8);
        QCOMPARE(changed.name, QStringLiteral("游泳"));
        QCOMPARE(toName(changed.frequencyType), toName(TrainingFrequencyType::monthly));
        QCOMPARE(changed.updatedAt, 5);
        QCOMPARE(changed.createdAt, plan.createdAt);
        QCOMPARE(changed.isPinned, plan.isPinned);
        QCOMPARE(changed.note, plan.note);
        // An empty argument yields a plan equal to the original.
        QCOMPARE(plan.copyWith({}), plan);
    }

    void labels_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("label");
        // Daily ignores the count, so 5 still gives the plain daily label; weekly and monthly
        // embed the count in the text.
        QTest::newRow("daily") << int(TrainingFrequencyType::daily) << qint64(5) << QStringLiteral("每天");
        QTest::newRow("weekly") << int(TrainingFrequencyType::weekly) << qint64(3) << QStringLiteral("每周 3 次");
        QTest::newRow("monthly") << int(TrainingFrequencyType::monthly) << qint64(12) << QStringLiteral("每月 12 次");
    }

    void labels()
    {
        QFETCH(int, type);
        QFETCH(qint64, count);
        QFETCH(QString, label);
        // A default-constructed plan is enough, since only the frequency fields and the target
        // duration affect the labels.
        TrainingPlan plan;
        plan.frequencyType = TrainingFrequencyType(type);
        plan.frequencyCount = count;
        QCOMPARE(plan.frequencyLabel(), label);
        // With no target duration, the duration label is an empty string.
        QCOMPARE(plan.durationLabel(), QString());
        plan.targetDuration = 30;
        QCOMPARE(plan.durationLabel(), QStringLiteral("· 目标 30分钟"));
    }

    void enumerationText()
    {
        QCOMPARE(toString(TrainingFrequencyType::monthly), QStringLiteral("TrainingFrequencyType.monthly"));
        QCOMPARE(toString(TrainingSessionStatus::skipped), QStringLiteral("TrainingSessionStatus.skipped"));
        // Name lookup is case-sensitive: "Skipped" matches nothing and falls back to completed,
        // the same default a null status gets.
        QCOMPARE(toName(trainingSessionStatusFromName(QStringLiteral("Skipped"))),
                 toName(TrainingSessionStatus::completed));
        // A missing name gives daily, the same default as a null frequency_type column.
        QCOMPARE(toName(trainingFrequencyTypeFromName(std::nullopt)), toName(TrainingFrequencyType::daily));
    }

    void equalityAndHash()
    {
        // Copies hash alike. Changing deletedAt on a plan, or clearing rating on a session, must
        // make the records unequal, so both fields take part in equality.
        const auto a = TrainingPlan::fromJson(planRow());
        auto b = a;
        QCOMPARE(qHash(a), qHash(b));
        b.deletedAt = 1;
        QVERIFY(a != b);
        const auto s = TrainingSession::fromJson(sessionRow());
        auto t = s;
        QCOMPARE(qHash(s), qHash(t));
        t.rating.reset();
        QVERIFY(s != t);
    }
};

// QTEST_GUILESS_MAIN creates a QCoreApplication without any GUI.
QTEST_GUILESS_MAIN(TestTrainingRecord)
#include "tst_training_record.moc"
