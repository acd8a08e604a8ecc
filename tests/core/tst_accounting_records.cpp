/*
 * Checks how AccountBook, BillCategory and BillRecord are read from an SqlRow by fromJson and
 * written back by toJson. Fixture rows hold every column with the expected types. The with and
 * without helpers copy a fixture with one column replaced or removed, so each case changes exactly
 * one thing. The tests pin down which columns are strict (a wrong type or a missing value throws
 * RecordTypeError), which are nullable, and how the 0/1 flags read. They also check that a round
 * trip keeps equality, hashing and the gadget properties.
 */
#include "core/models/accounting_record.h"
#include "core/models/record_type_error.h"

#include <QSet>
#include <QTest>

#include <cmath>

using namespace tarnu;

namespace {

// Nulls are written as invalid QVariants, and toJson must give back this very row, nulls included.
SqlRow bookRow()
{
    return {{"id", qint64(1)},          {"name", QStringLiteral("日常")}, {"description", QVariant()},
            {"created_at", qint64(10)}, {"updated_at", qint64(20)},       {"is_deleted", qint64(0)},
            {"deleted_at", QVariant()}};
}

// A deleted category, so deleted_at carries a value where the book's is null.
SqlRow categoryRow()
{
    return {{"id", qint64(4)},         {"name", QStringLiteral("咖啡")}, {"icon", QStringLiteral("📝")},
            {"is_expense", qint64(1)}, {"sort_order", qint64(100)},      {"created_at", qint64(30)},
            {"is_deleted", qint64(1)}, {"deleted_at", qint64(40)}};
}

// The bill stores its category name and icon itself, and amount is a double; billReadsEveryColumn
// expects these exact values back from the round trip.
SqlRow billRow()
{
    return {{"id", qint64(9)},
            {"account_book_id", qint64(1)},
            {"category_id", qint64(-1)},
            {"category_name", QStringLiteral("餐饮美食")},
            {"category_icon", QStringLiteral("🍜")},
            {"amount", 12.5},
            {"is_expense", qint64(1)},
            {"note", QStringLiteral("午饭")},
            {"created_at", qint64(50)},
            {"is_deleted", qint64(0)},
            {"deleted_at", QVariant()}};
}

// The row is taken by value, so the fixture the caller passed stays unchanged.
SqlRow with(SqlRow row, const QString &column, const QVariant &value)
{
    row.insert(column, value);
    return row;
}

SqlRow without(SqlRow row, const QString &column)
{
    row.remove(column);
    return row;
}

} // namespace

class TestAccountingRecords : public QObject
{
    Q_OBJECT

private slots:
    void bookReadsEveryColumn()
    {
        // Every column is compared, and toJson must reproduce the row, so both null columns come
        // back as nulls.
        const auto book = AccountBook::fromJson(bookRow());
        QCOMPARE(book.id, 1);
        QCOMPARE(book.name, QStringLiteral("日常"));
        QCOMPARE(book.description, std::nullopt);
        QCOMPARE(book.createdAt, 10);
        QCOMPARE(book.updatedAt, 20);
        QCOMPARE(book.isDeleted, false);
        QCOMPARE(book.deletedAt, std::nullopt);
        QCOMPARE(book.toJson(), bookRow());
    }

    void categoryReadsEveryColumn()
    {
        const auto category = BillCategory::fromJson(categoryRow());
        QCOMPARE(category.icon, QStringLiteral("📝"));
        QCOMPARE(category.isExpense, true);
        QCOMPARE(category.sortOrder, 100);
        QCOMPARE(category.isDeleted, true);
        QCOMPARE(category.deletedAt, std::optional<qint64>(40));
        QCOMPARE(category.toJson(), categoryRow());
    }

    void billReadsEveryColumn()
    {
        const auto bill = BillRecord::fromJson(billRow());
        QCOMPARE(bill.accountBookId, 1);
        QCOMPARE(bill.categoryId, -1);
        QCOMPARE(bill.categoryName, QStringLiteral("餐饮美食"));
        QCOMPARE(bill.amount, 12.5);
        QCOMPARE(bill.note, std::optional(QStringLiteral("午饭")));
        QCOMPARE(bill.toJson(), billRow());
    }

    // Only the integer 1 counts as deleted; null, other numbers and even the text 1 read false
    // instead of throwing, unlike the strict columns below.
    void deletedFlagIsTrueOnlyForOne_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("1") << QVariant(qint64(1)) << true;
        QTest::newRow("0") << QVariant(qint64(0)) << false;
        QTest::newRow("2") << QVariant(qint64(2)) << false;
        QTest::newRow("null") << QVariant() << false;
        QTest::newRow("text 1") << QVariant(QStringLiteral("1")) << false;
    }

    void deletedFlagIsTrueOnlyForOne()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, deleted);
        QCOMPARE(AccountBook::fromJson(with(bookRow(), "is_deleted", value)).isDeleted, deleted);
        QCOMPARE(BillCategory::fromJson(with(categoryRow(), "is_deleted", value)).isDeleted, deleted);
        QCOMPARE(BillRecord::fromJson(with(billRow(), "is_deleted", value)).isDeleted, deleted);
        // A row without is_deleted at all also reads as not deleted.
        QCOMPARE(AccountBook::fromJson(without(bookRow(), "is_deleted")).isDeleted, false);
    }

    // Unlike is_deleted, is_expense may not be null or text (see strictColumnsFailTheRead), so
    // only integers are tried here.
    void expenseFlagIsTrueOnlyForOne_data()
    {
        QTest::addColumn<qint64>("value");
        QTest::addColumn<bool>("expense");
        QTest::newRow("1") << qint64(1) << true;
        QTest::newRow("0") << qint64(0) << false;
        QTest::newRow("5") << qint64(5) << false;
        QTest::newRow("-1") << qint64(-1) << false;
    }

    void expenseFlagIsTrueOnlyForOne()
    {
        QFETCH(qint64, value);
        QFETCH(bool, expense);
        QCOMPARE(BillRecord::fromJson(with(billRow(), "is_expense", value)).isExpense, expense);
        QCOMPARE(BillCategory::fromJson(with(categoryRow(), "is_expense", value)).isExpense, expense);
    }

    // A null or missing sort_order reads as 0, while a text value throws.
    void nullSortOrderReadsZero()
    {
        QCOMPARE(BillCategory::fromJson(with(categoryRow(), "sort_order", QVariant())).sortOrder, 0);
        QCOMPARE(BillCategory::fromJson(without(categoryRow(), "sort_order")).sortOrder, 0);
    }

    // An integer amount is accepted and becomes a double column when written back: 12 reads as
    // 12.0 and leaves as QMetaType::Double.
    void integerAmountReadsAsReal()
    {
        const auto bill = BillRecord::fromJson(with(billRow(), "amount", qint64(12)));
        QCOMPARE(bill.amount, 12.0);
        const QVariant written = bill.toJson().value("amount");
        QCOMPARE(written.typeId(), QMetaType::Double);
        QCOMPARE(written.toDouble(), 12.0);
    }

    // Each row names one fixture and one column to spoil; the listed value replaces that column,
    // or an invalid QVariant removes it.
    void strictColumnsFailTheRead_data()
    {
        QTest::addColumn<int>("record"); // 0 book, 1 category, 2 bill
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("value"); // invalid: the column is left out

        QTest::newRow("book id missing") << 0 << "id" << QVariant();
        QTest::newRow("book id text") << 0 << "id" << QVariant(QStringLiteral("1"));
        QTest::newRow("book id real") << 0 << "id" << QVariant(1.0);
        QTest::newRow("book name null") << 0 << "name" << QVariant();
        QTest::newRow("book name number") << 0 << "name" << QVariant(qint64(3));
        QTest::newRow("book updated_at missing") << 0 << "updated_at" << QVariant();
        QTest::newRow("book description number") << 0 << "description" << QVariant(qint64(3));
        QTest::newRow("book deleted_at text") << 0 << "deleted_at" << QVariant(QStringLiteral("x"));
        QTest::newRow("category icon missing") << 1 << "icon" << QVariant();
        QTest::newRow("category is_expense null") << 1 << "is_expense" << QVariant();
        QTest::newRow("category is_expense text") << 1 << "is_expense" << QVariant(QStringLiteral("1"));
        QTest::newRow("category sort_order text") << 1 << "sort_order" << QVariant(QStringLiteral("1"));
        QTest::newRow("category created_at missing") << 1 << "created_at" << QVariant();
        QTest::newRow("bill account_book_id text") << 2 << "account_book_id" << QVariant(QStringLiteral("1"));
        QTest::newRow("bill category_id missing") << 2 << "category_id" << QVariant();
        QTest::newRow("bill category_name number") << 2 << "category_name" << QVariant(qint64(1));
        QTest::newRow("bill category_icon missing") << 2 << "category_icon" << QVariant();
        QTest::newRow("bill amount null") << 2 << "amount" << QVariant();
        QTest::newRow("bill amount text") << 2 << "amount" << QVariant(QStringLiteral("12"));
        QTest::newRow("bill is_expense real") << 2 << "is_expense" << QVariant(1.0);
        QTest::newRow("bill note number") << 2 << "note" << QVariant(qint64(1));
    }

    void strictColumnsFailTheRead()
    {
        QFETCH(int, record);
        QFETCH(QString, column);
        QFETCH(QVariant, value);
        // An invalid value removes the column rather than setting it to null, so the missing cases
        // test absence.
        const auto row = [&](SqlRow base) {
            return value.isValid() ? with(base, column, value) : without(base, column);
        };
        switch (record) {
        case 0:
            QVERIFY_THROWS_EXCEPTION(RecordTypeError, AccountBook::fromJson(row(bookRow())));
            break;
        case 1:
            QVERIFY_THROWS_EXCEPTION(RecordTypeError, BillCategory::fromJson(row(categoryRow())));
            break;
        // Record code 2, and any other value, lands on the bill fixture.
        default:
            QVERIFY_THROWS_EXCEPTION(RecordTypeError, BillRecord::fromJson(row(billRow())));
        }
    }

    // Nullable columns read as nullopt when the column is missing, not only when it is null.
    void nullableColumnsMayBeAbsent()
    {
        const auto book = AccountBook::fromJson(without(without(bookRow(), "description"), "deleted_at"));
        QCOMPARE(book.description, std::nullopt);
        const auto bill = BillRecord::fromJson(without(billRow(), "note"));
        QCOMPARE(bill.note, std::nullopt);
        // Written back, a missing value is a null column, never an absent one.
        QVERIFY(bill.toJson().contains("note"));
        QVERIFY(bill.toJson().value("note").isNull());
    }

    // Re-reading a written row must give an equal record with the same qHash, so the QSet holding
    // both ends with a single element.
    void roundTripKeepsEqualityAndHash()
    {
        const auto book = AccountBook::fromJson(bookRow());
        const auto category = BillCategory::fromJson(categoryRow());
        const auto bill = BillRecord::fromJson(billRow());
        QCOMPARE(AccountBook::fromJson(book.toJson()), book);
        QCOMPARE(qHash(AccountBook::fromJson(book.toJson())), qHash(book));
        QCOMPARE(BillCategory::fromJson(category.toJson()), category);
        QCOMPARE(qHash(BillCategory::fromJson(category.toJson())), qHash(category));
        QCOMPARE(BillRecord::fromJson(bill.toJson()), bill);
        QCOMPARE(qHash(BillRecord::fromJson(bill.toJson())), qHash(bill));
        QSet<BillRecord> set{bill, BillRecord::fromJson(bill.toJson())};
        QCOMPARE(set.size(), 1);
    }

    // Changing any single field, even to an equal-looking empty value, must make the records
    // differ.
    void everyFieldTakesPartInEquality()
    {
        const auto bill = BillRecord::fromJson(billRow());
        auto other = bill;
        other.categoryIcon = QStringLiteral("🍔");
        QVERIFY(other != bill);
        other = bill;
        other.deletedAt = 1;
        QVERIFY(other != bill);
        other = bill;
        other.note = std::nullopt;
        QVERIFY(other != bill);

        // Amount is compared as a plain double, so a NaN amount makes a record unequal to itself.
        auto nan = bill;
        nan.amount = std::nan("");
        QVERIFY(!(nan == nan));

        const auto book = AccountBook::fromJson(bookRow());
        auto renamed = book;
        // An empty QString is a present description, distinct from nullopt.
        renamed.description = QString();
        QVERIFY(renamed != book);
    }

    // Columns are looked up by name, so the bill read from reversed columns equals the one read in
    // fixture order.
    void columnsAreFoundWhateverTheirOrder()
    {
        const SqlRow forward = billRow();
        SqlRow backward;
        // Rebuilds the row from the last column to the first, pairing each name with its value.
        for (qsizetype i = forward.size() - 1; i >= 0; --i)
            backward.insert(forward.columns().at(i), forward.values().at(i));
        const auto expected = BillRecord::fromJson(forward);
        QCOMPARE(BillRecord::fromJson(backward), expected);
        QCOMPARE(BillRecord::fromJson(forward), expected);

        // A row whose columns change between two reads is read afresh.
        SqlRow changing = billRow();
        // Trace: with note present it reads 午饭, with note removed it reads nullopt, with amount
        // removed the read throws, and with an integer amount of 3 put back it reads 3.0.
        QCOMPARE(BillRecord::fromJson(changing).note, std::optional(QStringLiteral("午饭")));
        changing.remove("note");
        QCOMPARE(BillRecord::fromJson(changing).note, std::nullopt);
        changing.remove("amount");
        QVERIFY_THROWS_EXCEPTION(RecordTypeError, BillRecord::fromJson(changing));
        changing.insert("amount", 3);
        QCOMPARE(BillRecord::fromJson(changing).amount, 3.0);

        // Rows that share one list of names (as a statement's rows do) read alike.
        const QStringList names = forward.columns();
        QVariantList values = forward.values();
        // Only the first value, the id, changes to 77; the column list is shared with the
        // unchanged row, and each row still reads its own values.
        values[0] = qint64(77);
        QCOMPARE(BillRecord::fromJson(SqlRow(names, forward.values())), expected);
        QCOMPARE(BillRecord::fromJson(SqlRow(names, values)).id, 77);
    }

    // Properties are readable by name through the static meta-object, and an empty optional such
    // as deletedAt reads as a null QVariant.
    void gadgetExposesFieldsByName()
    {
        const auto bill = BillRecord::fromJson(billRow());
        const QMetaObject &meta = BillRecord::staticMetaObject;
        QCOMPARE(meta.property(meta.indexOfProperty("categoryName")).readOnGadget(&bill).toString(),
                 QStringLiteral("餐饮美食"));
        QCOMPARE(meta.property(meta.indexOfProperty("note")).readOnGadget(&bill).toString(), QStringLiteral("午饭"));
        QVERIFY(meta.property(meta.indexOfProperty("deletedAt")).readOnGadget(&bill).isNull());
    }
};

// Runs without a GUI application, since the records need no display.
QTEST_GUILESS_MAIN(TestAccountingRecords)
#include "tst_accounting_records.moc"
