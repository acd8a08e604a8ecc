#pragma once

#include "ai/model/llm_message.h"
#include "ai/registry/flow_registry.h"
#include "core/models/training_plan.h"
#include "core/utils/ordered_json.h"

#include <QCoroTask>
#include <QList>
#include <QString>

namespace tarnu {

// The flow of the intent "training_plan".
QCoro::Task<QString> dispatchTrainingPlan(QList<LlmMessage> messages, OrderedJsonObject params);
QCoro::Task<QString> runTrainingPlanCreate(QList<LlmMessage> messages);
QString runTrainingPlans();
QCoro::Task<QString> runTrainingPlanStats(QList<LlmMessage> messages);
QCoro::Task<QString> runTrainingRecord(QList<LlmMessage> messages);
QCoro::Task<QString> runTrainingHistory(QList<LlmMessage> messages);
QCoro::Task<QString> runTrainingUpdate(QList<LlmMessage> messages);
// The answers for an extracted query over the active plans.
QString trainingStatsAnswer(const QList<TrainingPlan> &plans, const OrderedJsonObject &extracted);
QString trainingHistoryAnswer(const QList<TrainingPlan> &plans, const OrderedJsonObject &extracted);

// Creates the plan that waited for its name.
class TrainingPlanResumeStrategy : public ResumeStrategy
{
public:
    QCoro::Task<QString> resume(QString userInput, OrderedJsonObject state) override;
};

} // namespace tarnu
