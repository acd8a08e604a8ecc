#pragma once

#include "ai/model/llm_message.h"
#include "ai/registry/flow_registry.h"
#include "core/utils/ordered_json.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace tarnu {

class AccountingService;

// The flow of the intent "accounting".
QCoro::Task<QString> dispatchAccounting(QList<LlmMessage> messages, OrderedJsonObject params);
QCoro::Task<QString> runAccountingCreate(QList<LlmMessage> messages);
QCoro::Task<QString> runCreateAccountBook(QList<LlmMessage> messages);
QString runAccountBooks();
QString runBillCategories();
QCoro::Task<QString> runAccountingStats(QList<LlmMessage> messages);
// The statistics answer for an extracted query.
QString accountingStatsAnswer(const OrderedJsonObject &extracted);
// Books one bill into the book, in the category that matches the name best.
void doCreateBillRecord(AccountingService &service, qint64 accountBookId, const std::optional<QString> &categoryName,
                        bool isExpense, double amount);

// An amount with two decimals; never "-0.00".
QString formatFlowAmount(double amount);
// The statistics range: [start, end) in ms and its label. `now` is local.
struct StatsRange
{
    qint64 start = 0;
    qint64 end = 0;
    QString label;
};
StatsRange statsRange(const std::optional<QString> &month, const std::optional<QString> &date, const QDateTime &now);

// Finishes a booking that waited for its account book.
class AccountingResumeStrategy : public ResumeStrategy
{
public:
    QCoro::Task<QString> resume(QString userInput, OrderedJsonObject state) override;
};

} // namespace tarnu
