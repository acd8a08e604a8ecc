#pragma once

#include "ai/model/llm_message.h"
#include "ai/runtime/flow_records.h"
#include "core/models/savings_plan.h"
#include "core/utils/ordered_json.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace tarnu {

// The flows of the intents "savings_plan" and "savings_entry".
QCoro::Task<QString> runSavingsPlanFlow(QList<LlmMessage> messages);
QCoro::Task<QString> runSavingsEntryFlow(QList<LlmMessage> messages);
// The steps of an entry after extraction: whether the words ask for one, the plan by
// its exact name, and the booking with its answer.
bool isEntryRequest(const SavingsEntryParams &params);
std::optional<SavingsPlanRecord> findSavingsPlan(const QString &name);
QString savingsEntryAnswer(const SavingsEntryParams &params, const std::optional<SavingsPlanRecord> &plan);
// Router entries (the classification's parameters are not used).
QCoro::Task<QString> dispatchSavingsPlan(QList<LlmMessage> messages, OrderedJsonObject params);
QCoro::Task<QString> dispatchSavingsEntry(QList<LlmMessage> messages, OrderedJsonObject params);

} // namespace tarnu
