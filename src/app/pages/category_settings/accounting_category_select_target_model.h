#pragma once

#include "app/pages/category_settings/category_list_model.h"
#include "domain/accounting/accounting_service.h"

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace tarnu {

// Where the ticked bills of a category being deleted go: every other category of the
// same kind ("设置" left out). Migrating moves the ticked bills, deletes the rest of the
// category's bills and then the category, as four separate statements: a failure
// leaves what was done and says so; running it again completes it.
class AccountingCategorySelectTargetModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant fromCategory READ fromCategory WRITE setFromCategory NOTIFY argumentsChanged)
    Q_PROPERTY(QVariantList selectedBillIds READ selectedBillIds WRITE setSelectedBillIds NOTIFY argumentsChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool migrating READ migrating NOTIFY migratingChanged)
    Q_PROPERTY(tarnu::CategoryListModel *candidates READ candidates CONSTANT)

public:
    explicit AccountingCategorySelectTargetModel(QObject *parent = nullptr);

    QVariant fromCategory() const;
    void setFromCategory(const QVariant &category);
    QVariantList selectedBillIds() const;
    void setSelectedBillIds(const QVariantList &ids);
    bool loading() const { return m_loading; }
    bool migrating() const { return m_migrating; }
    CategoryListModel *candidates() const { return m_candidates; }

    void setArguments(const BillCategory &from, const QList<qint64> &selected);
    Q_INVOKABLE void load();
    // A cell's tap: sets the migrating flag (the barrier) and remembers the target;
    // false while a migration runs or for a row that is not there. The screen runs
    // runMigration() once the barrier has been drawn.
    Q_INVOKABLE bool beginMigration(int row);
    Q_INVOKABLE void runMigration();

signals:
    void argumentsChanged();
    void loadingChanged();
    void migratingChanged();
    // Done: the message, then the screen closes with true.
    void migrated(const QString &message);
    // A step failed: the message; the screen stays on the grid.
    void migrationFailed(const QString &message);

private:
    void setMigrating(bool migrating);

    AccountingService m_accounting;
    CategoryListModel *m_candidates;
    BillCategory m_from;
    bool m_hasFrom = false;
    QList<qint64> m_selected;
    std::optional<BillCategory> m_target;
    bool m_loading = true;
    bool m_migrating = false;
};

} // namespace tarnu
