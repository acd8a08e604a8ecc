#pragma once

#include "app/pages/scheduled_accounting/choice_list_model.h"
#include "core/models/accounting_record.h"
#include "core/models/scheduled_bill_rule.h"
#include "domain/accounting/accounting_service.h"
#include "infrastructure/scheduled/scheduled_accounting_service.h"

#include <QCoroTask>
#include <QDate>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace tarnu {

class ScreenQuestion;

// The recurring-bill rule editor: a new rule, or the rule given in `rule`. Loads the
// active books and the categories of the chosen kind ("设置" left out), checks the form
// in a fixed order (book, category, amount, limit, weekdays, a future one-off time),
// asks for the notification permission, stores the rule, runs one pass of the engine,
// cancels the older notifications of every rule and reports `saved`. A failed check
// reports `message` (or the limit error under the amount field); a refused permission
// stores nothing and says why. Where the desktop has no notification service nothing is
// asked: the rule is stored, with a message that no notices can show on this desktop. The
// books and categories follow bookkeeping changes made elsewhere while the editor is open.
class ScheduledAccountingEditModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant rule READ rule WRITE setRule NOTIFY ruleChanged)
    Q_PROPERTY(bool editing READ editing NOTIFY ruleChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
    Q_PROPERTY(bool hasBooks READ hasBooks NOTIFY choicesChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY canSaveChanged)
    Q_PROPERTY(tarnu::ChoiceListModel *books READ books CONSTANT)
    Q_PROPERTY(tarnu::ChoiceListModel *categories READ categories CONSTANT)
    Q_PROPERTY(int bookIndex READ bookIndex WRITE setBookIndex NOTIFY choicesChanged)
    Q_PROPERTY(int categoryIndex READ categoryIndex WRITE setCategoryIndex NOTIFY choicesChanged)
    Q_PROPERTY(bool isExpense READ isExpense NOTIFY isExpenseChanged)
    Q_PROPERTY(QString amountText READ amountText WRITE setAmountText NOTIFY amountTextChanged)
    Q_PROPERTY(bool amountOverLimit READ amountOverLimit NOTIFY amountOverLimitChanged)
    Q_PROPERTY(QString noteText READ noteText WRITE setNoteText NOTIFY noteTextChanged)
    Q_PROPERTY(int repeatModeIndex READ repeatModeIndex WRITE setRepeatModeIndex NOTIFY repeatModeChanged)
    Q_PROPERTY(bool customWeekly READ customWeekly NOTIFY repeatModeChanged)
    Q_PROPERTY(bool once READ once NOTIFY repeatModeChanged)
    Q_PROPERTY(int weekdaysMask READ weekdaysMask NOTIFY weekdaysMaskChanged)
    Q_PROPERTY(int hour READ hour NOTIFY timeChanged)
    Q_PROPERTY(int minute READ minute NOTIFY timeChanged)
    Q_PROPERTY(QString timeText READ timeText NOTIFY timeChanged)
    Q_PROPERTY(QString onceDateText READ onceDateText NOTIFY onceDateChanged)

public:
    explicit ScheduledAccountingEditModel(QObject *parent = nullptr);
    ~ScheduledAccountingEditModel() override;

    QVariant rule() const;
    // Takes the rule's values (before anything is loaded); anything but a rule is ignored.
    void setRule(const QVariant &rule);
    void setRule(const ScheduledBillRule &rule);
    bool editing() const { return m_rule.has_value(); }
    bool loading() const { return m_loading; }
    bool saving() const { return m_saving; }
    bool hasBooks() const { return m_books->rowCount() > 0; }
    bool canSave() const { return !m_saving && hasBooks(); }
    ChoiceListModel *books() const { return m_books; }
    ChoiceListModel *categories() const { return m_categories; }
    int bookIndex() const;
    void setBookIndex(int index);
    int categoryIndex() const;
    void setCategoryIndex(int index);
    bool isExpense() const { return m_isExpense; }
    QString amountText() const { return m_amountText; }
    void setAmountText(const QString &text);
    bool amountOverLimit() const { return m_amountOverLimit; }
    QString noteText() const { return m_noteText; }
    void setNoteText(const QString &text);
    int repeatModeIndex() const { return int(m_repeatMode); }
    void setRepeatModeIndex(int index);
    ScheduledBillRepeatMode repeatMode() const { return m_repeatMode; }
    bool customWeekly() const { return m_repeatMode == ScheduledBillRepeatMode::customWeekly; }
    bool once() const { return m_repeatMode == ScheduledBillRepeatMode::once; }
    int weekdaysMask() const { return m_weekdaysMask; }
    int hour() const { return m_hour; }
    int minute() const { return m_minute; }
    QString timeText() const;
    QDate onceDate() const { return m_onceDate; }
    QString onceDateText() const { return m_onceDate.toString(QStringLiteral("yyyy-MM-dd")); }
    std::optional<qint64> chosenBookId() const { return m_bookId; }
    std::optional<BillCategory> chosenCategory() const { return m_category; }

    Q_INVOKABLE bool weekdaySelected(int weekday) const;
    // Weekday 1 (Monday) to 7 (Sunday).
    Q_INVOKABLE void setWeekdaySelected(int weekday, bool selected);
    Q_INVOKABLE void switchType(bool isExpense);
    Q_INVOKABLE void setTime(int hour, int minute);
    // "yyyy-MM-dd"; anything else is ignored.
    Q_INVOKABLE void setOnceDate(const QString &iso);
    // The date picker's {initialDate, firstDate, lastDate} as "yyyy-MM-dd": yesterday to
    // 3,650 days from now.
    Q_INVOKABLE QVariantMap datePickerRange() const;
    Q_INVOKABLE void save();
    Q_INVOKABLE void answerNotificationExplanation(const QVariant &answer);

    // Reads the books and the categories of the kind and chooses from them.
    QCoro::Task<> loadData();
    // The local date-time of the date at hour:minute:00 (an hour past 23 runs into the next days).
    static qint64 onceAtMs(const QDate &date, int hour, int minute);

signals:
    void ruleChanged();
    void loadingChanged();
    void savingChanged();
    void canSaveChanged();
    void choicesChanged();
    void isExpenseChanged();
    void amountTextChanged();
    void amountOverLimitChanged();
    void noteTextChanged();
    void repeatModeChanged();
    void weekdaysMaskChanged();
    void timeChanged();
    void onceDateChanged();
    // A failed check's short message.
    void message(const QString &text);
    // The rule was stored: the screen closes with true, then shows the notice when there is
    // one (after closing: a message belongs to the screen in front).
    void saved(const QString &notice);
    void notificationExplanationRequested();

private:
    void setLoading(bool loading);
    void setSaving(bool saving);
    void syncAmountLimitError();
    QList<BillCategory> readCategories(bool isExpense);
    // Reads the books and the categories of the kind again, keeping the choices that remain.
    void refreshChoices();
    void handleAccountingChanged();
    QCoro::Task<> runSave(double amount, qint64 now, qint64 onceAt);

    std::shared_ptr<ScheduledAccountingService> m_engine;
    AccountingService m_accounting;
    ChoiceListModel *m_books;
    ChoiceListModel *m_categories;
    ScreenQuestion *m_explanation;

    std::optional<ScheduledBillRule> m_rule;
    QList<BillCategory> m_categoryList;
    std::optional<qint64> m_bookId;
    std::optional<BillCategory> m_category;
    bool m_isExpense = true;
    QString m_amountText;
    QString m_noteText;
    ScheduledBillRepeatMode m_repeatMode = ScheduledBillRepeatMode::daily;
    int m_hour = 8;
    int m_minute = 0;
    QDate m_onceDate;
    int m_weekdaysMask = 31;
    bool m_loading = true;
    bool m_saving = false;
    bool m_amountOverLimit = false;
};

} // namespace tarnu
