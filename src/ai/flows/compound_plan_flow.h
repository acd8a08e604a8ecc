#pragma once

#include "ai/model/llm_message.h"
#include "core/models/plan_record.h"
#include "core/utils/ordered_json.h"

#include <QCoroTask>
#include <QList>
#include <QString>

namespace tarnu {

// The flow of the intent "compound_plan".
QCoro::Task<QString> dispatchCompoundPlan(QList<LlmMessage> messages, OrderedJsonObject params);
QCoro::Task<QString> runCompoundPlanCreate(QList<LlmMessage> messages);
QCoro::Task<QString> runPlanProgress();
// The answers, read where they are called (the routines read on the worker).
QString planProgressAnswer();
QCoro::Task<QString> runPlanDetail(QList<LlmMessage> messages);
QString planDetailAnswer(const OrderedJsonObject &extracted);

// The initial amount plus the contributions of the completed periods taken in order
// from the first while each is completed.
double investedAmount(const PlanRecord &plan);

} // namespace tarnu
