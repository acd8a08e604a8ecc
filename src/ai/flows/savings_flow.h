#pragma once

#include "ai/model/llm_message.h"
#include "core/utils/ordered_json.h"

#include <QCoroTask>
#include <QList>
#include <QString>

namespace tarnu {

// The flows of the intents "savings_plan" and "savings_entry".
QCoro::Task<QString> runSavingsPlanFlow(QList<LlmMessage> messages);
QCoro::Task<QString> runSavingsEntryFlow(QList<LlmMessage> messages);
// Router entries (the classification's parameters are not used).
QCoro::Task<QString> dispatchSavingsPlan(QList<LlmMessage> messages, OrderedJsonObject params);
QCoro::Task<QString> dispatchSavingsEntry(QList<LlmMessage> messages, OrderedJsonObject params);

} // namespace tarnu
