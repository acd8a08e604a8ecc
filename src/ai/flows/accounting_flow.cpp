/*
 * Turns chat messages into bookkeeping actions. dispatchAccounting reads the sub-intent from the
 * params and runs one of five sub-flows; three of them first have the model extract JSON
 * parameters through FlowManager::callLLM. When a booking needs a choice of account book, the flow
 * throws FlowInterruptedException with numbered options and a FlowState serialised to JSON.
 * AccountingResumeStrategy::resume later receives the user's reply with that JSON and finishes the
 * booking according to the stage it recorded. Every bill is booked through doCreateBillRecord and
 * every book is added through createBook, so both kinds of change are announced through
 * AccountingEvents.
 */
#include "ai/flows/accounting_flow.h"

#include "ai/flow/flow_exceptions.h"
#include "ai/flow/flow_manager.h"
#include "ai/flow/flow_records.h"
#include "ai/flows/flow_helpers.h"
#include "core/clock.h"
#include "core/error_reporting.h"
#include "domain/accounting/accounting_service.h"
#include "infrastructure/scheduled/change_counters.h"

#include <QDateTime>
#include <QDebug>
#include <QHash>

#include <algorithm>
#include <stdexcept>

namespace tarnu {

namespace {

// The book names offered when no account book exists; resume maps a numbered reply to them by
// position, so their order is part of the exchange.
const QStringList kSuggestedBooks{QStringLiteral("日常开销"), QStringLiteral("生活账本"), QStringLiteral("个人财务")};

// The JSON shape below is what AccountingParams::fromJson receives. The prompt insists that the
// book name come only from the latest message, so a book named earlier in the chat does not
// redirect a new booking.
QString createPrompt()
{
    return QStringLiteral(
        "你是记账助手，请从用户消息中提取记账参数。\n"
        "\n"
        "参数提取规则：\n"
        "- amount: 金额，必须大于 0\n"
        "- isExpense: 是否支出（默认 true）\n"
        "- categoryName: 分类名称，如\"餐饮\"、\"交通\"等\n"
        "- accountBookName: 账本名称（可选，仅当用户在本条消息中明确提到账本名称时才设置）\n"
        "\n"
        "重要提醒：\n"
        "- 不要从历史对话中推断账本名称，只看用户当前这条消息\n"
        "- 如果用户本条消息没有明确说账本名，accountBookName 必须设为 null\n"
        "- 例如：用户说\"咖啡29.9元\"，没有提账本，accountBookName 就是 null\n"
        "\n"
        "输出格式（JSON），不要输出其他内容：\n"
        "{\"amount\": <金额>, \"isExpense\": <是否支出>, \"categoryName\": \"<分类名称>\", \"accountBookName\": "
        "\"<账本名称或null>\"}\n");
}

// Asks only for a name; runCreateAccountBook trims whatever comes back under the key name.
QString bookPrompt()
{
    return QStringLiteral("你是账本创建助手，请从用户消息中提取账本名称。\n"
                          "\n"
                          "输出格式（JSON），不要输出其他内容：\n"
                          "{\"name\": \"<账本名称>\"}\n");
}

// Asks for a month, a date and an optional book id; accountingStatsAnswer passes month and date to
// statsRange, where a date wins over a month.
QString statsPrompt()
{
    return QStringLiteral("你是账单统计助手，请从用户消息中提取查询参数。\n"
                          "\n"
                          "参数提取规则：\n"
                          "- month: 查询月份，格式 YYYY-MM，如 2026-07。默认查询最近一个月\n"
                          "- date: 查询指定日期，格式 YYYY-MM-DD。如果用户说\"今天\"、\"昨天\"、\"本周\"等相对时间，"
                          "请输出具体日期格式\n"
                          "- accountBookId: 账本 ID（可选）\n"
                          "\n"
                          "输出格式（JSON），不要输出其他内容：\n"
                          "{\"month\": \"<YYYY-MM>\", \"date\": \"<YYYY-MM-DD>\", \"accountBookId\": <整数或null>}\n");
}

// Passed to callLLM as the parse step, so the extracted object comes back unchanged and the caller
// reads it field by field.
OrderedJsonObject identity(const OrderedJsonObject &object)
{
    return object;
}

// Numbers the options from 1, one per line: {A, B} gives "1. A" and "2. B". These are the
// positions that a numeric reply selects in resume.
QString numbered(const QStringList &options)
{
    QStringList lines;
    for (qsizetype i = 0; i < options.size(); ++i)
        lines.append(QStringLiteral("%1. %2").arg(i + 1).arg(options.at(i)));
    return lines.join(QLatin1Char('\n'));
}

QStringList bookNames(const QList<AccountBook> &books)
{
    QStringList names;
    for (const auto &book : books)
        names.append(book.name);
    return names;
}

QString booked(const QString &bookName, double amount)
{
    return QStringLiteral("已在「%1」记账 %2元").arg(bookName, formatFlowAmount(amount));
}

QString createdAndBooked(const QString &bookName, double amount)
{
    return QStringLiteral("已创建「%1」账本并记账 %2元").arg(bookName, formatFlowAmount(amount));
}

// A new book announced to the bookkeeping screens.
AccountBook createBook(AccountingService &service, const QString &name)
{
    AccountBook book = service.createAccountBook(name);
    AccountingEvents::notifyChanged();
    return book;
}

// The question of the stage "choose_book"; with no book left it offers the
// suggested names instead, so the user is never stuck.
[[noreturn]] void askForBook(const QList<AccountBook> &books, FlowState state, const QString &message)
{
    // Both branches end in a throw, so a coroutine can call this last without a co_return. state
    // is a copy, so the stage set here reaches only the thrown JSON and not the caller.
    if (books.isEmpty()) {
        state.stage = QStringLiteral("choose_suggestion");
        state.pendingBookName.reset();
        throw FlowInterruptedException(
            QStringLiteral("您还没有账本，我为您推荐以下3个账本名称，请问您想选择哪一个？\n") +
                numbered(kSuggestedBooks),
            kSuggestedBooks, QStringLiteral("accounting"), state.toJson());
    }
    state.stage = QStringLiteral("choose_book");
    state.pendingBookName.reset();
    // Every caller that reaches this branch passes a message ending in a newline. The empty
    // message from resume comes only when there are no books, so it takes the branch above.
    throw FlowInterruptedException(message + numbered(bookNames(books)), bookNames(books), QStringLiteral("accounting"),
                                   state.toJson());
}

} // namespace

// Fixed two decimals: 29.9 gives 29.90. A small negative such as -0.001 rounds to -0.00 and is
// shown as 0.00.
QString formatFlowAmount(double amount)
{
    const QString text = QString::number(amount, 'f', 2);
    return text == QLatin1String("-0.00") ? QStringLiteral("0.00") : text;
}

QCoro::Task<QString> dispatchAccounting(QList<LlmMessage> messages, OrderedJsonObject params)
{
    // A missing subIntent means create, and so does any value not matched below.
    const QString subIntent = FlowJson::text(params, QStringLiteral("subIntent")).value_or(QStringLiteral("create"));
    if (subIntent == QLatin1String("categories"))
        co_return runBillCategories();
    if (subIntent == QLatin1String("books"))
        co_return runAccountBooks();
    if (subIntent == QLatin1String("stats")) {
        auto stats = runAccountingStats(std::move(messages));
        co_return co_await std::move(stats);
    }
    if (subIntent == QLatin1String("createBook")) {
        auto created = runCreateAccountBook(std::move(messages));
        co_return co_await std::move(created);
    }
    auto created = runAccountingCreate(std::move(messages));
    co_return co_await std::move(created);
}

void doCreateBillRecord(AccountingService &service, qint64 accountBookId, const std::optional<QString> &categoryName,
                        bool isExpense, double amount)
{
    qDebug().noquote() << QStringLiteral("[doCreateBillRecord] start: bookId=%1 amount=%2 isExpense=%3 category=%4")
                              .arg(accountBookId)
                              .arg(amount)
                              .arg(isExpense ? QStringLiteral("true") : QStringLiteral("false"))
                              .arg(categoryName.value_or(QStringLiteral("null")));
    // Only categories of the bill's own direction are searched, so an income category can never
    // match an expense bill.
    const QList<BillCategory> categories = service.getAllCategories(isExpense);
    std::optional<BillCategory> chosen;
    if (categoryName && !categoryName->isEmpty()) {
        // Only the requested name is trimmed; category names are lowercased but not trimmed.
        const QString target = categoryName->toLower().trimmed();
        // First pass, an exact match ignoring case. The name " Food " against [Fast food, Food]
        // gives the target food and picks Food here, although the containment pass below would
        // have stopped at Fast food.
        for (const auto &category : categories) {
            if (category.name.toLower() == target) {
                chosen = category;
                break;
            }
        }
        // Second pass, containment either way, taking the first hit in category order: the target
        // drinks matches a category drink, because drinks contains drink.
        if (!chosen) {
            for (const auto &category : categories) {
                const QString name = category.name.toLower();
                if (name.contains(target) || target.contains(name)) {
                    chosen = category;
                    break;
                }
            }
        }
    }
    // With no name, or no match, the first category of that direction is used. Only an empty
    // category list throws, and then nothing is booked.
    if (!chosen) {
        if (categories.isEmpty())
            throw std::runtime_error("没有可用的账单分类");
        chosen = categories.first();
    }
    qDebug().noquote() << QStringLiteral("[doCreateBillRecord] creating: categoryId=%1 categoryName=%2")
                              .arg(chosen->id)
                              .arg(chosen->name);
    // notifyChanged runs only after createBillRecord returns, so a throw from it skips the
    // notification.
    const BillRecord record =
        service.createBillRecord(accountBookId, chosen->id, chosen->name, chosen->icon, amount, isExpense);
    AccountingEvents::notifyChanged();
    qDebug().noquote() << QStringLiteral("[doCreateBillRecord] success: recordId=%1").arg(record.id);
}

QCoro::Task<QString> runAccountingCreate(QList<LlmMessage> messages)
{
    // Named first: temporaries inside a co_await expression are mishandled by GCC 12.
    QString prompt = createPrompt();
    auto extraction =
        FlowManager::callLLM<AccountingParams>(std::move(messages), AccountingParams::fromJson, std::move(prompt));
    const AccountingParams params = co_await std::move(extraction);
    qDebug().noquote() << QStringLiteral("[runAccountingCreate] extracted: amount=%1 isExpense=%2 category=%3 book=%4")
                              .arg(params.amount)
                              .arg(params.isExpense ? QStringLiteral("true") : QStringLiteral("false"))
                              .arg(params.categoryName.value_or(QStringLiteral("null")))
                              .arg(params.accountBookName.value_or(QStringLiteral("null")));
    // The negated test also rejects NaN, zero and negative amounts.
    if (!(params.amount > 0))
        co_return QStringLiteral("请提供有效的金额和消费类别，比如\"午餐花了30元\"。");

    AccountingService service;
    const QList<AccountBook> books = service.getAccountBooks();
    // The state carries amount, direction and category, which a resumed booking needs; the stage
    // and the pending name are set in each branch.
    FlowState state;
    state.amount = params.amount;
    state.isExpense = params.isExpense;
    state.categoryName = params.categoryName;

    if (params.accountBookName && !params.accountBookName->isEmpty()) {
        for (const auto &book : books) {
            // A book name must match exactly, case included, and the first book with that name is
            // used.
            if (book.name == *params.accountBookName) {
                doCreateBillRecord(service, book.id, params.categoryName, params.isExpense, params.amount);
                co_return booked(book.name, params.amount);
            }
        }
        // An unknown name is kept as pendingBookName, so option 1 in resume creates exactly that
        // book.
        state.stage = QStringLiteral("create_or_choose");
        state.pendingBookName = params.accountBookName;
        const QStringList options{QStringLiteral("创建账本并记账"), QStringLiteral("选择其他账本")};
        // The two options are fixed. Resume treats the reply 1, or any reply containing 创建, as
        // creation, and any other reply as choosing another book.
        throw FlowInterruptedException(QStringLiteral("未找到「%1」账本，是否要创建？\n").arg(*params.accountBookName) +
                                           numbered(options),
                                       options, QStringLiteral("accounting"), state.toJson());
    }
    // Reached when no book was named. askForBook always throws, so the coroutine ends here with
    // either the book list or, when there are no books, the suggestions.
    askForBook(books, state, QStringLiteral("请问您想将这笔账记录到哪个账本？\n"));
}

QCoro::Task<QString> runCreateAccountBook(QList<LlmMessage> messages)
{
    QString prompt = bookPrompt();
    // An empty object is handed to callLLM as the fallback; whatever comes back, a missing or
    // blank name ends in the request for a name below.
    std::optional<OrderedJsonObject> fallback = OrderedJsonObject();
    auto extraction =
        FlowManager::callLLM<OrderedJsonObject>(std::move(messages), identity, std::move(prompt), std::move(fallback));
    const OrderedJsonObject extracted = co_await std::move(extraction);
    const QString name = FlowJson::text(extracted, QStringLiteral("name")).value_or(QString()).trimmed();
    if (name.isEmpty())
        co_return QStringLiteral("请告诉我账本的名称，比如\"创建吃饭账本\"。");
    // Only book creation is guarded; a failure there becomes a reply text instead of leaving the
    // coroutine as an exception.
    try {
        AccountingService service;
        createBook(service, name);
        co_return QStringLiteral("已创建账本「%1」").arg(name);
    } catch (const std::exception &error) {
        co_return QStringLiteral("创建账本失败：") + errorText(error);
    }
}

// Lists the book names in the order the service returns them; any std::exception becomes a failure
// reply built with errorText.
QString runAccountBooks()
{
    try {
        const QList<AccountBook> books = AccountingService().getAccountBooks();
        if (books.isEmpty())
            return QStringLiteral("您还没有创建任何账本，可以通过\"创建XX账本\"来添加。");
        QString answer = QStringLiteral("您的账本列表（%1 个）：\n").arg(books.size());
        for (const auto &book : books)
            answer += QStringLiteral("- ") + book.name + QLatin1Char('\n');
        return answer;
    } catch (const std::exception &error) {
        return QStringLiteral("查询账本列表失败：") + errorText(error);
    }
}

// Expense categories are read first, then income categories, each listed with its count. A throw
// in either read replaces the whole answer with the failure text.
QString runBillCategories()
{
    try {
        AccountingService service;
        const QList<BillCategory> expense = service.getAllCategories(true);
        const QList<BillCategory> income = service.getAllCategories(false);
        QString answer = QStringLiteral("支出分类（%1 个）：\n").arg(expense.size());
        for (const auto &category : expense)
            answer += QStringLiteral("- ") + category.name + QLatin1Char('\n');
        answer += QStringLiteral("\n收入分类（%1 个）：\n").arg(income.size());
        for (const auto &category : income)
            answer += QStringLiteral("- ") + category.name + QLatin1Char('\n');
        return answer;
    } catch (const std::exception &error) {
        return QStringLiteral("查询账单分类失败：") + errorText(error);
    }
}

StatsRange statsRange(const std::optional<QString> &month, const std::optional<QString> &date, const QDateTime &now)
{
    StatsRange range;
    // A date takes precedence; the month is used only when the date is absent or empty.
    if (date && !date->isEmpty()) {
        // The calendar day as written, whatever zone a date-time names.
        const QString text = date->trimmed();
        // The first ten characters must form an ISO date, so 2026-07-05T23:30:00+08:00 yields 5
        // July in local time. A longer text must also parse as a full ISO date-time, otherwise
        // invalid_argument is thrown.
        QDate day = QDate::fromString(text.left(10), Qt::ISODate);
        const bool dateOnly = text.size() == 10;
        if (!day.isValid() || (!dateOnly && !QDateTime::fromString(text, Qt::ISODateWithMs).isValid()))
            throw std::invalid_argument(QStringLiteral("无法识别的日期：%1").arg(*date).toStdString());
        // Both bounds are local midnights and the end is exclusive: a day spans [5 July 00:00, 6
        // July 00:00).
        range.start = day.startOfDay().toMSecsSinceEpoch();
        range.end = day.addDays(1).startOfDay().toMSecsSinceEpoch();
        // The label is the input as extracted, before trimming.
        range.label = *date;
        return range;
    }
    if (month && !month->isEmpty()) {
        // Only the first two parts are read, so 2026-07 and 2026-07-15 both mean July 2026. A
        // single part, or a non-numeric part, throws.
        const QStringList parts = month->split(QLatin1Char('-'));
        bool yearOk = false;
        bool monthOk = false;
        const int year = parts.size() >= 2 ? parts.at(0).trimmed().toInt(&yearOk) : 0;
        const int monthNumber = parts.size() >= 2 ? parts.at(1).trimmed().toInt(&monthOk) : 0;
        if (!yearOk || !monthOk || monthNumber < 1 || monthNumber > 12 || year < 1)
            throw std::invalid_argument(QStringLiteral("无法识别的月份：%1").arg(*month).toStdString());
        const QDate first(year, monthNumber, 1);
        range.start = first.startOfDay().toMSecsSinceEpoch();
        // The range runs from the first of the month to the first of the next month; 2026-12 ends
        // at 1 January 2027, local time.
        range.end = first.addMonths(1).startOfDay().toMSecsSinceEpoch();
        range.label = *month;
        return range;
    }
    // The same day number a month earlier, carried into the next month when that
    // month is shorter (31 March gives 3 March); addMonths would clamp instead.
    const QDate today = now.date();
    const QDate firstOfPrevious = QDate(today.year(), today.month(), 1).addMonths(-1);
    // Example: 15 May gives 1 April plus 14 days, which is 15 April.
    const QDate startDay = firstOfPrevious.addDays(today.day() - 1);
    range.start = startDay.startOfDay().toMSecsSinceEpoch();
    // Unlike the date and month cases, the default range ends at now and not at a midnight.
    range.end = now.toMSecsSinceEpoch();
    range.label = startDay.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" ~ ") +
                  today.toString(QStringLiteral("yyyy-MM-dd"));
    return range;
}

QString accountingStatsAnswer(const OrderedJsonObject &extracted)
{
    const auto month = FlowJson::text(extracted, QStringLiteral("month"));
    const auto date = FlowJson::text(extracted, QStringLiteral("date"));
    // When accountBookId is present, all three queries below are narrowed to that one book;
    // otherwise nullopt is passed.
    const auto bookId = FlowJson::count(extracted, QStringLiteral("accountBookId"));
    // statsRange runs before the try, so an unrecognised date or month leaves this function as
    // std::invalid_argument rather than as a failure reply.
    const StatsRange range = statsRange(month, date, QDateTime::fromMSecsSinceEpoch(Clock::nowMs()));
    try {
        AccountingService service;
        const std::optional<QList<qint64>> books =
            bookId ? std::optional<QList<qint64>>(QList<qint64>{*bookId}) : std::nullopt;
        // The totals come from the service's sums for each direction, while the category breakdown
        // below is rebuilt from the filtered records.
        const double expense = service.getTotalAmountByDateRange(books, range.start, range.end, true);
        const double income = service.getTotalAmountByDateRange(books, range.start, range.end, false);
        const QList<BillRecord> bills = service.getBillRecordsFiltered(books, range.start, range.end);
        // With no records, the answer is only the label and a no-records note, even though both
        // totals were already fetched.
        if (bills.isEmpty())
            return range.label + QStringLiteral(" 暂无账单记录。");
        // Sums per category; equal sums keep the order of first appearance.
        QStringList names;
        QHash<QString, double> sums;
        // Income bills are skipped here, so only expense categories are broken down.
        for (const auto &bill : bills) {
            if (!bill.isExpense)
                continue;
            // A name is appended only the first time it is seen, which fixes the order of ties
            // before the sort.
            if (!sums.contains(bill.categoryName))
                names.append(bill.categoryName);
            sums[bill.categoryName] += bill.amount;
        }
        // Sorts by sum, largest first. With sums A 30, B 50 and C 30, seen in that order, the
        // result is B, A, C.
        std::stable_sort(names.begin(), names.end(),
                         [&](const QString &a, const QString &b) { return sums.value(a) > sums.value(b); });
        QString answer = range.label + QStringLiteral(" 账单统计：\n");
        answer += QStringLiteral("总支出：%1 元\n").arg(formatFlowAmount(expense));
        answer += QStringLiteral("总收入：%1 元\n").arg(formatFlowAmount(income));
        // The balance is income minus expense, so 100 in and 250 out shows -150.00.
        answer += QStringLiteral("结余：%1 元\n").arg(formatFlowAmount(income - expense));
        answer += QStringLiteral("共 %1 笔记录\n").arg(bills.size());
        // names is empty when the range holds only income bills, and then this section is left
        // out.
        if (!names.isEmpty()) {
            answer += QStringLiteral("\n支出分类：\n");
            for (const auto &name : std::as_const(names))
                answer += QStringLiteral("- %1：%2 元\n").arg(name, formatFlowAmount(sums.value(name)));
        }
        return answer;
    } catch (const std::exception &error) {
        return QStringLiteral("查询账单统计失败：") + errorText(error);
    }
}

QCoro::Task<QString> runAccountingStats(QList<LlmMessage> messages)
{
    QString prompt = statsPrompt();
    std::optional<OrderedJsonObject> fallback = OrderedJsonObject();
    auto extraction =
        FlowManager::callLLM<OrderedJsonObject>(std::move(messages), identity, std::move(prompt), std::move(fallback));
    const OrderedJsonObject extracted = co_await std::move(extraction);
    co_return accountingStatsAnswer(extracted);
}

QCoro::Task<QString> AccountingResumeStrategy::resume(QString userInput, OrderedJsonObject stateMap)
{
    // The booking is rebuilt entirely from the stored state. The stage alone decides how the reply
    // is read, and any other stage gets the text at the end.
    const FlowState state = FlowState::fromJson(stateMap);
    AccountingService service;
    if (state.stage == QLatin1String("choose_suggestion")) {
        // A reply of 1 to 3 picks a suggestion by position. Any other reply is used verbatim as
        // the new book's name, so a reply of 5 creates a book named 5.
        QString name = userInput;
        if (const auto number = parseNumberReply(userInput);
            number && *number >= 1 && *number <= kSuggestedBooks.size())
            name = kSuggestedBooks.at(*number - 1);
        const AccountBook book = createBook(service, name);
        doCreateBillRecord(service, book.id, state.categoryName, state.isExpense, state.amount);
        co_return createdAndBooked(book.name, state.amount);
    }
    if (state.stage == QLatin1String("choose_book")) {
        // Books are read again at resume time, so a number counts positions in the current list.
        const QList<AccountBook> books = service.getAccountBooks();
        std::optional<AccountBook> found;
        // A number in range picks by position; otherwise the reply must equal a book name exactly.
        if (const auto number = parseNumberReply(userInput); number && *number >= 1 && *number <= books.size()) {
            found = books.at(*number - 1);
        } else {
            for (const auto &book : books) {
                if (book.name == userInput) {
                    found = book;
                    break;
                }
            }
        }
        if (!found) {
            // If no book is left, askForBook switches the stage to the suggestions and throws.
            if (books.isEmpty())
                askForBook(books, state, QString());
            // The original stateMap goes back unchanged, so the flow stays at choose_book and the
            // next reply is handled the same way.
            throw FlowInterruptedException(QStringLiteral("未找到该账本，请重新选择"), bookNames(books),
                                           QStringLiteral("accounting"), stateMap);
        }
        doCreateBillRecord(service, found->id, state.categoryName, state.isExpense, state.amount);
        co_return booked(found->name, state.amount);
    }
    if (state.stage == QLatin1String("create_or_choose")) {
        // Without a pending name there is nothing to create, so the flow ends with an error reply
        // instead of asking again.
        if (!state.pendingBookName)
            co_return QStringLiteral("账本名称数据异常，请重试");
        // Exactly 1, or any reply containing 创建, means create. A reply of 2, or any other text,
        // falls through to choosing a book.
        if (userInput == QLatin1String("1") || userInput.contains(QStringLiteral("创建"))) {
            const AccountBook book = createBook(service, *state.pendingBookName);
            doCreateBillRecord(service, book.id, state.categoryName, state.isExpense, state.amount);
            co_return createdAndBooked(book.name, state.amount);
        }
        // Re-enters choose_book with the current books, or the suggestions if none remain.
        // askForBook throws, so this path never reaches the line below.
        askForBook(service.getAccountBooks(), state, QStringLiteral("请选择账本：\n"));
    }
    // Reached only for a stage that none of the branches above handles.
    co_return QStringLiteral("未知的流程状态");
}

} // namespace tarnu
