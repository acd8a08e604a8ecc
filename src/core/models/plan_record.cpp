#include "core/models/plan_record.h"

namespace tarnu {

namespace {

const QString kPeriod = QStringLiteral("period");
const QString kStartBalance = QStringLiteral("startBalance");
const QString kContribution = QStringLiteral("contribution");
const QString kInterest = QStringLiteral("interest");
const QString kEndBalance = QStringLiteral("endBalance");
const QString kTotalPrincipal = QStringLiteral("totalPrincipal");

const OrderedJsonValue &requireMember(const OrderedJsonObject &object, const QString &key)
{
    const auto *value = object.find(key);
    if (!value)
        throw RecordFormatError(QStringLiteral("period row without \"%1\"").arg(key).toStdString());
    return *value;
}

double requireJsonNumber(const OrderedJsonObject &object, const QString &key)
{
    const auto &value = requireMember(object, key);
    if (!value.isNumber())
        throw RecordFormatError(QStringLiteral("period row: \"%1\" is not a number").arg(key).toStdString());
    return value.toDouble();
}

OrderedJsonValue parseJsonText(const QString &text, const char *column)
{
    try {
        return OrderedJsonValue::fromJson(text.toUtf8());
    } catch (const OrderedJsonError &error) {
        throw RecordFormatError(
            QStringLiteral("column %1: %2").arg(QLatin1String(column), QString::fromUtf8(error.what())).toStdString());
    }
}

} // namespace

// --- PeriodRecord -----------------------------------------------------------

OrderedJsonObject PeriodRecord::toJson() const
{
    return {{kPeriod, period},     {kStartBalance, startBalance}, {kContribution, contribution},
            {kInterest, interest}, {kEndBalance, endBalance},     {kTotalPrincipal, totalPrincipal}};
}

PeriodRecord PeriodRecord::fromJson(const OrderedJsonObject &object)
{
    const auto &period = requireMember(object, kPeriod);
    if (!period.isInteger())
        throw RecordFormatError("period row: \"period\" is not an integer");
    PeriodRecord row;
    row.period = period.toInteger();
    row.startBalance = requireJsonNumber(object, kStartBalance);
    row.contribution = requireJsonNumber(object, kContribution);
    row.interest = requireJsonNumber(object, kInterest);
    row.endBalance = requireJsonNumber(object, kEndBalance);
    row.totalPrincipal = requireJsonNumber(object, kTotalPrincipal);
    return row;
}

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
    const OrderedJsonValue document = parseJsonText(text, "period_records");
    if (!document.isArray())
        throw RecordFormatError("column period_records: not a JSON array");
    QList<PeriodRecord> rows;
    const OrderedJsonArray elements = document.toArray();
    rows.reserve(elements.size());
    for (const auto &element : elements) {
        if (!element.isObject())
            throw RecordFormatError("column period_records: an element is not an object");
        rows.append(fromJson(element.toObject()));
    }
    return rows;
}

size_t qHash(const PeriodRecord &r, size_t seed)
{
    return qHashMulti(seed, r.period, r.startBalance, r.contribution, r.interest, r.endBalance, r.totalPrincipal);
}

// --- completed_periods ------------------------------------------------------

QString planColumns::completedPeriodsToJsonText(const QList<qint64> &periods)
{
    OrderedJsonWriter writer;
    writer.beginArray();
    for (const qint64 period : periods)
        writer.value(period);
    writer.endArray();
    return QString::fromUtf8(writer.toJson());
}

QList<qint64> planColumns::completedPeriodsFromJsonText(const QString &text)
{
    const OrderedJsonValue document = parseJsonText(text, "completed_periods");
    if (!document.isArray())
        throw RecordFormatError("column completed_periods: not a JSON array");
    QList<qint64> periods;
    for (const auto &element : document.toArray()) {
        if (!element.isInteger())
            throw RecordFormatError("column completed_periods: an element is not an integer");
        if (!periods.contains(element.toInteger()))
            periods.append(element.toInteger());
    }
    return periods;
}

// --- PlanRecord -------------------------------------------------------------

double PlanRecord::completionRate() const
{
    return periodsNeeded > 0 ? double(completedCount()) / double(periodsNeeded) : 0.0;
}

InvestmentParams PlanRecord::params() const
{
    return {initialAmount, contribution, rate, targetAmount, contributionIsMonthly, rateIsMonthly, targetIsWan};
}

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

const QStringList &PlanRecord::columnNames()
{
    static const QStringList names{
        QStringLiteral("id"),
        QStringLiteral("name"),
        QStringLiteral("initial_amount"),
        QStringLiteral("contribution"),
        QStringLiteral("rate"),
        QStringLiteral("target_amount"),
        QStringLiteral("contribution_is_monthly"),
        QStringLiteral("rate_is_monthly"),
        QStringLiteral("target_is_wan"),
        QStringLiteral("periods_needed"),
        QStringLiteral("total_principal"),
        QStringLiteral("total_interest"),
        QStringLiteral("final_amount"),
        QStringLiteral("period_records"),
        QStringLiteral("completed_periods"),
        QStringLiteral("created_at"),
        QStringLiteral("is_pinned"),
        QStringLiteral("is_deleted"),
        QStringLiteral("deleted_at"),
    };
    return names;
}

PlanRecord PlanRecord::fromColumnValues(const QVariantList &v)
{
    using namespace columns;
    PlanRecord r;
    r.id = requireInteger(v.at(0), "id");
    r.name = requireText(v.at(1), "name");
    r.initialAmount = requireNumber(v.at(2), "initial_amount");
    r.contribution = requireNumber(v.at(3), "contribution");
    r.rate = requireNumber(v.at(4), "rate");
    r.targetAmount = requireNumber(v.at(5), "target_amount");
    r.contributionIsMonthly = equalsNumberOne(v.at(6));
    r.rateIsMonthly = equalsNumberOne(v.at(7));
    r.targetIsWan = equalsNumberOne(v.at(8));
    r.periodsNeeded = requireInteger(v.at(9), "periods_needed");
    r.totalPrincipal = requireNumber(v.at(10), "total_principal");
    r.totalInterest = requireNumber(v.at(11), "total_interest");
    r.finalAmount = requireNumber(v.at(12), "final_amount");
    r.periodRecords = PeriodRecord::listFromJsonText(requireText(v.at(13), "period_records"));
    r.completedPeriods = planColumns::completedPeriodsFromJsonText(requireText(v.at(14), "completed_periods"));
    r.createdAt = requireInteger(v.at(15), "created_at");
    r.isPinned = equalsNumberOne(v.at(16));
    r.isDeleted = equalsNumberOne(v.at(17));
    r.deletedAt = integerOrNull(v.at(18), "deleted_at");
    return r;
}

QVariantList PlanRecord::columnValues() const
{
    using namespace columns;
    return {id,
            name,
            initialAmount,
            contribution,
            rate,
            targetAmount,
            flag(contributionIsMonthly),
            flag(rateIsMonthly),
            flag(targetIsWan),
            periodsNeeded,
            totalPrincipal,
            totalInterest,
            finalAmount,
            PeriodRecord::listToJsonText(periodRecords),
            planColumns::completedPeriodsToJsonText(completedPeriods),
            createdAt,
            flag(isPinned),
            flag(isDeleted),
            nullable(deletedAt)};
}

size_t qHash(const PlanRecord &r, size_t seed)
{
    seed = qHashMulti(seed, r.id, r.name, r.initialAmount, r.contribution, r.rate, r.targetAmount,
                      r.contributionIsMonthly, r.rateIsMonthly, r.targetIsWan);
    seed = qHashMulti(seed, r.periodsNeeded, r.totalPrincipal, r.totalInterest, r.finalAmount,
                      qHashRange(r.periodRecords.cbegin(), r.periodRecords.cend()),
                      qHashRange(r.completedPeriods.cbegin(), r.completedPeriods.cend()), r.createdAt, r.isPinned,
                      r.isDeleted);
    return columns::hashOptional(r.deletedAt, seed);
}

} // namespace tarnu
