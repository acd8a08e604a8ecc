#pragma once

#include "domain/accounting/accounting_service.h"
#include "domain/note/note_service.h"
#include "domain/plan/plan_service.h"
#include "domain/savings/savings_plan_service.h"
#include "ui/l10n/app_localizations.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace tarnu {

// The recycle bin screen: deleted plans, notes and bookkeeping items in three tabs,
// with restore, delete for good, clearing a tab and emptying everything. Each load
// purges what is past its 30 days first. Items are maps for QML: kind, id, title,
// badge, detail, icon, tint ("primary", "accent" or a colour), deletedAt (ms or null)
// and name (what the delete dialog names).
class RecycleBinPageModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    // The first load failed: the screen shows the error state with its retry.
    Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY loadingChanged)
    Q_PROPERTY(bool allEmpty READ allEmpty NOTIFY listsChanged)
    Q_PROPERTY(QVariantList planItems READ planItems NOTIFY listsChanged)
    Q_PROPERTY(QVariantList noteItems READ noteItems NOTIFY listsChanged)
    Q_PROPERTY(QVariantList accountingItems READ accountingItems NOTIFY listsChanged)

public:
    enum Tab { PlansTab, NotesTab, AccountingTab };
    Q_ENUM(Tab)

    static constexpr qint64 retentionMs = 2592000000LL;

    explicit RecycleBinPageModel(QObject *parent = nullptr);

    bool loading() const { return m_loading; }
    bool busy() const { return m_busy; }
    bool loadFailed() const { return m_loadFailed; }
    bool allEmpty() const;
    QVariantList planItems() const;
    QVariantList noteItems() const;
    QVariantList accountingItems() const;
    // The items of a tab (Tab).
    Q_INVOKABLE QVariantList itemsOf(int tab) const;

    // "删除于 <time> · <retention>", at the current time.
    Q_INVOKABLE QString deletionLine(const QVariant &deletedAt) const;
    // yyyy-MM-dd HH:mm in local time, "--" without a time.
    static QString formatDateTime(std::optional<qint64> deletedAt);
    // Whole days left before the purge, between 0 and 30.
    static qint64 retentionDays(qint64 deletedAt, qint64 now);
    static QString retentionText(std::optional<qint64> deletedAt, qint64 now, const AppLocalizations &texts);

    // Purges, then reads the four lists; with the indicator, `loading` is up meanwhile.
    // A failed first load ends in `loadFailed`; a failed reload keeps the lists shown.
    Q_INVOKABLE void load(bool showLoading = false);

    // The item's restore, with its message. The kind and id come from an item map.
    Q_INVOKABLE void restore(const QString &kind, qint64 id);
    // The item's delete for good (the screen has asked first).
    Q_INVOKABLE void deletePermanently(const QString &kind, qint64 id);
    Q_INVOKABLE void clearTab(int tab);
    Q_INVOKABLE void emptyAll();
    // The tab's title key: navPlan, navNotes or navAccounting.
    Q_INVOKABLE static QString tabTitleKey(int tab);

signals:
    void loadingChanged();
    void busyChanged();
    void listsChanged();
    // An action finished: the snack bar's text.
    void actionDone(const QString &message);

private:
    QString text(const char *key) const;
    // True when the operation ran and the lists were reloaded.
    bool runAction(const std::function<void()> &operation, const QString &message);
    void setBusy(bool busy);
    QVariantMap planItem(const PlanRecord &plan) const;
    QVariantMap savingsItem(const SavingsPlanSummary &summary) const;
    QVariantMap groupItem(const NoteGroup &group) const;
    QVariantMap noteItem(const NoteRecord &note) const;
    QVariantMap accountingItem(const DeletedAccountingItem &item) const;

    PlanService m_plans;
    SavingsPlanService m_savings;
    NoteService m_notes;
    AccountingService m_accounting;

    QList<PlanRecord> m_deletedPlans;
    QList<SavingsPlanSummary> m_deletedSavings;
    DeletedNotesAndGroups m_deletedNotes;
    QList<DeletedAccountingItem> m_deletedAccounting;
    bool m_loading = true;
    bool m_loaded = false;
    bool m_loadFailed = false;
    bool m_busy = false;
    bool m_announcing = false;
};

} // namespace tarnu
