/*
 * Converts plans and their schedules between the struct, a camelCase JSON object and the
 * snake_case SQL row, and computes a plan's completion rate. A schedule is stored as the JSON text
 * of period_records and the ticked periods as the JSON text of completed_periods; the planColumns
 * helpers read and write the twelve calculation columns so other row types can reuse them. Reading
 * is strict: a missing member, a wrong type or malformed JSON throws RecordTypeError, and the JSON
 * library's OrderedJsonError is caught and rethrown as RecordTypeError with the column named, so
 * callers handle a single error type.
 */
#include "core/models/plan_record.h"

#include <algorithm>
#include <array>

namespace tarnu {

using namespace RecordFields;

namespace {

// The six member names of a period row, shared by toJson, fromJson and listToJsonText so every
// form spells them alike.
const QString kPeriod = QStringLiteral("period");
const QString kStartBalance = QStringLiteral("startBalance");
const QString kContribution = QStringLiteral("contribution");
const QString kInterest = QStringLiteral("interest");
const QString kEndBalance = QStringLiteral("endBalance");
const QString kTotalPrincipal = QStringLiteral("totalPrincipal");

// find returns a pointer that is null for an absent key; the returned reference points into object
// and lives only as long as it.
const OrderedJsonValue &requireMember(const OrderedJsonObject &object, const QString &key)
{
    const auto *value = object.find(key);
    if (!value)
        throw RecordTypeError(QStringLiteral("period row without \"%1\"").arg(key));
    return *value;
}

// Accepts any JSON number, integer literal or not, and returns it as a double.
double requireJsonNumber(const OrderedJsonObject &object, const QString &key)
{
    const auto &value = requireMember(object, key);
    if (!value.isNumber())
        throw RecordTypeError(QStringLiteral("period row: \"%1\" is not a number").arg(key));
    return value.toDouble();
}

// Turns a parse failure into RecordTypeError prefixed with the column name, such as "column
// completed_periods: …".
OrderedJsonValue parseJsonText(const QString &text, const char *column)
{
    try {
        return OrderedJsonValue::fromJson(text.toUtf8());
    } catch (const OrderedJsonError &error) {
        throw RecordTypeError(
            QStringLiteral("column %1: %2").arg(QLatin1String(column), QString::fromUtf8(error.what())));
    }
}

} // namespace

// --- PeriodRecord -----------------------------------------------------------

OrderedJsonObject PeriodRecord::toJson() const
{
    return {{kPeriod, period},     {kStartBalance, startBalance}, {kContribution, contribution},
            {kInterest, interest}, {kEndBalance, endBalance},     {kTotalPrincipal, totalPrincipal}};
}

// Only the six named members are looked up, so extra members are ignored; "period" must be an
// integer literal, so 1.0 is refused while 1 passes.
PeriodRecord PeriodRecord::fromJson(const OrderedJsonObject &object)
{
    const auto &period = requireMember(object, kPeriod);
    if (!period.isInteger())
        throw RecordTypeError(QStringLiteral("period row: \"period\" is not an integer"));
    PeriodRecord row;
    row.period = period.toInteger();
    row.startBalance = requireJsonNumber(object, kStartBalance);
    row.contribution = requireJsonNumber(object, kContribution);
    row.interest = requireJsonNumber(object, kInterest);
    row.endBalance = requireJsonNumber(object, kEndBalance);
    row.totalPrincipal = requireJsonNumber(object, kTotalPrincipal);
    return row;
}

// Streams each row straight into the writer instead of building an OrderedJsonObject per row; the
// member order matches toJson, so both forms list the same keys alike.
QString PeriodRecord::listToJsonText(const QList<PeriodRecord> &rows)
{
    OrderedJsonWriter writer;
    writer.beginArray();
    for (const auto &row : rows) {
        writer.beginObject()
            .member(kPeriod, row.period)
            .member(kStartBalance, row.startBalance)
            .member(kContribution, row.contribution)
            .member(kInterest, row.interest)
            .member(kEndBalance, row.endBalance)
            .member(kTotalPrincipal, row.totalPrincipal)
            .endObject();
    }
    writer.endArray();
    return QString::fromUtf8(writer.toJson());
}

QList<PeriodRecord> PeriodRecord::listFromJsonText(const QString &text)
{
    // Read token by token: a list of plans holds hundreds of thousands of rows, and
    // building a document for each would cost more than the reading itself.
    using Token = OrderedJsonReader::Token;
    // A key's index in this array picks its field: 0 is period, 1 to 5 are the slots of amounts
    // below, so the two arrays must stay in the same order.
    static const std::array<QLatin1StringView, 6> keys{
        QLatin1StringView("period"),   QLatin1StringView("startBalance"), QLatin1StringView("contribution"),
        QLatin1StringView("interest"), QLatin1StringView("endBalance"),   QLatin1StringView("totalPrincipal")};
    const QByteArray utf8 = text.toUtf8();
    QList<PeriodRecord> rows;
    try {
        OrderedJsonReader reader(utf8);
        if (reader.next() != Token::BeginArray)
            throw RecordTypeError(QStringLiteral("column period_records: not a JSON array"));
        for (Token token = reader.next(); token != Token::EndArray; token = reader.next()) {
            if (token != Token::BeginObject)
                throw RecordTypeError(QStringLiteral("column period_records: an element is not an object"));
            PeriodRecord row;
            // Slot 0 is null because period is an integer and is stored through reader.integer()
            // instead.
            double *amounts[] = {nullptr,       &row.startBalance, &row.contribution,
                                 &row.interest, &row.endBalance,   &row.totalPrincipal};
            // Bit i is set once keys[i] has been read; all six give 0x3F. A repeated key
            // overwrites the earlier value and leaves the bit as it was.
            unsigned seen = 0;
            while (reader.next() == Token::Key) {
                const auto at =
                    std::find_if(keys.cbegin(), keys.cend(), [&](QLatin1StringView key) { return reader.keyIs(key); });
                // An unknown member is skipped whole, whatever its shape, so extra members never
                // fail a row.
                if (at == keys.cend()) {
                    reader.skipValue();
                    continue;
                }
                const auto index = std::distance(keys.cbegin(), at);
                const Token value = reader.next();
                if (index == 0) {
                    // Only an Integer token is taken, so 1.0 is refused here as in
                    // PeriodRecord::fromJson.
                    if (value != Token::Integer)
                        throw RecordTypeError(QStringLiteral("period row: \"period\" is not an integer"));
                    row.period = reader.integer();
                } else {
                    if (value != Token::Integer && value != Token::Double)
                        throw RecordTypeError(QStringLiteral("period row: \"%1\" is not a number").arg(keys.at(index)));
                    *amounts[index] = reader.number();
                }
                seen |= 1u << index;
            }
            // Complete rows skip the loop; otherwise the first missing key in keys order is named.
            // Example: a row without interest leaves seen at 0x37, bit 3 is clear, and the error
            // names "interest".
            if (seen != 0x3F) {
                for (std::size_t i = 0; i < keys.size(); ++i) {
                    if (!(seen & (1u << i)))
                        throw RecordTypeError(QStringLiteral("period row without \"%1\"").arg(keys.at(i)));
                }
            }
            rows.append(row);
        }
        reader.next(); // throws on trailing text
    } catch (const OrderedJsonError &error) {
        // Malformed or truncated JSON surfaces as RecordTypeError naming period_records, like the
        // type errors above.
        throw RecordTypeError(QStringLiteral("column period_records: %1").arg(QString::fromUtf8(error.what())));
    }
    return rows;
}

// Hashes all six members, the same ones operator== compares.
size_t qHash(const PeriodRecord &r, size_t seed)
{
    return qHashMulti(seed, r.period, r.startBalance, r.contribution, r.interest, r.endBalance, r.totalPrincipal);
}

// --- completed_periods ------------------------------------------------------

QString planColumns::completedPeriodsToJsonText(const QList<qint64> &periods)
{
    // Writes the periods in list order, repeats and all; completedPeriodsFromJsonText drops
    // repeats when reading.
    OrderedJsonWriter writer;
    writer.beginArray();
    for (const qint64 period : periods)
        writer.value(period);
    writer.endArray();
    return QString::fromUtf8(writer.toJson());
}

// Keeps the first occurrence of each period in its original order. Example: "[3,1,3]" gives 3, 1;
// "[2.0]" throws because 2.0 is not an integer literal; "[]" gives an empty list.
QList<qint64> planColumns::completedPeriodsFromJsonText(const QString &text)
{
    const OrderedJsonValue document = parseJsonText(text, "completed_periods");
    if (!document.isArray())
        throw RecordTypeError(QStringLiteral("column completed_periods: not a JSON array"));
    QList<qint64> periods;
    for (const auto &element : document.toArray()) {
        if (!element.isInteger())
            throw RecordTypeError(QStringLiteral("column completed_periods: an element is not an integer"));
        if (!periods.contains(element.toInteger()))
            periods.append(element.toInteger());
    }
    return periods;
}

// Never throws: an integer must equal 1 exactly and any other number is compared as a double, so 1
// and 1.0 give true while 2 or 0.5 give false.
bool planColumns::equalsNumberOne(const QVariant &value)
{
    if (isInteger(value))
        return value.toLongLong() == 1;
    return isNumber(value) && value.toDouble() == 1.0;
}

// Writes the twelve calculation columns under the names readCalculation reads, flags as the
// integers 1 or 0 and the schedule as its JSON text.
void planColumns::writeCalculation(SqlRow &row, const InvestmentParams &params, qint64 periodsNeeded,
                                   double totalPrincipal, double totalInterest, double finalAmount,
                                   const QList<PeriodRecord> &periodRecords)
{
    row.insert(QStringLiteral("initial_amount"), params.initialAmount);
    row.insert(QStringLiteral("contribution"), params.contribution);
    row.insert(QStringLiteral("rate"), params.rate);
    row.insert(QStringLiteral("target_amount"), params.targetAmount);
    row.insert(QStringLiteral("contribution_is_monthly"), qint64(params.contributionIsMonthly ? 1 : 0));
    row.insert(QStringLiteral("rate_is_monthly"), qint64(params.rateIsMonthly ? 1 : 0));
    row.insert(QStringLiteral("target_is_wan"), qint64(params.targetIsWan ? 1 : 0));
    row.insert(QStringLiteral("periods_needed"), periodsNeeded);
    row.insert(QStringLiteral("total_principal"), totalPrincipal);
    row.insert(QStringLiteral("total_interest"), totalInterest);
    row.insert(QStringLiteral("final_amount"), finalAmount);
    row.insert(QStringLiteral("period_records"), PeriodRecord::listToJsonText(periodRecords));
}

// --- PlanRecord -------------------------------------------------------------

double PlanRecord::completionRate() const
{
    // Counts distinct ticked periods over periodsNeeded: 3 ticked of 12 gives 0.25; the guard
    // returns 0 instead of dividing by zero or a negative count.
    return periodsNeeded > 0 ? double(completedCount()) / double(periodsNeeded) : 0.0;
}

InvestmentParams PlanRecord::params() const
{
    // Braced initialisation follows InvestmentParams' member order; reordering either struct would
    // silently swap same-typed values such as rate and contribution.
    return {initialAmount, contribution, rate, targetAmount, contributionIsMonthly, rateIsMonthly, targetIsWan};
}

// An empty optional keeps the current value, so copyWith() alone is a plain copy; an engaged
// optional holding an empty list clears every tick.
PlanRecord PlanRecord::copyWith(std::optional<qint64> newId, std::optional<QList<qint64>> newCompletedPeriods) const
{
    PlanRecord copy = *this;
    copy.id = newId.value_or(id);
    if (newCompletedPeriods)
        copy.completedPeriods = *newCompletedPeriods;
    return copy;
}

OrderedJsonObject PlanRecord::toJson() const
{
    // The schedule and ticks are built as JSON arrays first; deletedAt becomes JSON null when
    // there is none.
    OrderedJsonArray rows;
    for (const auto &row : periodRecords)
        rows.append(row.toJson());
    OrderedJsonArray completed;
    for (const qint64 period : completedPeriods)
        completed.append(period);
    return {{QStringLiteral("id"), id},
            {QStringLiteral("name"), name},
            {QStringLiteral("initialAmount"), initialAmount},
            {QStringLiteral("contribution"), contribution},
            {QStringLiteral("rate"), rate},
            {QStringLiteral("targetAmount"), targetAmount},
            {QStringLiteral("contributionIsMonthly"), contributionIsMonthly},
            {QStringLiteral("rateIsMonthly"), rateIsMonthly},
            {QStringLiteral("targetIsWan"), targetIsWan},
            {QStringLiteral("periodsNeeded"), periodsNeeded},
            {QStringLiteral("totalPrincipal"), totalPrincipal},
            {QStringLiteral("totalInterest"), totalInterest},
            {QStringLiteral("finalAmount"), finalAmount},
            {QStringLiteral("periodRecords"), rows},
            {QStringLiteral("completedPeriods"), completed},
            {QStringLiteral("createdAt"), createdAt},
            {QStringLiteral("isPinned"), isPinned},
            {QStringLiteral("isDeleted"), isDeleted},
            {QStringLiteral("deletedAt"), deletedAt ? OrderedJsonValue(*deletedAt) : OrderedJsonValue()}};
}

PlanRecord PlanRecord::fromRow(const SqlRow &row)
{
    constexpr const char *type = "PlanRecord";
    // The lookup lays the values out as 0 id, 1 name, 2 to 13 the calculation columns, then 14
    // completed_periods, 15 created_at, 16 is_pinned, 17 is_deleted and 18 deleted_at, matching
    // the indexes read below.
    thread_local ColumnLookup<19> lookup(planColumns::columnsAroundCalculation<2, 5>(
        {QLatin1String("id"), QLatin1String("name")},
        {QLatin1String("completed_periods"), QLatin1String("created_at"), QLatin1String("is_pinned"),
         QLatin1String("is_deleted"), QLatin1String("deleted_at")}));
    const auto v = lookup.of(row);
    PlanRecord r;
    r.id = requireInt(v[0], type, "id");
    r.name = requireText(v[1], type, "name");
    planColumns::readCalculation(r, v, 2, type);
    r.completedPeriods = planColumns::completedPeriodsFromJsonText(requireText(v[14], type, "completed_periods"));
    r.createdAt = requireInt(v[15], type, "created_at");
    // Flags go through equalsNumberOne, which never throws, so a flag that is not a number reads
    // as false instead of failing the row.
    r.isPinned = planColumns::equalsNumberOne(v[16]);
    r.isDeleted = planColumns::equalsNumberOne(v[17]);
    r.deletedAt = optionalInt(v[18], type, "deleted_at");
    return r;
}

PlanRecord PlanRecord::fromRowWithoutSchedule(const SqlRow &row)
{
    constexpr const char *type = "PlanRecord";
    // Lists the same columns as fromRow without period_records, so from completed_periods on each
    // index is one lower (13 here, 14 there); periodRecords stays empty, and
    // PlanFigures::ofDonePrefix on such a record counts only the initial amount.
    thread_local ColumnLookup<18> lookup(
        {QLatin1String("id"), QLatin1String("name"), QLatin1String("initial_amount"), QLatin1String("contribution"),
         QLatin1String("rate"), QLatin1String("target_amount"), QLatin1String("contribution_is_monthly"),
         QLatin1String("rate_is_monthly"), QLatin1String("target_is_wan"), QLatin1String("periods_needed"),
         QLatin1String("total_principal"), QLatin1String("total_interest"), QLatin1String("final_amount"),
         QLatin1String("completed_periods"), QLatin1String("created_at"), QLatin1String("is_pinned"),
         QLatin1String("is_deleted"), QLatin1String("deleted_at")});
    const auto v = lookup.of(row);
    PlanRecord r;
    r.id = requireInt(v[0], type, "id");
    r.name = requireText(v[1], type, "name");
    r.initialAmount = requireNumber(v[2], type, "initial_amount");
    r.contribution = requireNumber(v[3], type, "contribution");
    r.rate = requireNumber(v[4], type, "rate");
    r.targetAmount = requireNumber(v[5], type, "target_amount");
    r.contributionIsMonthly = planColumns::equalsNumberOne(v[6]);
    r.rateIsMonthly = planColumns::equalsNumberOne(v[7]);
    r.targetIsWan = planColumns::equalsNumberOne(v[8]);
    r.periodsNeeded = requireInt(v[9], type, "periods_needed");
    r.totalPrincipal = requireNumber(v[10], type, "total_principal");
    r.totalInterest = requireNumber(v[11], type, "total_interest");
    r.finalAmount = requireNumber(v[12], type, "final_amount");
    r.completedPeriods = planColumns::completedPeriodsFromJsonText(requireText(v[13], type, "completed_periods"));
    r.createdAt = requireInt(v[14], type, "created_at");
    r.isPinned = planColumns::equalsNumberOne(v[15]);
    r.isDeleted = planColumns::equalsNumberOne(v[16]);
    r.deletedAt = optionalInt(v[17], type, "deleted_at");
    return r;
}

SqlRow PlanRecord::toRow() const
{
    SqlRow row;
    // A plan not yet stored (id 0) gets no id column, so the row carries only the other eighteen.
    if (id > 0)
        row.insert(QStringLiteral("id"), id);
    row.insert(QStringLiteral("name"), name);
    planColumns::writeCalculation(row, params(), periodsNeeded, totalPrincipal, totalInterest, finalAmount,
                                  periodRecords);
    row.insert(QStringLiteral("completed_periods"), planColumns::completedPeriodsToJsonText(completedPeriods));
    row.insert(QStringLiteral("created_at"), createdAt);
    row.insert(QStringLiteral("is_pinned"), qint64(isPinned ? 1 : 0));
    row.insert(QStringLiteral("is_deleted"), qint64(isDeleted ? 1 : 0));
    // deleted_at goes out as NULL when the plan is not deleted.
    row.insert(QStringLiteral("deleted_at"), toVariant(deletedAt));
    return row;
}

// Folds in all nineteen members that operator== compares, each list through qHashRange, so order
// counts: the same ticks in another order make a different hash, just as they make unequal
// records.
size_t qHash(const PlanRecord &r, size_t seed)
{
    seed = qHashMulti(seed, r.id, r.name, r.initialAmount, r.contribution, r.rate, r.targetAmount,
                      r.contributionIsMonthly, r.rateIsMonthly, r.targetIsWan);
    seed = qHashMulti(seed, r.periodsNeeded, r.totalPrincipal, r.totalInterest, r.finalAmount,
                      qHashRange(r.periodRecords.cbegin(), r.periodRecords.cend()),
                      qHashRange(r.completedPeriods.cbegin(), r.completedPeriods.cend()), r.createdAt, r.isPinned,
                      r.isDeleted);
    return hashOptional(r.deletedAt, seed);
}

} // namespace tarnu
