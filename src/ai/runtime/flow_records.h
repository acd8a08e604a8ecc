#pragma once

#include "core/utils/ordered_json.h"

#include <QString>

#include <optional>

namespace tarnu {

// The intent the classification names; the wire string is what the model answers.
enum class IntentName { accounting, note, compoundPlan, savingsPlan, savingsEntry, trainingPlan, chat };

namespace Intent {
QString wireString(IntentName intent);
// The first intent whose wire string equals the text exactly; chat otherwise.
IntentName fromString(const QString &text);
// "IntentName.<name>".
QString toString(IntentName intent);
} // namespace Intent

// Reading rules shared by every record read from the model's JSON: absent means a
// missing member or null; a value of another kind throws FlowRecordError.
namespace FlowJson {
std::optional<double> amount(const OrderedJsonObject &object, const QString &key);
// An integer as it is; a double cut toward zero when finite and within ±2^53.
std::optional<qint64> count(const OrderedJsonObject &object, const QString &key);
std::optional<QString> text(const OrderedJsonObject &object, const QString &key);
std::optional<bool> boolean(const OrderedJsonObject &object, const QString &key);
} // namespace FlowJson

struct AccountingParams
{
    double amount = 0;
    bool isExpense = true;
    std::optional<QString> categoryName;
    std::optional<QString> accountBookName;
    static AccountingParams fromJson(const OrderedJsonObject &object);
};

struct NoteParams
{
    QString title = QStringLiteral("未命名笔记");
    QString content;
    static NoteParams fromJson(const OrderedJsonObject &object);
};

struct TrainingPlanParams
{
    QString name;
    std::optional<QString> trainingType;
    QString frequencyType = QStringLiteral("weekly");
    qint64 frequencyCount = 3;
    std::optional<qint64> targetDuration;
    std::optional<QString> note;
    bool isComplete() const { return !name.isEmpty(); }
    static TrainingPlanParams fromJson(const OrderedJsonObject &object);
};

struct CompoundPlanParams
{
    QString name = QStringLiteral("复利计划");
    double initialAmount = 0;
    double contribution = 0;
    QString contributionPeriod = QStringLiteral("monthly");
    double rate = 0;
    QString ratePeriod = QStringLiteral("yearly");
    double targetAmount = 0; // in units of 10,000 yuan
    static CompoundPlanParams fromJson(const OrderedJsonObject &object);
};

struct SavingsPlanParams
{
    QString name = QStringLiteral("储蓄计划");
    double targetAmount = 0;
    static SavingsPlanParams fromJson(const OrderedJsonObject &object);
};

struct SavingsEntryParams
{
    QString planName;
    double amount = 0;
    QString entryType = QStringLiteral("deposit");
    bool isValid() const { return !planName.isEmpty() && amount > 0; }
    static SavingsEntryParams fromJson(const OrderedJsonObject &object);
};

// The state of an interrupted bookkeeping flow.
struct FlowState
{
    double amount = 0;
    bool isExpense = true;
    std::optional<QString> categoryName;
    QString stage;
    std::optional<QString> pendingBookName;

    // Exactly "amount", "isExpense", "categoryName", "stage", "pendingBookName", in
    // this order; absent texts as null.
    OrderedJsonObject toJson() const;
    // More lenient than the parameter records: "isExpense" is true only for true or 1.
    static FlowState fromJson(const OrderedJsonObject &object);

    bool operator==(const FlowState &other) const = default;
};

} // namespace tarnu
