/*
 * Handles the compound-interest plan intent. dispatchCompoundPlan picks creation, progress or
 * detail from the params. Creation has the model extract parameters, runs
 * CompoundInterestCalculator and stores the resulting schedule through PlanService, with the
 * target counted in 万元. Progress and detail load every stored plan and build their text on the
 * read thread through onReadThread, and progress reuses formatFlowAmount from the accounting flow
 * for the invested sum.
 */
#include "ai/flows/compound_plan_flow.h"

#include "ai/flows/accounting_flow.h"
#include "ai/flows/flow_helpers.h"
#include "ai/runtime/flow_manager.h"
#include "ai/runtime/flow_records.h"
#include "core/clock.h"
#include "core/utils/compound_interest_calculator.h"
#include "domain/plan/plan_service.h"
#include "infrastructure/async/read_thread.h"

#include <QSet>

#include <cmath>

namespace tarnu {

namespace {

// The JSON shape below is what CompoundPlanParams::fromJson receives. Its targetAmount is in 万元,
// which is why creation sets targetIsWan.
QString createPrompt()
{
    return QStringLiteral(
        "你是复利计划助手，请从用户消息中提取参数。\n"
        "\n"
        "参数提取规则：\n"
        "- 如果用户没有提供初始金额，默认初始金额为 0\n"
        "- 如果用户没有提供计划名称，根据目标金额自动生成，格式为\"复利计划-{目标金额}万目标\"\n"
        "- contributionPeriod: 根据用户输入判断投入周期。出现\"年投\"、\"每年\"、\"年度\"、\"一年\"等词→yearly；"
        "出现\"月投\"、\"每月\"、\"月度\"、\"每月定投\"等词→monthly；默认 monthly\n"
        "- ratePeriod: 根据用户输入判断利率周期。出现\"年利率\"、\"年化\"、\"年息\"等词→yearly；出现\"月利率\"、"
        "\"月息\"等词→monthly；默认 yearly\n"
        "\n"
        "输出格式（JSON），不要输出其他内容：\n"
        "{\"name\": \"<计划名称>\", \"initialAmount\": <初始金额（默认0）>, \"contribution\": <每期投入>, "
        "\"contributionPeriod\": \"<monthly/yearly>\", \"rate\": <利率（百分比）>, \"ratePeriod\": "
        "\"<monthly/yearly>\", \"targetAmount\": <目标金额（万元）>}\n");
}

// planName may come back as a name or as a position, and planDetailAnswer tries both.
QString detailPrompt()
{
    return QStringLiteral("你是计划查询助手，请从用户消息中提取要查询的计划名称或序号。\n"
                          "\n"
                          "输出格式（JSON），不要输出其他内容：\n"
                          "{\"planName\": \"<计划名称或序号>\"}\n");
}

// The parse step for callLLM; it returns the extracted object unchanged.
OrderedJsonObject identity(const OrderedJsonObject &object)
{
    return object;
}

// The shortest text that reads back as the value, with ".0" for a whole number.
QString plain(double value)
{
    return QString::fromLatin1(OrderedJsonWriter::formatDouble(value));
}

// Plans made by the screens may keep their target in yuan.
QString targetText(const PlanRecord &plan, bool spaced)
{
    // spaced only adds a space before 万元; the yuan form always has one.
    if (plan.targetIsWan)
        return plain(plan.targetAmount) + (spaced ? QStringLiteral(" 万元") : QStringLiteral("万元"));
    return plain(plan.targetAmount) + QStringLiteral(" 元");
}

} // namespace

// Adds to the initial amount the contributions of the leading periods, in periodRecords order,
// while each period is completed, and stops at the first gap. With an initial 1000, contributions
// of 200 and completed periods {1, 2, 4}, the result is 1400, because period 3 stops the loop.
double investedAmount(const PlanRecord &plan)
{
    const QSet<qint64> completed(plan.completedPeriods.cbegin(), plan.completedPeriods.cend());
    double invested = plan.initialAmount;
    for (const auto &row : plan.periodRecords) {
        if (!completed.contains(row.period))
            break;
        invested += row.contribution;
    }
    return invested;
}

QCoro::Task<QString> dispatchCompoundPlan(QList<LlmMessage> messages, OrderedJsonObject params)
{
    // Anything other than progress or detail, including a missing subIntent, creates a plan.
    const QString subIntent = FlowJson::text(params, QStringLiteral("subIntent")).value_or(QStringLiteral("create"));
    if (subIntent == QLatin1String("progress")) {
        auto progress = runPlanProgress();
        co_return co_await std::move(progress);
    }
    if (subIntent == QLatin1String("detail")) {
        auto detail = runPlanDetail(std::move(messages));
        co_return co_await std::move(detail);
    }
    auto created = runCompoundPlanCreate(std::move(messages));
    co_return co_await std::move(created);
}

QCoro::Task<QString> runCompoundPlanCreate(QList<LlmMessage> messages)
{
    // Named first: temporaries inside a co_await expression are mishandled by GCC 12.
    QString prompt = createPrompt();
    auto extraction =
        FlowManager::callLLM<CompoundPlanParams>(std::move(messages), CompoundPlanParams::fromJson, std::move(prompt));
    CompoundPlanParams params = co_await std::move(extraction);
    // A plan needs a positive target and at least one of a positive contribution or a positive
    // rate; the negated tests also reject NaN.
    if (!(params.targetAmount > 0) || !(params.contribution > 0 || params.rate > 0))
        co_return QStringLiteral(
            "请提供复利计划的参数，比如\"每月2000，年化5%，目标100万\"或\"每年5万，年利率5%，目标100万\"。");
    if (params.name.trimmed().isEmpty())
        params.name = QStringLiteral("复利计划");
    try {
        InvestmentParams inputs;
        inputs.initialAmount = params.initialAmount;
        inputs.contribution = params.contribution;
        inputs.rate = params.rate;
        inputs.targetAmount = params.targetAmount;
        // Any contributionPeriod other than yearly counts as monthly, while only monthly makes the
        // rate monthly. This matches the defaults stated in the prompt.
        inputs.contributionIsMonthly = params.contributionPeriod != QLatin1String("yearly");
        inputs.rateIsMonthly = params.ratePeriod == QLatin1String("monthly");
        inputs.targetIsWan = true;
        // Negative figures and schedules beyond the calculator's bound give no result.
        const auto result = CompoundInterestCalculator::calculate(inputs);
        if (!result)
            co_return QStringLiteral("无法计算该计划，请检查参数（如目标金额应大于初始金额）");
        PlanRecord plan;
        plan.name = params.name;
        plan.initialAmount = inputs.initialAmount;
        plan.contribution = inputs.contribution;
        plan.rate = inputs.rate;
        plan.targetAmount = inputs.targetAmount;
        plan.contributionIsMonthly = inputs.contributionIsMonthly;
        plan.rateIsMonthly = inputs.rateIsMonthly;
        plan.targetIsWan = true;
        plan.periodsNeeded = result->periodsNeeded;
        plan.totalPrincipal = result->totalPrincipal;
        plan.totalInterest = result->totalInterest;
        plan.finalAmount = result->finalAmount;
        plan.periodRecords = result->periodRecords;
        plan.createdAt = Clock::nowMs();
        // The reply reads back the stored record. Its target is always labelled 万元, because
        // creation always sets targetIsWan.
        const PlanRecord stored = PlanService().addPlan(plan);
        co_return QStringLiteral("已为您创建复利计划「%1」，初始金额：%2元，%3：%4元，%5：%6%，目标：%7万元。")
            .arg(stored.name, plain(stored.initialAmount),
                 stored.contributionIsMonthly ? QStringLiteral("每月投入") : QStringLiteral("每年投入"),
                 plain(stored.contribution), stored.rateIsMonthly ? QStringLiteral("月利率") : QStringLiteral("年利率"),
                 plain(stored.rate), plain(stored.targetAmount));
    } catch (const std::exception &error) {
        co_return QStringLiteral("创建复利计划失败：") + QString::fromUtf8(error.what());
    }
}

QString planProgressAnswer()
{
    try {
        const QList<PlanRecord> plans = PlanService().loadPlans();
        if (plans.isEmpty())
            return QStringLiteral("您还没有创建复利计划。");
        QString answer = QStringLiteral("复利计划进度：\n");
        for (const auto &plan : plans) {
            // The share of completed periods among the needed ones, rounded to the nearest whole:
            // 7 of 24 gives 29.17, shown as 29. A plan that needs fewer than one period shows 0
            // instead of dividing by zero.
            const qint64 percent =
                plan.periodsNeeded < 1
                    ? 0
                    : std::llround(double(plan.completedCount()) / double(plan.periodsNeeded) * 100.0);
            answer += QStringLiteral("- %1：进度 %2%（%3/%4 期）\n")
                          .arg(plan.name)
                          .arg(percent)
                          .arg(plan.completedCount())
                          .arg(plan.periodsNeeded);
            // The invested sum is shown with two decimals through formatFlowAmount, while the
            // target uses the shortest form from plain.
            answer += QStringLiteral("  已投入：%1 元，目标：%2\n")
                          .arg(formatFlowAmount(investedAmount(plan)), targetText(plan, false));
        }
        return answer;
    } catch (const std::exception &error) {
        return QStringLiteral("查询复利计划进度失败：") + QString::fromUtf8(error.what());
    }
}

QString planDetailAnswer(const OrderedJsonObject &extracted)
{
    try {
        const QList<PlanRecord> plans = PlanService().loadPlans();
        if (plans.isEmpty())
            return QStringLiteral("您还没有创建复利计划。");
        const auto wanted = FlowJson::text(extracted, QStringLiteral("planName"));
        // Points into plans, which stays alive for every use below.
        const PlanRecord *chosen = nullptr;
        if (wanted) {
            // A number in range picks by the order of loadPlans. Otherwise the first plan whose
            // name contains the wanted text, or is contained in it, is chosen.
            if (const auto number = parseNumberReply(*wanted); number && *number >= 1 && *number <= plans.size()) {
                chosen = &plans.at(*number - 1);
            } else {
                for (const auto &plan : plans) {
                    if (plan.name.contains(*wanted) || wanted->contains(plan.name)) {
                        chosen = &plan;
                        break;
                    }
                }
            }
        }
        // With no planName, or no match, the first plan is shown instead of an error.
        if (!chosen)
            chosen = &plans.first();
        QString answer = chosen->name + QStringLiteral(" 详情：\n");
        answer += QStringLiteral("- 初始金额：%1 元\n").arg(plain(chosen->initialAmount));
        answer += QStringLiteral("- 每期投入：%1 元（%2）\n")
                      .arg(plain(chosen->contribution),
                           chosen->contributionIsMonthly ? QStringLiteral("每月") : QStringLiteral("每年"));
        answer +=
            QStringLiteral("- %1：%2%\n")
                .arg(chosen->rateIsMonthly ? QStringLiteral("月利率") : QStringLiteral("年利率"), plain(chosen->rate));
        answer += QStringLiteral("- 目标金额：%1\n").arg(targetText(*chosen, true));
        answer += QStringLiteral("- 需要 %1 期完成\n").arg(chosen->periodsNeeded);
        answer += QStringLiteral("- 当前进度：%1 / %2 期\n").arg(chosen->completedCount()).arg(chosen->periodsNeeded);
        return answer;
    } catch (const std::exception &error) {
        return QStringLiteral("查询计划详情失败：") + QString::fromUtf8(error.what());
    }
}

QCoro::Task<QString> runPlanDetail(QList<LlmMessage> messages)
{
    QString prompt = detailPrompt();
    std::optional<OrderedJsonObject> fallback = OrderedJsonObject();
    auto extraction =
        FlowManager::callLLM<OrderedJsonObject>(std::move(messages), identity, std::move(prompt), std::move(fallback));
    // Extraction stays on the calling coroutine; only loading and formatting move to the read
    // thread, with the extracted object captured by copy.
    const OrderedJsonObject extracted = co_await std::move(extraction);
    // Building every plan's schedule costs more than a frame with many plans.
    auto read = onReadThread([extracted] { return planDetailAnswer(extracted); });
    co_return co_await std::move(read);
}

QCoro::Task<QString> runPlanProgress()
{
    // As with detail, the whole answer, error text included, is built on the read thread.
    auto read = onReadThread([] { return planProgressAnswer(); });
    co_return co_await std::move(read);
}

} // namespace tarnu
