#pragma once

#include "app/pages/category_settings/category_list_model.h"
#include "domain/accounting/accounting_service.h"

#include <QCoroTask>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace tarnu {

class ScreenQuestion;

// The category settings screen: the categories of one kind in their saved order, to
// reorder, add to and delete from. Deleting a user category without bills asks once;
// with bills it offers (`warningRequested`) to move chosen bills elsewhere first or to
// delete them with it. `changed` is set by every add, delete, reorder and completed
// migration of the visit and never cleared: the screen closes with it.
class AccountingCategorySettingsModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isExpense READ isExpense NOTIFY kindChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool changed READ changed NOTIFY changedChanged)
    Q_PROPERTY(tarnu::CategoryListModel *categories READ categories CONSTANT)
    // The confirmation asked last: its title and message.
    Q_PROPERTY(QString questionTitle READ questionTitle NOTIFY confirmationRequested)
    Q_PROPERTY(QString questionMessage READ questionMessage NOTIFY confirmationRequested)
    // The warning sheet's category name (as stored) and number of bills.
    Q_PROPERTY(QString warningName READ warningName NOTIFY warningRequested)
    Q_PROPERTY(int warningCount READ warningCount NOTIFY warningRequested)

public:
    explicit AccountingCategorySettingsModel(QObject *parent = nullptr);
    ~AccountingCategorySettingsModel() override;

    bool isExpense() const { return m_isExpense; }
    bool loading() const { return m_loading; }
    bool changed() const { return m_changed; }
    CategoryListModel *categories() const { return m_categories; }
    QString questionTitle() const { return m_questionTitle; }
    QString questionMessage() const { return m_questionMessage; }
    QString warningName() const { return m_warningName; }
    int warningCount() const { return m_warningCount; }

    // A tab: shows the kind and reloads, also when it is shown already.
    Q_INVOKABLE void showKind(bool isExpense);
    Q_INVOKABLE void load();
    // The name from the input dialog (trimmed there); an empty one adds nothing.
    Q_INVOKABLE void addCategory(const QString &name);
    // The list's drop: the dragged row and the gap it was dropped in, counted before
    // the row was taken out. The order is stored, the rows move in place.
    Q_INVOKABLE void moveCategory(int from, int gap);
    Q_INVOKABLE void deleteCategory(qint64 id);
    // The confirmation closed: true, false, or undefined when dismissed.
    Q_INVOKABLE void answerConfirmation(const QVariant &answer);
    // The warning sheet closed: "migrate", "delete", or anything else when cancelled.
    Q_INVOKABLE void answerWarning(const QVariant &choice);
    // The migration screens closed: true when the bills were moved and the category deleted.
    Q_INVOKABLE void migrationFinished(const QVariant &result);

    QCoro::Task<> runDelete(BillCategory category);

signals:
    void kindChanged();
    void loadingChanged();
    void changedChanged();
    void confirmationRequested();
    void warningRequested();
    // Open the migration screens for this category (a BillCategory).
    void migrateRequested(const QVariant &category);

private:
    void setChanged();
    QCoro::Task<std::optional<bool>> confirm(const QString &title, const QString &message);

    AccountingService m_accounting;
    CategoryListModel *m_categories;
    ScreenQuestion *m_confirmation;
    ScreenQuestion *m_warning;
    bool m_isExpense = true;
    bool m_loading = true;
    bool m_changed = false;
    QString m_questionTitle;
    QString m_questionMessage;
    QString m_warningName;
    int m_warningCount = 0;
};

} // namespace tarnu
