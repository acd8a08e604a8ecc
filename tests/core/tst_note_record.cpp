/*
 * Checks NoteRecord and NoteGroup conversion from and to SqlRow, a column map keyed by database
 * column names. Reading is strict on each column's type and throws RecordTypeError, but it is
 * lenient on some values of the right type. Writing reproduces the columns in a fixed order.
 * Equality, hashing and gadget properties are checked as well.
 */
#include "core/models/note_record.h"

#include <QTest>

using namespace tarnu;

namespace {

// A valid note row: integer ids and timestamps, flags as the integers 0 or 1, and NULL for
// deleted_at.
SqlRow noteRow()
{
    return {{QStringLiteral("id"), qint64(7)},
            {QStringLiteral("group_id"), qint64(3)},
            {QStringLiteral("title"), QStringLiteral("标题")},
            {QStringLiteral("content"), QStringLiteral("# body")},
            {QStringLiteral("content_format"), QStringLiteral("markdown")},
            {QStringLiteral("created_at"), qint64(1000)},
            {QStringLiteral("updated_at"), qint64(2000)},
            {QStringLiteral("is_pinned"), qint64(1)},
            {QStringLiteral("is_deleted"), qint64(0)},
            {QStringLiteral("deleted_at"), QVariant()}};
}

SqlRow groupRow()
{
    return {{QStringLiteral("id"), qint64(3)},
            {QStringLiteral("name"), QStringLiteral("Work")},
            {QStringLiteral("parent_group_id"), QVariant()},
            {QStringLiteral("sort_order"), qint64(0)},
            {QStringLiteral("created_at"), qint64(10)},
            {QStringLiteral("updated_at"), qint64(20)},
            {QStringLiteral("is_pinned"), qint64(0)},
            {QStringLiteral("is_deleted"), qint64(1)},
            {QStringLiteral("deleted_at"), qint64(30)}};
}

// Returns a copy with one column set or replaced.
SqlRow with(SqlRow row, const QString &column, const QVariant &value)
{
    row.insert(column, value);
    return row;
}

} // namespace

class TestNoteRecord : public QObject
{
    Q_OBJECT

private slots:
    void noteRoundTrip()
    {
        const NoteRecord note = NoteRecord::fromJson(noteRow());
        QCOMPARE(note.id, 7);
        // An integer group_id reads as a set optional, and a NULL deleted_at reads as an empty
        // one.
        QCOMPARE(note.groupId, std::optional<qint64>(3));
        QCOMPARE(note.title, QStringLiteral("标题"));
        QVERIFY(note.isPinned);
        QVERIFY(!note.isDeleted);
        QVERIFY(!note.deletedAt);
        const SqlRow json = note.toJson();
        // Columns come back in this order and with the same values, so reading and then writing a
        // row changes nothing.
        QCOMPARE(json.columns(), (QStringList{"id", "group_id", "title", "content", "content_format", "created_at",
                                              "updated_at", "is_pinned", "is_deleted", "deleted_at"}));
        QCOMPARE(json, noteRow());
        QCOMPARE(NoteRecord::fromJson(json), note);
    }

    void lenientValuesOfTheRightType()
    {
        // Any other format reads as markdown; NULL content as ""; a flag of 2 as false.
        const auto note = NoteRecord::fromJson(
            with(with(with(noteRow(), "content_format", QStringLiteral("html")), "content", QVariant()), "is_pinned",
                 qint64(2)));
        QCOMPARE(note.contentFormat, QStringLiteral("markdown"));
        QCOMPARE(note.content, QString());
        QVERIFY(!note.isPinned);
        // A NULL sort_order reads as 0, and a deleted group keeps its deleted_at.
        const auto group = NoteGroup::fromJson(with(groupRow(), "sort_order", QVariant()));
        QCOMPARE(group.sortIndex, 0);
        QVERIFY(group.isDeleted);
        QCOMPARE(group.deletedAt, std::optional<qint64>(30));
        // Writing back gives 0 for sort_order, which equals the source row since that row holds 0
        // there.
        QCOMPARE(group.toJson(), groupRow());
    }

    void strictTypes_data()
    {
        QTest::addColumn<SqlRow>("row");
        // Each row breaks one column's type or drops a column, and each must throw. A real 7.0 is
        // not an integer, and true is not the integer flag.
        QTest::newRow("real-id") << with(noteRow(), "id", 7.0);
        QTest::newRow("text-created") << with(noteRow(), "created_at", QStringLiteral("1000"));
        QTest::newRow("missing-updated") << [] {
            auto row = noteRow();
            row.remove(QStringLiteral("updated_at"));
            return row;
        }();
        QTest::newRow("real-group") << with(noteRow(), "group_id", 3.5);
        QTest::newRow("integer-title") << with(noteRow(), "title", qint64(1));
        // Unlike content, a NULL title is refused.
        QTest::newRow("null-title") << with(noteRow(), "title", QVariant());
        QTest::newRow("integer-content") << with(noteRow(), "content", qint64(1));
        QTest::newRow("integer-format") << with(noteRow(), "content_format", qint64(1));
        QTest::newRow("text-flag") << with(noteRow(), "is_pinned", QStringLiteral("1"));
        QTest::newRow("bool-flag") << with(noteRow(), "is_deleted", true);
        QTest::newRow("real-deleted-at") << with(noteRow(), "deleted_at", 1.5);
    }

    void strictTypes()
    {
        QFETCH(SqlRow, row);
        QVERIFY_THROWS_EXCEPTION(RecordTypeError, NoteRecord::fromJson(row));
    }

    void groupStrictTypes()
    {
        // Groups are strict too: a real sort_order, a NULL name and a text parent id are each
        // refused.
        QVERIFY_THROWS_EXCEPTION(RecordTypeError, NoteGroup::fromJson(with(groupRow(), "sort_order", 1.0)));
        QVERIFY_THROWS_EXCEPTION(RecordTypeError, NoteGroup::fromJson(with(groupRow(), "name", QVariant())));
        QVERIFY_THROWS_EXCEPTION(RecordTypeError,
                                 NoteGroup::fromJson(with(groupRow(), "parent_group_id", QStringLiteral("3"))));
    }

    void equalityAndHash()
    {
        const auto a = NoteRecord::fromJson(noteRow());
        const auto b = NoteRecord::fromJson(noteRow());
        QCOMPARE(a, b);
        QCOMPARE(qHash(a), qHash(b));
        // Each changed field must make the notes unequal: deletedAt set, groupId cleared, and
        // content with a trailing space.
        auto c = a;
        c.deletedAt = 5;
        QVERIFY(a != c);
        c = a;
        c.groupId.reset();
        QVERIFY(a != c);
        c = a;
        c.content += u' ';
        QVERIFY(a != c);

        const auto g = NoteGroup::fromJson(groupRow());
        auto h = g;
        QCOMPARE(qHash(g), qHash(h));
        h.parentGroupId = 1;
        QVERIFY(g != h);
    }

    void exposedToQml()
    {
        const auto note = NoteRecord::fromJson(noteRow());
        const QMetaObject &meta = NoteRecord::staticMetaObject;
        // Properties are read through the static meta-object on the gadget value itself.
        QCOMPARE(meta.property(meta.indexOfProperty("title")).readOnGadget(&note).toString(), note.title);
        QCOMPARE(meta.property(meta.indexOfProperty("groupId")).readOnGadget(&note).toLongLong(), 3);
        // An empty deletedAt reads as a null QVariant.
        QVERIFY(meta.property(meta.indexOfProperty("deletedAt")).readOnGadget(&note).isNull());
    }
};

QTEST_GUILESS_MAIN(TestNoteRecord)
#include "tst_note_record.moc"
