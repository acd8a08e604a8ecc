/*
 * Offers the categories a bill selection can move to, and runs the move. The source category and
 * bill ids are set as arguments before the event loop runs the deferred load. The load fills the
 * candidates with categories of the same kind, leaving out the source and the built-in settings
 * category. A move then takes two calls: beginMigration picks the target row and raises migrating,
 * and runMigration moves the bills, deletes the source and reports the outcome through signals.
 */
#include "app/pages/category_settings/accounting_category_select_target_model.h"

#include "core/error_reporting.h"
#include "core/logging.h"
#include "domain/accounting/built_in_categories.h"
#include "ui/l10n/text_catalogue.h"

#include <QDebug>
#include <QTimer>

#include <exception>

namespace tarnu {

namespace {

const AppLocalizations &texts()
{
    return TextCatalogue::currentOrNone();
}

} // namespace

AccountingCategorySelectTargetModel::AccountingCategorySelectTargetModel(QObject *parent)
    : QObject(parent)
    , m_candidates(new CategoryListModel(this))
{
    // From the event loop: the arguments are set by then. A failed read keeps the
    // spinner and goes to the error hook.
    QTimer::singleShot(0, this, [this] {
        try {
            load();
        } catch (const std::exception &error) {
            reportUnhandledError(QStringLiteral("[AccountingCategorySelectTarget] load: ") +
                                 QString::fromUtf8(error.what()));
        }
    });
}

QVariant AccountingCategorySelectTargetModel::fromCategory() const
{
    return m_hasFrom ? QVariant::fromValue(m_from) : QVariant();
}

void AccountingCategorySelectTargetModel::setFromCategory(const QVariant &category)
{
    // Values of another type are ignored and the previous source stays.
    if (category.metaType() != QMetaType::fromType<BillCategory>())
        return;
    m_from = category.value<BillCategory>();
    m_hasFrom = true;
    emit argumentsChanged();
}

QVariantList AccountingCategorySelectTargetModel::selectedBillIds() const
{
    QVariantList ids;
    for (const qint64 id : m_selected)
        ids.append(id);
    return ids;
}

void AccountingCategorySelectTargetModel::setSelectedBillIds(const QVariantList &ids)
{
    m_selected.clear();
    for (const QVariant &id : ids) {
        bool ok = false;
        // Entries that do not convert to a number are dropped.
        const qint64 value = id.toLongLong(&ok);
        if (ok)
            m_selected.append(value);
    }
    emit argumentsChanged();
}

void AccountingCategorySelectTargetModel::setArguments(const BillCategory &from, const QList<qint64> &selected)
{
    m_from = from;
    m_hasFrom = true;
    m_selected = selected;
    emit argumentsChanged();
}

void AccountingCategorySelectTargetModel::load()
{
    // Without a source nothing is read, and loading stays true.
    if (!m_hasFrom)
        return;
    QList<BillCategory> candidates;
    for (const BillCategory &category : m_accounting.getAllCategories(m_from.isExpense)) {
        if (category.id != m_from.id && category.name != BuiltInCategories::settingsName)
            candidates.append(category);
    }
    m_candidates->setCategories(candidates);
    // loadingChanged fires only on the first completed load.
    if (m_loading) {
        m_loading = false;
        emit loadingChanged();
    }
}

void AccountingCategorySelectTargetModel::setMigrating(bool migrating)
{
    if (m_migrating == migrating)
        return;
    m_migrating = migrating;
    emit migratingChanged();
}

bool AccountingCategorySelectTargetModel::beginMigration(int row)
{
    // Refused while a move is running or when the row is out of range; false tells the caller not
    // to go on to runMigration.
    if (m_migrating || row < 0 || row >= m_candidates->rowCount())
        return false;
    m_target = m_candidates->categories().at(row);
    setMigrating(true);
    return true;
}

void AccountingCategorySelectTargetModel::runMigration()
{
    // Runs only after a successful beginMigration.
    if (!m_migrating || !m_target)
        return;
    // The target is copied so its name is still at hand after m_target is reset.
    const BillCategory target = *m_target;
    try {
        m_accounting.moveBillsAndDeleteCategory(m_from.id, m_selected, target);
    } catch (const std::exception &error) {
        qCWarning(lcApp).noquote() << "[AccountingCategorySelectTarget] Migration failed:" << error.what();
        // On failure the target is cleared and migrating lowered before the signal, so a new
        // beginMigration can be made.
        m_target.reset();
        setMigrating(false);
        emit migrationFailed(texts().accountingMigrateFailed(QString::fromUtf8(error.what())));
        return;
    }
    m_target.reset();
    setMigrating(false);
    // The target by its stored name, as the bills now carry it.
    emit migrated(texts().accountingMigrateSuccess(m_selected.size(), target.name));
}

} // namespace tarnu
