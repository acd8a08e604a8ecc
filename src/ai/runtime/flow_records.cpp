/*
 * Translates IntentName between the enum, its snake_case wire strings and an "IntentName.x" label.
 * It also builds each flow's parameter record from JSON. The FlowJson readers treat a missing key
 * and a JSON null alike as absent and return none, but they throw FlowRecordError for a value of
 * the wrong kind, so a fromJson either fills its defaults or fails as a whole. FlowState writes a
 * saved state to JSON and reads it back.
 */
#include "ai/runtime/flow_records.h"

#include "ai/runtime/flow_exceptions.h"

#include <cmath>

namespace tarnu {

namespace Intent {

QString wireString(IntentName intent)
{
    // chat breaks to the shared return below. That return also catches any value outside the
    // listed cases, so every input yields a string.
    switch (intent) {
    case IntentName::accounting:
        return QStringLiteral("accounting");
    case IntentName::note:
        return QStringLiteral("note");
    case IntentName::compoundPlan:
        return QStringLiteral("compound_plan");
    case IntentName::savingsPlan:
        return QStringLiteral("savings_plan");
    case IntentName::savingsEntry:
        return QStringLiteral("savings_entry");
    case IntentName::trainingPlan:
        return QStringLiteral("training_plan");
    case IntentName::chat:
        break;
    }
    return QStringLiteral("chat");
}

IntentName fromString(const QString &text)
{
    // This is a reverse lookup against each wireString, so only the exact snake_case form matches.
    // "compound_plan" gives compoundPlan, while "compoundPlan", "Accounting" or an empty text all
    // give chat.
    for (const IntentName intent :
         {IntentName::accounting, IntentName::note, IntentName::compoundPlan, IntentName::savingsPlan,
          IntentName::savingsEntry, IntentName::trainingPlan, IntentName::chat}) {
        if (wireString(intent) == text)
            return intent;
    }
    return IntentName::chat;
}

QString toString(IntentName intent)
{
    // The table is indexed by the enum's integer value, so its entries must follow IntentName's
    // declaration order. These names are camelCase, unlike the wire strings.
    static const char *names[] = {"accounting",   "note",         "compoundPlan", "savingsPlan",
                                  "savingsEntry", "trainingPlan", "chat"};
    return QStringLiteral("IntentName.") + QLatin1String(names[int(intent)]);
}

} // namespace Intent

namespace FlowJson {

namespace {

const OrderedJsonValue *present(const OrderedJsonObject &object, const QString &key)
{
    const OrderedJsonValue *value = object.find(key);
    // A null counts as absent, the same as a missing key, so the readers return none for it
    // instead of a type error.
    return value && !value->isNull() ? value : nullptr;
}

[[noreturn]] void typeError(const QString &key, const char *expected)
{
    // The message names the key and the expected kind, for example: type error: "amount" is not a
    // number.
    throw FlowRecordError(
        QStringLiteral("type error: \"%1\" is not %2").arg(key, QLatin1String(expected)).toStdString());
}

} // namespace

std::optional<double> amount(const OrderedJsonObject &object, const QString &key)
{
    const auto *value = present(object, key);
    if (!value)
        return std::nullopt;
    // No conversion is attempted, so the string "12.5" throws.
    if (!value->isNumber())
        typeError(key, "a number");
    return value->toDouble();
}

std::optional<qint64> count(const OrderedJsonObject &object, const QString &key)
{
    const auto *value = present(object, key);
    if (!value)
        return std::nullopt;
    if (value->isInteger())
        return value->toInteger();
    // A double is accepted too and truncated toward zero: 3.0 gives 3, 3.9 gives 3 and -2.5 gives
    // -2.
    if (value->isDouble()) {
        // Within ±2^53 every integer is exact as a double and fits in qint64. NaN, infinities and
        // larger magnitudes fall through to the type error.
        constexpr double limit = 9007199254740992.0; // 2^53
        const double number = value->toDouble();
        if (std::isfinite(number) && number <= limit && number >= -limit)
            return qint64(std::trunc(number));
    }
    // This line is reached by strings, booleans, arrays, objects and doubles that are out of range
    // or not finite.
    typeError(key, "an integer");
}

std::optional<QString> text(const OrderedJsonObject &object, const QString &key)
{
    const auto *value = present(object, key);
    if (!value)
        return std::nullopt;
    if (!value->isString())
        typeError(key, "a text");
    return value->toString();
}

std::optional<bool> boolean(const OrderedJsonObject &object, const QString &key)
{
    const auto *value = present(object, key);
    if (!value)
        return std::nullopt;
    if (!value->isBool())
        typeError(key, "a boolean");
    return value->toBool();
}

} // namespace FlowJson

AccountingParams AccountingParams::fromJson(const OrderedJsonObject &object)
{
    AccountingParams params;
    // A missing amount becomes 0 and a missing isExpense means an expense. The category and book
    // names stay none when absent.
    params.amount = FlowJson::amount(object, QStringLiteral("amount")).value_or(0);
    params.isExpense = FlowJson::boolean(object, QStringLiteral("isExpense")).value_or(true);
    params.categoryName = FlowJson::text(object, QStringLiteral("categoryName"));
    params.accountBookName = FlowJson::text(object, QStringLiteral("accountBookName"));
    return params;
}

NoteParams NoteParams::fromJson(const OrderedJsonObject &object)
{
    NoteParams params;
    // The title is assigned only when present, so a missing title keeps its initial value, whereas
    // a missing content becomes an empty text.
    if (auto title = FlowJson::text(object, QStringLiteral("title")))
        params.title = *title;
    params.content = FlowJson::text(object, QStringLiteral("content")).value_or(QString());
    return params;
}

TrainingPlanParams TrainingPlanParams::fromJson(const OrderedJsonObject &object)
{
    TrainingPlanParams params;
    params.name = FlowJson::text(object, QStringLiteral("name")).value_or(QString());
    params.trainingType = FlowJson::text(object, QStringLiteral("trainingType"));
    if (auto frequency = FlowJson::text(object, QStringLiteral("frequencyType")))
        params.frequencyType = *frequency;
    // A missing frequency count becomes 3 and a fractional one is truncated, while targetDuration
    // stays none.
    params.frequencyCount = FlowJson::count(object, QStringLiteral("frequencyCount")).value_or(3);
    params.targetDuration = FlowJson::count(object, QStringLiteral("targetDuration"));
    params.note = FlowJson::text(object, QStringLiteral("note"));
    return params;
}

CompoundPlanParams CompoundPlanParams::fromJson(const OrderedJsonObject &object)
{
    CompoundPlanParams params;
    if (auto name = FlowJson::text(object, QStringLiteral("name")))
        params.name = *name;
    // Each missing amount of the plan reads as 0. The name and both periods keep their initial
    // values when absent.
    params.initialAmount = FlowJson::amount(object, QStringLiteral("initialAmount")).value_or(0);
    params.contribution = FlowJson::amount(object, QStringLiteral("contribution")).value_or(0);
    if (auto period = FlowJson::text(object, QStringLiteral("contributionPeriod")))
        params.contributionPeriod = *period;
    params.rate = FlowJson::amount(object, QStringLiteral("rate")).value_or(0);
    if (auto period = FlowJson::text(object, QStringLiteral("ratePeriod")))
        params.ratePeriod = *period;
    params.targetAmount = FlowJson::amount(object, QStringLiteral("targetAmount")).value_or(0);
    return params;
}

SavingsPlanParams SavingsPlanParams::fromJson(const OrderedJsonObject &object)
{
    SavingsPlanParams params;
    if (auto name = FlowJson::text(object, QStringLiteral("name")))
        params.name = *name;
    params.targetAmount = FlowJson::amount(object, QStringLiteral("targetAmount")).value_or(0);
    return params;
}

SavingsEntryParams SavingsEntryParams::fromJson(const OrderedJsonObject &object)
{
    SavingsEntryParams params;
    params.planName = FlowJson::text(object, QStringLiteral("planName")).value_or(QString());
    params.amount = FlowJson::amount(object, QStringLiteral("amount")).value_or(0);
    if (auto type = FlowJson::text(object, QStringLiteral("entryType")))
        params.entryType = *type;
    return params;
}

OrderedJsonObject FlowState::toJson() const
{
    // Absent optional names are written as null, and text() reads null back as none, so they
    // survive a round trip.
    return OrderedJsonObject{
        {QStringLiteral("amount"), amount},
        {QStringLiteral("isExpense"), isExpense},
        {QStringLiteral("categoryName"), categoryName ? OrderedJsonValue(*categoryName) : OrderedJsonValue()},
        {QStringLiteral("stage"), stage},
        {QStringLiteral("pendingBookName"), pendingBookName ? OrderedJsonValue(*pendingBookName) : OrderedJsonValue()},
    };
}

FlowState FlowState::fromJson(const OrderedJsonObject &object)
{
    FlowState state;
    state.amount = FlowJson::amount(object, QStringLiteral("amount")).value_or(0);
    // isExpense is read leniently here, unlike in the typed readers. A boolean is taken as is, and
    // the numbers 1 and 1.0 mean true. Any other value, including 0, 2 or the string "true", gives
    // false instead of an error.
    const OrderedJsonValue expense = object.value(QStringLiteral("isExpense"));
    if (expense.isBool())
        state.isExpense = expense.toBool();
    else
        state.isExpense =
            (expense.isInteger() && expense.toInteger() == 1) || (expense.isDouble() && expense.toDouble() == 1.0);
    state.categoryName = FlowJson::text(object, QStringLiteral("categoryName"));
    // A missing stage becomes an empty text.
    state.stage = FlowJson::text(object, QStringLiteral("stage")).value_or(QString());
    state.pendingBookName = FlowJson::text(object, QStringLiteral("pendingBookName"));
    return state;
}

} // namespace tarnu
