#pragma once

#include "core/utils/ordered_json.h"

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <memory>

namespace tarnu {

// Goes on with an interrupted flow given the user's answer; may ask again by
// throwing FlowInterruptedException.
class ResumeStrategy
{
public:
    virtual ~ResumeStrategy() = default;
    virtual QCoro::Task<QString> resume(QString userInput, OrderedJsonObject state) = 0;
};

// The process-wide map from flow type to its resume strategy.
class FlowRegistry
{
public:
    static FlowRegistry &instance();
    // Replaces the process-wide registry (tests); nullptr restores an empty one.
    static void setInstance(std::unique_ptr<FlowRegistry> registry);

    void registerStrategy(const QString &flowType, std::shared_ptr<ResumeStrategy> strategy);
    bool hasStrategy(const QString &flowType) const;
    // The strategy's answer; "未知的流程类型：<type>" for a type nobody registered.
    QCoro::Task<QString> resume(QString flowType, QString userInput, OrderedJsonObject state);

private:
    QHash<QString, std::shared_ptr<ResumeStrategy>> m_strategies;
};

} // namespace tarnu
