/*
 * Runs the training-plan routines chosen by dispatchTrainingPlan: create, list, stats, record,
 * history and update. Stats, record, history and update go through readTrainingRequest, which
 * loads the plans and then has the model extract a JSON object; askedName and findPlan turn that
 * object into one plan, and the routine writes through TrainingPlanService and formats the answer
 * text. Creation without a name throws FlowInterruptedException carrying the extracted fields, and
 * TrainingPlanResumeStrategy finishes the plan from that state once the name arrives. Service
 * failures are caught and become answer texts.
 */
#include "ai/flows/training_plan_flow.h"

#include "ai/flow/flow_exceptions.h"
#include "ai/flow/flow_manager.h"
#include "ai/flow/flow_records.h"
#include "core/clock.h"
#include "core/error_reporting.h"
#include "domain/training/training_plan_service.h"

#include <QDate>
#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tarnu {

namespace {

// Name suggestions shown with the name question; the resume path offers only the first four.
const QStringList kNameOptions{QStringLiteral("晨跑"), QStringLiteral("瑜伽"), QStringLiteral("健身房"),
                               QStringLiteral("冥想"), QStringLiteral("阅读")};

// The model is told to default to weekly and 3 when no frequency is given, the same defaults the
// resume path applies to a state that lacks them.
QString createPrompt()
{
    return QStringLiteral(
        "你是一个参数提取助手，负责从用户的对话中提取训练计划的创建参数。\n"
        "\n"
        "请根据用户最新的消息，提取以下信息并以 JSON 格式返回：\n"
        "\n"
        "{\n"
        "  \"name\": \"训练计划名称（如：晨跑、瑜伽、健身）\",\n"
        "  \"trainingType\": \"训练类型（如：跑步、瑜伽、力量训练、游泳等），如果用户没说则为 null\",\n"
        "  \"frequencyType\": "
        "\"频率类型：daily（每天）、weekly（每周）、monthly（每月）。根据用户描述判断，如'每天'→daily，"
        "'每周'→weekly，'每月'→monthly\",\n"
        "  \"frequencyCount\": 频率次数（整数），如每周3次→3，每天1次→1，\n"
        "  \"targetDuration\": 每次训练目标时长（分钟），如果用户没说则为 null，\n"
        "  \"note\": \"备注信息，如果用户没说则为 null\"\n"
        "}\n"
        "\n"
        "注意：\n"
        "- 只输出 JSON，不要输出其他内容\n"
        "- 如果用户没有指定频率，默认使用 weekly 和 3\n"
        "- 尽量从对话中提取完整信息\n");
}

QString statsPrompt()
{
    return QStringLiteral("你是训练计划统计助手，请从用户消息中提取要查看的计划名称。\n"
                          "\n"
                          "输出格式（JSON），不要输出其他内容：\n"
                          "{\"planName\": \"<训练计划名称>\"}\n");
}

// "today" is kept as a word for the code to resolve against the clock; an explicit date comes as
// YYYY-MM-DD.
QString recordPrompt()
{
    return QStringLiteral(
        "你是训练打卡助手，请从用户消息中提取打卡信息。\n"
        "\n"
        "参数提取规则：\n"
        "- planName: 训练计划名称（必填）\n"
        "- sessionDate: 打卡日期。如果用户说\"今天\"、\"刚跑完\"等表示当天，输出 \"today\"；如果说了具体日期，输出 "
        "YYYY-MM-DD\n"
        "- status: \"completed\"(已完成)、\"skipped\"(跳过)、\"partial\"(部分完成)，默认 completed\n"
        "- duration: 实际训练时长（分钟），可选\n"
        "- rating: 自评 1-5 分，可选\n"
        "- note: 备注，可选\n"
        "\n"
        "输出格式（JSON），不要输出其他内容：\n"
        "{\"planName\": \"<计划名称>\", \"sessionDate\": \"<today或YYYY-MM-DD>\", \"status\": \"completed\", "
        "\"duration\": <分钟或null>, \"rating\": <1-5或null>, \"note\": \"<备注或null>\"}\n");
}

// The month filter applies only when both year and month come back; see trainingHistoryAnswer.
QString historyPrompt()
{
    return QStringLiteral("你是训练历史查询助手，请从用户消息中提取查询参数。\n"
                          "\n"
                          "参数提取规则：\n"
                          "- planName: 训练计划名称（必填）\n"
                          "- year: 年份（可选），如 2026\n"
                          "- month: 月份 1-12（可选）\n"
                          "\n"
                          "输出格式（JSON），不要输出其他内容：\n"
                          "{\"planName\": \"<计划名称>\", \"year\": <年份或null>, \"month\": <月份或null>}\n");
}

// Every field except planName is optional; runTrainingUpdate changes only those that come back
// with a value.
QString updatePrompt()
{
    return QStringLiteral(
        "你是训练计划修改助手，请从用户消息中提取修改参数。\n"
        "\n"
        "参数提取规则：\n"
        "- planName: 要修改的训练计划名称（必填）\n"
        "- newName: 新名称（可选）\n"
        "- frequencyType: 新频率类型 daily/weekly/monthly（可选）\n"
        "- frequencyCount: 新频率次数（可选）\n"
        "- targetDuration: 新目标时长分钟数（可选）\n"
        "- note: 新备注（可选）\n"
        "\n"
        "输出格式（JSON），不要输出其他内容：\n"
        "{\"planName\": \"<计划名称>\", \"newName\": \"<新名称或null>\", \"frequencyType\": "
        "\"<daily/weekly/monthly或null>\", \"frequencyCount\": <次数或null>, \"targetDuration\": <分钟或null>, "
        "\"note\": \"<备注或null>\"}\n");
}

// Parser for callLLM when the raw extracted object is the wanted result.
OrderedJsonObject identity(const OrderedJsonObject &object)
{
    return object;
}

// Gives a whole percent clamped to 0..100: 2 of 3 is 0.667, rounded to 67%; 5 of 3 is capped at
// 100%; a target of zero or less gives 0%.
QString completionRate(qint64 done, qint64 target)
{
    if (target <= 0)
        return QStringLiteral("0%");
    const double ratio = std::clamp(double(done) / double(target), 0.0, 1.0);
    return QStringLiteral("%1%").arg(std::llround(ratio * 100.0));
}

QString createdText(const TrainingPlan &plan)
{
    // The duration part is added only when a target duration is set.
    QString text = QStringLiteral("已创建训练计划：%1（%2").arg(plan.name, plan.frequencyLabel());
    if (plan.targetDuration)
        text += QStringLiteral("，目标每次%1分钟").arg(*plan.targetDuration);
    return text + QStringLiteral("）");
}

// The first plan whose name contains the asked name or is contained in it.
std::optional<TrainingPlan> findPlan(const QList<TrainingPlan> &plans, const QString &asked)
{
    for (const auto &plan : plans) {
        if (plan.name.contains(asked) || asked.contains(plan.name))
            return plan;
    }
    return std::nullopt;
}

// A name that is absent or blank is no name: it would find an arbitrary plan.
std::optional<QString> askedName(const OrderedJsonObject &extracted)
{
    const auto name = FlowJson::text(extracted, QStringLiteral("planName"));
    if (!name || name->trimmed().isEmpty())
        return std::nullopt;
    return name;
}

// A missing training type takes TrainingPlan::defaultTrainingType, the frequency text goes through
// trainingFrequencyTypeFromName, and the returned plan is what the service created.
TrainingPlan createFrom(const QString &name, const QString &frequency, qint64 count, std::optional<qint64> duration,
                        std::optional<QString> trainingType, std::optional<QString> note)
{
    NewTrainingPlan plan;
    plan.name = name;
    plan.trainingType = trainingType.value_or(TrainingPlan::defaultTrainingType);
    plan.frequencyType = trainingFrequencyTypeFromName(frequency);
    plan.frequencyCount = count;
    plan.targetDuration = duration;
    plan.note = note;
    return TrainingPlanService().createPlan(plan);
}

// An absent text becomes JSON null, so the state keeps every key even when the model left the
// field out.
OrderedJsonValue optionalText(const std::optional<QString> &text)
{
    return text ? OrderedJsonValue(*text) : OrderedJsonValue();
}

} // namespace

QCoro::Task<QString> dispatchTrainingPlan(QList<LlmMessage> messages, OrderedJsonObject params)
{
    // A missing or unrecognised subIntent creates a plan; "list" is answered at once without a
    // model call.
    const QString subIntent = FlowJson::text(params, QStringLiteral("subIntent")).value_or(QStringLiteral("create"));
    if (subIntent == QLatin1String("list"))
        co_return runTrainingPlans();
    // Only the selected branch of the conditional is evaluated, so messages is moved into exactly
    // one routine.
    QCoro::Task<QString> routine = subIntent == QLatin1String("stats")     ? runTrainingPlanStats(std::move(messages))
                                   : subIntent == QLatin1String("record")  ? runTrainingRecord(std::move(messages))
                                   : subIntent == QLatin1String("history") ? runTrainingHistory(std::move(messages))
                                   : subIntent == QLatin1String("update")  ? runTrainingUpdate(std::move(messages))
                                                                           : runTrainingPlanCreate(std::move(messages));
    co_return co_await std::move(routine);
}

QCoro::Task<QString> runTrainingPlanCreate(QList<LlmMessage> messages)
{
    // Named first: temporaries inside a co_await expression are mishandled by GCC 12.
    QString prompt = createPrompt();
    std::optional<TrainingPlanParams> fallback = TrainingPlanParams();
    auto extraction = FlowManager::callLLM<TrainingPlanParams>(std::move(messages), TrainingPlanParams::fromJson,
                                                               std::move(prompt), std::move(fallback));
    const TrainingPlanParams params = co_await std::move(extraction);
    // A name with any non-space character creates the plan at once, stored as extracted.
    if (!params.name.trimmed().isEmpty()) {
        const TrainingPlan plan = createFrom(params.name, params.frequencyType, params.frequencyCount,
                                             params.targetDuration, params.trainingType, params.note);
        co_return createdText(plan);
    }
    // The state carries the stage and every extracted field but the name, optional ones as null,
    // so the resume path can rebuild the plan from it alone.
    const OrderedJsonObject state{
        {QStringLiteral("stage"), QStringLiteral("ask_name")},
        {QStringLiteral("frequencyType"), params.frequencyType},
        {QStringLiteral("frequencyCount"), params.frequencyCount},
        {QStringLiteral("targetDuration"),
         params.targetDuration ? OrderedJsonValue(*params.targetDuration) : OrderedJsonValue()},
        {QStringLiteral("trainingType"), optionalText(params.trainingType)},
        {QStringLiteral("note"), optionalText(params.note)},
    };
    // Throwing hands the question, the name suggestions, the "trainingPlan" key and the state to
    // the catcher of FlowInterruptedException; this coroutine returns no text on this path.
    throw FlowInterruptedException(QStringLiteral("请问训练计划叫什么名字？例如\"晨跑\"\"瑜伽\"\"健身房训练\""),
                                   kNameOptions, QStringLiteral("trainingPlan"), state);
}

QCoro::Task<QString> TrainingPlanResumeStrategy::resume(QString userInput, OrderedJsonObject state)
{
    // Only the ask_name stage is understood; anything else ends with an error text.
    if (FlowJson::text(state, QStringLiteral("stage")).value_or(QString()) != QLatin1String("ask_name"))
        co_return QStringLiteral("训练计划创建流程异常，请重试");
    const QString name = userInput.trimmed();
    // A blank reply throws again with the same state, so the next reply is tried as the name.
    if (name.isEmpty())
        throw FlowInterruptedException(QStringLiteral("名称不能为空，请重新输入："), kNameOptions.mid(0, 4),
                                       QStringLiteral("trainingPlan"), state);
    // Missing values fall back to weekly, 3 times, no duration, the default training type and no
    // note; e.g. a state holding only the stage and frequencyType "daily" yields a daily plan with
    // a count of 3.
    const TrainingPlan plan = createFrom(
        name, FlowJson::text(state, QStringLiteral("frequencyType")).value_or(QStringLiteral("weekly")),
        FlowJson::count(state, QStringLiteral("frequencyCount")).value_or(3),
        FlowJson::count(state, QStringLiteral("targetDuration")), FlowJson::text(state, QStringLiteral("trainingType")),
        FlowJson::text(state, QStringLiteral("note")));
    co_return createdText(plan);
}

QString runTrainingPlans()
{
    try {
        // loadPlanStats gives each plan with its done and target counts, which feed the completion
        // rate.
        const QList<TrainingPlanStats> stats = TrainingPlanService().loadPlanStats();
        if (stats.isEmpty())
            return QStringLiteral("还没有训练计划，可以通过\"创建训练计划\"来添加。");
        QString answer = QStringLiteral("训练计划列表（%1 个）：\n").arg(stats.size());
        for (const auto &entry : stats) {
            answer += QStringLiteral("- %1（%2）\n").arg(entry.plan.name, entry.plan.frequencyLabel());
            // A set duration starts an indented line that the completion rate then finishes;
            // without it the rate line starts unindented.
            if (entry.plan.targetDuration)
                answer += QStringLiteral("  目标每次%1分钟，").arg(*entry.plan.targetDuration);
            // The chained arg calls fill %1, %2 and %3 in turn: done 2 and target 3 give
            // "67%（2/3）".
            answer += QStringLiteral("完成率 %1（%2/%3）\n")
                          .arg(completionRate(entry.doneCount, entry.targetCount))
                          .arg(entry.doneCount)
                          .arg(entry.targetCount);
        }
        return answer;
    } catch (const std::exception &error) {
        return QStringLiteral("查询训练计划失败：") + errorText(error);
    }
}

QString trainingStatsAnswer(const QList<TrainingPlan> &plans, const OrderedJsonObject &extracted)
{
    try {
        const auto asked = askedName(extracted);
        // plans is non-empty here because readTrainingRequest answers early on an empty list, so
        // plans.first() is taken when no name was asked or none matched.
        const TrainingPlan plan = (asked ? findPlan(plans, *asked) : std::nullopt).value_or(plans.first());
        // Counts and streaks come from getStats for the chosen plan, not from the loaded list.
        const TrainingPlanStats stats = TrainingPlanService().getStats(plan.id);
        QString answer = plan.name + QStringLiteral(" 训练统计：\n");
        answer += QStringLiteral("- 频率：%1\n").arg(plan.frequencyLabel());
        if (plan.targetDuration)
            answer += QStringLiteral("- 目标时长：每次%1分钟\n").arg(*plan.targetDuration);
        // The period's target, not training done.
        answer += QStringLiteral("- 本期目标：%1 次\n").arg(stats.targetCount);
        answer += QStringLiteral("- 完成：%1 次\n").arg(stats.doneCount);
        answer += QStringLiteral("- 完成率：%1\n").arg(completionRate(stats.doneCount, stats.targetCount));
        answer += QStringLiteral("- 当前连续：%1 天\n").arg(stats.currentStreak);
        answer += QStringLiteral("- 最长连续：%1 天\n").arg(stats.longestStreak);
        return answer;
    } catch (const std::exception &error) {
        return QStringLiteral("查询训练统计失败：") + errorText(error);
    }
}

// What a training request starts from: the plans, and what the model read out of the
// user's words; or, when there is nothing to work on, the answer to give at once.
struct TrainingRequest
{
    QList<TrainingPlan> plans;
    OrderedJsonObject extracted;
    // When set, the routine returns it unchanged and ignores plans and extracted.
    std::optional<QString> answer;
};

// Plans are loaded before the model is asked, so a failed read or an empty list answers at once
// without a model call; only the load is guarded, so failures of the model call reach the caller.
QCoro::Task<TrainingRequest> readTrainingRequest(QList<LlmMessage> messages, QString prompt, QString failurePrefix,
                                                 QString noPlansAnswer)
{
    TrainingRequest request;
    try {
        request.plans = TrainingPlanService().loadPlans();
    } catch (const std::exception &error) {
        request.answer = failurePrefix + errorText(error);
        co_return request;
    }
    if (request.plans.isEmpty()) {
        request.answer = noPlansAnswer;
        co_return request;
    }
    // An empty object is the fallback; askedName then finds no name, and each routine asks for
    // one, except stats, which uses the first plan.
    std::optional<OrderedJsonObject> fallback = OrderedJsonObject();
    auto extraction =
        FlowManager::callLLM<OrderedJsonObject>(std::move(messages), identity, std::move(prompt), std::move(fallback));
    request.extracted = co_await std::move(extraction);
    co_return request;
}

QCoro::Task<QString> runTrainingPlanStats(QList<LlmMessage> messages)
{
    auto reading = readTrainingRequest(std::move(messages), statsPrompt(), QStringLiteral("查询训练统计失败："),
                                       QStringLiteral("还没有训练计划。"));
    TrainingRequest request = co_await std::move(reading);
    if (request.answer)
        co_return *request.answer;
    // References into request, which stays in this coroutine's frame while the answer is built.
    const QList<TrainingPlan> &plans = request.plans;
    const OrderedJsonObject &extracted = request.extracted;
    co_return trainingStatsAnswer(plans, extracted);
}

QCoro::Task<QString> runTrainingRecord(QList<LlmMessage> messages)
{
    auto reading = readTrainingRequest(std::move(messages), recordPrompt(), QStringLiteral("训练打卡失败："),
                                       QStringLiteral("还没有训练计划，请先创建一个。"));
    TrainingRequest request = co_await std::move(reading);
    if (request.answer)
        co_return *request.answer;
    const QList<TrainingPlan> &plans = request.plans;
    const OrderedJsonObject &extracted = request.extracted;
    try {
        // Without a plan name the user is asked for one; a name that matches no plan is echoed
        // back.
        const auto asked = askedName(extracted);
        if (!asked)
            co_return QStringLiteral("请告诉我要为哪个训练计划打卡，比如\"今天晨跑打卡\"。");
        const auto plan = findPlan(plans, *asked);
        if (!plan)
            co_return QStringLiteral("未找到训练计划「%1」，请检查名称。").arg(*asked);

        // A day the calendar and the streaks can read, or nothing stored at all.
        const QString dateText =
            FlowJson::text(extracted, QStringLiteral("sessionDate")).value_or(QStringLiteral("today"));
        QString sessionDate;
        // "today" matches after trimming and lowering, e.g. " Today ", and resolves to the local
        // day of Clock::nowMs().
        if (dateText.trimmed().toLower() == QLatin1String("today")) {
            sessionDate = QDateTime::fromMSecsSinceEpoch(Clock::nowMs()).date().toString(QStringLiteral("yyyy-MM-dd"));
        } else if (const auto day = TrainingPlanService::sessionDay(dateText)) {
            sessionDate = day->toString(QStringLiteral("yyyy-MM-dd"));
        } else {
            co_return QStringLiteral("训练打卡失败：无法识别的打卡日期「%1」").arg(dateText);
        }
        const QString statusText =
            FlowJson::text(extracted, QStringLiteral("status")).value_or(QStringLiteral("completed"));
        // Only "skipped" and "partial" are recognised; any other or missing status records a
        // completed session.
        const TrainingSessionStatus status = statusText == QLatin1String("skipped") ? TrainingSessionStatus::skipped
                                             : statusText == QLatin1String("partial")
                                                 ? TrainingSessionStatus::partial
                                                 : TrainingSessionStatus::completed;
        std::optional<qint64> duration = FlowJson::count(extracted, QStringLiteral("duration"));
        // A negative duration is dropped rather than stored; zero is kept.
        if (duration && *duration < 0)
            duration.reset();
        std::optional<qint64> rating = FlowJson::count(extracted, QStringLiteral("rating"));
        // Ratings outside 1..5 are dropped: 7 or 0 leaves the rating empty while the session is
        // still recorded.
        if (rating && (*rating < 1 || *rating > 5))
            rating.reset();

        TrainingSession session;
        session.planId = plan->id;
        session.sessionDate = sessionDate;
        session.status = status;
        session.duration = duration;
        session.note = FlowJson::text(extracted, QStringLiteral("note"));
        session.rating = rating;
        session.createdAt = session.updatedAt = Clock::nowMs();
        TrainingPlanService().upsertSession(session);

        // The answer word follows the stored status, and the minutes are added only for a kept
        // duration.
        const QString word = status == TrainingSessionStatus::skipped   ? QStringLiteral("已跳过")
                             : status == TrainingSessionStatus::partial ? QStringLiteral("部分完成")
                                                                        : QStringLiteral("已完成");
        QString answer = QStringLiteral("已记录「%1」%2").arg(plan->name, word);
        if (duration)
            answer += QStringLiteral("，训练%1分钟").arg(*duration);
        co_return answer;
    } catch (const std::exception &error) {
        co_return QStringLiteral("训练打卡失败：") + errorText(error);
    }
}

// Answers a history request from the loaded plans and the extracted object; service failures
// become an answer text.
QString trainingHistoryAnswer(const QList<TrainingPlan> &plans, const OrderedJsonObject &extracted)
{
    try {
        const auto asked = askedName(extracted);
        if (!asked)
            return QStringLiteral("请告诉我要查看哪个训练计划的历史，比如\"查看晨跑的训练历史\"。");
        const auto plan = findPlan(plans, *asked);
        if (!plan)
            return QStringLiteral("未找到训练计划「%1」。").arg(*asked);
        // Both year and month must be present for a monthly read; either one alone loads every
        // session.
        const auto year = FlowJson::count(extracted, QStringLiteral("year"));
        const auto month = FlowJson::count(extracted, QStringLiteral("month"));
        TrainingPlanService service;
        const QList<TrainingSession> sessions = year && month
                                                    ? service.loadSessionsByMonth(plan->id, int(*year), int(*month))
                                                    : service.loadAllSessions(plan->id);
        if (sessions.isEmpty())
            return QStringLiteral("「%1」暂无训练记录。").arg(plan->name);
        // Partial sessions count as done and only skipped ones are counted apart, so done plus
        // skipped equals the session count.
        qint64 done = 0;
        qint64 skipped = 0;
        for (const auto &session : sessions) {
            if (session.status == TrainingSessionStatus::skipped)
                ++skipped;
            else
                ++done;
        }
        QString answer = QStringLiteral("「%1」训练记录：\n").arg(plan->name);
        answer += QStringLiteral("共 %1 条（完成 %2 次，跳过 %3 次）\n\n").arg(sessions.size()).arg(done).arg(skipped);
        // At most 15 sessions are listed, in the order the service returned them; e.g. 20 sessions
        // print 15 lines and a closing line counting the other 5.
        for (qsizetype i = 0; i < sessions.size() && i < 15; ++i) {
            const TrainingSession &session = sessions.at(i);
            const QString mark = session.status == TrainingSessionStatus::skipped   ? QStringLiteral("⏭️")
                                 : session.status == TrainingSessionStatus::partial ? QStringLiteral("🔄")
                                                                                    : QStringLiteral("✅");
            answer += mark + QLatin1Char(' ') + session.sessionDate;
            if (session.duration)
                answer += QStringLiteral(" %1分钟").arg(*session.duration);
            if (session.note && !session.note->isEmpty())
                answer += QStringLiteral(" — ") + *session.note;
            answer += QLatin1Char('\n');
        }
        if (sessions.size() > 15)
            answer += QStringLiteral("... 还有 %1 条记录\n").arg(sessions.size() - 15);
        return answer;
    } catch (const std::exception &error) {
        return QStringLiteral("查询训练历史失败：") + errorText(error);
    }
}

QCoro::Task<QString> runTrainingHistory(QList<LlmMessage> messages)
{
    auto reading = readTrainingRequest(std::move(messages), historyPrompt(), QStringLiteral("查询训练历史失败："),
                                       QStringLiteral("还没有训练计划。"));
    TrainingRequest request = co_await std::move(reading);
    if (request.answer)
        co_return *request.answer;
    const QList<TrainingPlan> &plans = request.plans;
    const OrderedJsonObject &extracted = request.extracted;
    co_return trainingHistoryAnswer(plans, extracted);
}

QCoro::Task<QString> runTrainingUpdate(QList<LlmMessage> messages)
{
    auto reading = readTrainingRequest(std::move(messages), updatePrompt(), QStringLiteral("修改训练计划失败："),
                                       QStringLiteral("还没有训练计划，请先创建一个。"));
    TrainingRequest request = co_await std::move(reading);
    if (request.answer)
        co_return *request.answer;
    const QList<TrainingPlan> &plans = request.plans;
    const OrderedJsonObject &extracted = request.extracted;
    try {
        const auto asked = askedName(extracted);
        if (!asked)
            co_return QStringLiteral("请告诉我要修改哪个训练计划，比如\"把晨跑的频率改成每天\"。");
        // findPlan returns a copy, so the edits below change only this value until updatePlan
        // writes it.
        auto plan = findPlan(plans, *asked);
        if (!plan)
            co_return QStringLiteral("未找到训练计划「%1」。").arg(*asked);
        const auto newName = FlowJson::text(extracted, QStringLiteral("newName"));
        const auto frequency = FlowJson::text(extracted, QStringLiteral("frequencyType"));
        const auto count = FlowJson::count(extracted, QStringLiteral("frequencyCount"));
        const auto duration = FlowJson::count(extracted, QStringLiteral("targetDuration"));
        const auto note = FlowJson::text(extracted, QStringLiteral("note"));
        // Each field changes only when the model returned a value for it; absent fields keep the
        // stored value.
        if (newName)
            plan->name = *newName;
        if (frequency)
            plan->frequencyType = trainingFrequencyTypeFromName(*frequency);
        if (count)
            plan->frequencyCount = *count;
        if (duration)
            plan->targetDuration = *duration;
        if (note)
            plan->note = *note;
        // The whole edited plan is saved, even when no field changed.
        TrainingPlanService().updatePlan(*plan);
        // The summary covers the new name, the frequency and the duration; the frequency label is
        // read from the plan after all edits.
        QStringList changes;
        if (newName)
            changes.append(QStringLiteral("名称→") + *newName);
        if (frequency)
            changes.append(QStringLiteral("频率→") + plan->frequencyLabel());
        // The minutes as stored: whole numbers.
        if (duration)
            changes.append(QStringLiteral("目标时长→%1分钟").arg(*duration));
        // The heading uses plan->name, which already holds any new name.
        co_return QStringLiteral("已更新训练计划「%1」：").arg(plan->name) +
            (changes.isEmpty() ? QStringLiteral("无变更") : changes.join(QStringLiteral("，")));
    } catch (const std::exception &error) {
        co_return QStringLiteral("修改训练计划失败：") + errorText(error);
    }
}

} // namespace tarnu
