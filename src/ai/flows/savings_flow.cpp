/*
 * Handles the savings intents: creating a plan from an extracted name and target amount, and
 * depositing into or withdrawing from a plan found by its exact name. The entry path extracts
 * parameters, checks the entry type with isEntryRequest, looks the plan up on the read thread with
 * findSavingsPlan, then books the entry and builds the answer in savingsEntryAnswer on the calling
 * side.
 */
#include "ai/flows/savings_flow.h"

#include "ai/flows/accounting_flow.h"
#include "ai/runtime/flow_manager.h"
#include "ai/runtime/flow_records.h"
#include "core/clock.h"
#include "domain/savings/savings_plan_balance_exception.h"
#include "domain/savings/savings_plan_service.h"
#include "infrastructure/async/read_thread.h"

#include <stdexcept>

namespace tarnu {

namespace {

QString planPrompt()
{
    return QStringLiteral("你是储蓄计划助手，请从用户消息中提取参数。\n"
                          "\n"
                          "参数提取规则：\n"
                          "- 如果用户没有提供计划名称，根据目标金额自动生成，格式为\"储蓄计划-{目标金额}目标\"\n"
                          "\n"
                          "输出格式（JSON），不要输出其他内容：\n"
                          "{\"name\": \"<计划名称>\", \"targetAmount\": <目标金额>}\n");
}

QString entryPrompt()
{
    return QStringLiteral(
        "你是储蓄计划存取助手，请从用户消息中提取参数。\n"
        "\n"
        "参数提取规则：\n"
        "- entryType: \"deposit\" 表示存入，\"withdrawal\" 表示取出\n"
        "- amount: 始终为正数\n"
        "\n"
        "输出格式（JSON），不要输出其他内容：\n"
        "{\"planName\": \"<储蓄计划名称>\", \"amount\": <金额>, \"entryType\": \"<deposit/withdrawal>\"}\n");
}

QString entryRequest()
{
    return QStringLiteral("请告诉我要存入还是取出，以及金额，比如\"在旅行基金存入1000元\"。");
}

} // namespace

QCoro::Task<QString> dispatchSavingsPlan(QList<LlmMessage> messages, OrderedJsonObject)
{
    auto flow = runSavingsPlanFlow(std::move(messages));
    co_return co_await std::move(flow);
}

QCoro::Task<QString> dispatchSavingsEntry(QList<LlmMessage> messages, OrderedJsonObject)
{
    auto flow = runSavingsEntryFlow(std::move(messages));
    co_return co_await std::move(flow);
}

QCoro::Task<QString> runSavingsPlanFlow(QList<LlmMessage> messages)
{
    // Named first: temporaries inside a co_await expression are mishandled by GCC 12.
    QString prompt = planPrompt();
    auto extraction =
        FlowManager::callLLM<SavingsPlanParams>(std::move(messages), SavingsPlanParams::fromJson, std::move(prompt));
    SavingsPlanParams params = co_await std::move(extraction);
    // Written as a negated comparison so that zero, negative and NaN targets all lead to the
    // request for an amount.
    if (!(params.targetAmount > 0))
        co_return QStringLiteral("请提供储蓄计划的目标金额，比如\"存钱目标5万\"。");
    // A blank name is no name.
    if (params.name.trimmed().isEmpty())
        params.name = QStringLiteral("储蓄计划");
    // A failed creation becomes an answer text carrying the exception's message.
    try {
        const SavingsPlanRecord plan = SavingsPlanService().createPlan(params.name, params.targetAmount);
        co_return QStringLiteral("已为您创建储蓄计划「%1」，目标金额：%2元。")
            .arg(plan.name, formatFlowAmount(plan.targetAmount));
    } catch (const std::exception &error) {
        co_return QStringLiteral("创建储蓄计划失败：") + QString::fromUtf8(error.what());
    }
}

std::optional<SavingsPlanRecord> findSavingsPlan(const QString &name)
{
    // Reads every plan on each call and returns the first whose name matches exactly, so "Travel"
    // does not find "Travel Fund".
    for (const auto &summary : SavingsPlanService().loadPlans()) {
        if (summary.plan.name == name)
            return summary.plan;
    }
    return std::nullopt;
}

QString savingsEntryAnswer(const SavingsEntryParams &params, const std::optional<SavingsPlanRecord> &plan)
{
    const bool deposit = params.entryType == QLatin1String("deposit");
    try {
        // A missing plan is reported by name and no entry is written.
        if (!plan)
            return QStringLiteral("操作失败：未找到储蓄计划「%1」").arg(params.planName);
        SavingsPlanEntry entry;
        entry.savingsPlanId = plan->id;
        entry.entryType = deposit ? SavingsEntryType::deposit : SavingsEntryType::withdrawal;
        entry.amount = params.amount;
        // One clock reading fills the occurrence, creation and update times, so all three are
        // equal.
        entry.occurredAt = entry.createdAt = entry.updatedAt = Clock::nowMs();
        SavingsPlanService().addEntry(entry);
        // The answer names params.planName, which equals the plan's name because findSavingsPlan
        // matches exactly.
        return QStringLiteral("已为您从「%1」%2 %3元。")
            .arg(params.planName, deposit ? QStringLiteral("存入") : QStringLiteral("取出"),
                 formatFlowAmount(params.amount));
    } catch (const SavingsPlanBalanceException &) {
        return QStringLiteral("操作失败：余额不足，无法取出。");
    } catch (const std::exception &error) {
        return QStringLiteral("操作失败：") + QString::fromUtf8(error.what());
    }
}

// Only the two exact words move money: any other word would take it out.
bool isEntryRequest(const SavingsEntryParams &params)
{
    return params.isValid() &&
           (params.entryType == QLatin1String("deposit") || params.entryType == QLatin1String("withdrawal"));
}

QCoro::Task<QString> runSavingsEntryFlow(QList<LlmMessage> messages)
{
    QString prompt = entryPrompt();
    auto extraction =
        FlowManager::callLLM<SavingsEntryParams>(std::move(messages), SavingsEntryParams::fromJson, std::move(prompt));
    const SavingsEntryParams params = co_await std::move(extraction);
    // When isEntryRequest fails, the user is asked for the type and amount, and no plan is read.
    if (!isEntryRequest(params))
        co_return entryRequest();
    // The plan list is read on the worker (1,000 plans cost a frame); the entry is
    // written here.
    std::optional<SavingsPlanRecord> plan;
    try {
        // The lambda copies the name, so the worker does not reach into this coroutine's frame.
        auto read = onReadThread([name = params.planName] { return findSavingsPlan(name); });
        plan = co_await std::move(read);
    } catch (const std::exception &error) {
        co_return QStringLiteral("操作失败：") + QString::fromUtf8(error.what());
    }
    co_return savingsEntryAnswer(params, plan);
}

} // namespace tarnu
