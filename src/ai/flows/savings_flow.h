#pragma once

#include "ai/flow/flow_records.h"
#include "ai/model/llm_message.h"
#include "core/utils/ordered_json.h"

#include <QCoroTask>
#include <QList>
#include <QString>

namespace tarnu {

// The flows of the intents "savings_plan" and "savings_entry".
QCoro::Task<QString> runSavingsPlanFlow(QList<LlmMessage> messages);
QCoro::Task<QString> runSavingsEntryFlow(QList<LlmMessage> messages);
// The entry answer for extracted parameters.
QString savingsEntryAnswer(const SavingsEntryParams &params);
// Router entries (the classification's parameters are not used).
QCoro::Task<QString> dispatchSavingsPlan(QList<LlmMessage> messages, OrderedJsonObject params);
QCoro::Task<QString> dispatchSavingsEntry(QList<LlmMessage> messages, OrderedJsonObject params);

} // namespace tarnu
