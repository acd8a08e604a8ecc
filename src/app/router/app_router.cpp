/*
 * Holds the app's static route table and remembers one location per tab branch. There are six
 * branch roots, whose list index is the branch number in the table's last column. The router
 * stores a remembered location and a built flag per branch. goBranch() switches to a branch,
 * restoring its remembered location or resetting it to the root. setBranchLocation() records
 * navigation inside a branch, and lookups by name or full path scan the table in order and return
 * the first match.
 */
#include "app/router/app_router.h"

#include <QUrl>

namespace tarnu {

namespace {

// Roots carry their absolute path in the second field and children only their last segment.
// routeByPath() matches the first field and routeByName() the third, and the last number must
// equal the root's index in branchRoots.
QList<RouteDefinition> buildRoutes()
{
    using E = RouteExtra;
    // Declaration order: each branch root, then its children directly under their parent.
    const QList<RouteDefinition> table{
        {"/decision", "/decision", "decision", "DecisionPage", E::none, 0},
        {"/decision/calculator", "calculator", "calculator", "CalculatorPage", E::none, 0},
        {"/decision/history", "history", "history", "HistoryPage", E::none, 0},
        {"/decision/history/detail", "detail", "historyDetail", "", E::record, 0},
        {"/decision/kelly", "kelly", "kellyCalculator", "KellyCalculatorPage", E::none, 0},
        {"/decision/fixed-risk", "fixed-risk", "fixedRisk", "FixedRiskPage", E::none, 0},
        {"/decision/sharpe-ratio", "sharpe-ratio", "sharpeRatio", "SharpeRatioPage", E::none, 0},
        {"/decision/calmar-ratio", "calmar-ratio", "calmarRatio", "CalmarRatioPage", E::none, 0},
        {"/decision/mean-variance", "mean-variance", "meanVariance", "MeanVariancePage", E::none, 0},
        {"/decision/monte-carlo", "monte-carlo", "monteCarlo", "MonteCarloPage", E::none, 0},
        {"/decision/atr-stop", "atr-stop", "atrStop", "AtrStopPage", E::none, 0},
        {"/decision/risk-parity", "risk-parity", "riskParity", "RiskParityPage", E::none, 0},
        {"/decision/sharpe-calmar", "sharpe-calmar", "sharpeCalmar", "SharpeCalmarPage", E::none, 0},
        {"/plan", "/plan", "plan", "PlanPage", E::none, 1},
        {"/plan/savings", "savings", "savingsPlanList", "SavingsPlanListPage", E::none, 1},
        {"/plan/savings/edit", "edit", "savingsPlanEdit", "SavingsPlanEditPage", E::recordOrNothing, 1},
        {"/plan/savings/detail", "detail", "savingsPlanDetail", "SavingsPlanDetailPage", E::planId, 1},
        {"/plan/compound", "compound", "compoundPlanList", "CompoundPlanListPage", E::none, 1},
        {"/plan/add", "add", "addPlan", "AddPlanPage", E::optionalMap, 1},
        {"/plan/detail", "detail", "planDetail", "", E::record, 1},
        {"/ai-chat", "/ai-chat", "aiChat", "AIChatPage", E::none, 2},
        {"/notes", "/notes", "notes", "NotesPage", E::none, 3},
        {"/notes/edit", "edit", "noteEdit", "", E::record, 3},
        {"/accounting", "/accounting", "accounting", "AccountingPage", E::none, 4},
        {"/accounting/book", "book", "accountBookDetail", "", E::record, 4},
        {"/accounting/stats", "stats", "accountingStats", "AccountingStatsPage", E::optionalMap, 4},
        {"/settings", "/settings", "settings", "SettingsPage", E::none, 5},
        {"/settings/display", "display", "displaySettings", "DisplaySettingsPage", E::none, 5},
        {"/settings/display/font-size", "font-size", "fontSize", "FontSizePage", E::none, 5},
        {"/settings/display/theme", "theme", "themePicker", "ThemePickerPage", E::none, 5},
        {"/settings/display/language", "language", "language", "LanguagePage", E::none, 5},
        {"/settings/recycle-bin", "recycle-bin", "recycleBin", "RecycleBinPage", E::none, 5},
        {"/settings/category-settings", "category-settings", "accountingCategorySettings",
         "AccountingCategorySettingsPage", E::none, 5},
        {"/settings/category-migrate", "category-migrate", "accountingCategoryMigrate", "", E::record, 5},
        {"/settings/category-select-target", "category-select-target", "accountingCategorySelectTarget",
         "AccountingCategorySelectTargetPage", E::requiredMap, 5},
        {"/settings/notification", "notification", "notification", "NotificationPage", E::none, 5},
        {"/settings/notification/plan-reminder-edit", "plan-reminder-edit", "planReminderEdit", "PlanReminderEditPage",
         E::recordOrNothing, 5},
        {"/settings/scheduled-accounting", "scheduled-accounting", "scheduledAccounting", "ScheduledAccountingPage",
         E::none, 5},
        {"/settings/scheduled-accounting/edit", "edit", "scheduledAccountingEdit", "ScheduledAccountingEditPage",
         E::recordOrNothing, 5},
        {"/settings/permissions", "permissions", "systemPermissions", "SystemPermissionsPage", E::none, 5},
        {"/settings/data-migration", "data-migration", "dataMigration", "DataMigrationPage", E::none, 5},
        {"/settings/data-migration/role", "role", "deviceMigrationRole", "DeviceMigrationRolePage", E::none, 5},
        {"/settings/data-migration/host", "host", "migrationQrHost", "MigrationQrHostPage", E::requiredMap, 5},
        {"/settings/data-migration/scan", "scan", "migrationQrScan", "MigrationQrScanPage", E::mode, 5},
        {"/settings/user-agreement", "user-agreement", "userAgreement", "UserAgreementPage", E::none, 5},
        {"/settings/privacy-policy", "privacy-policy", "privacyPolicy", "PrivacyPolicyPage", E::none, 5},
        {"/settings/help-feedback", "help-feedback", "helpFeedback", "HelpFeedbackPage", E::none, 5},
        {"/settings/placeholder", "placeholder", "placeholder", "PlaceholderPage", E::title, 5},
    };
    // Called only once, from routes(), whose static holds the result.
    return table;
}

// Order here fixes the branch numbers: 0 decision, 1 plan, 2 ai-chat, 3 notes, 4 accounting, 5
// settings.
const QStringList branchRoots{QStringLiteral("/decision"), QStringLiteral("/plan"),       QStringLiteral("/ai-chat"),
                              QStringLiteral("/notes"),    QStringLiteral("/accounting"), QStringLiteral("/settings")};

} // namespace

AppRouter::AppRouter(const QString &platformDefaultRoute, QObject *parent)
    : QObject(parent)
    , m_branchLocations(branchCount)
    , m_built(branchCount, false)
{
    // An empty path counts as "/" (a query is kept); "/" opens the tools tab.
    QUrl url(platformDefaultRoute);
    // For example "" and "/" both become "/decision", while "/notes/edit?id=3" is kept whole
    // through toString().
    if (url.path().isEmpty())
        url.setPath(QStringLiteral("/"));
    m_initialLocation = url.path() == QStringLiteral("/") ? QStringLiteral("/decision") : url.toString();
    m_location = m_initialLocation;
    // Only the path is matched, so a query never changes the branch; "/settings/theme?x=1" gives
    // branch 5.
    const int branch = branchOfLocation(QUrl(m_initialLocation).path());
    // An unknown path such as "/foo" gives -1, so branch 0 is shown, yet "/foo" is still stored as
    // its location.
    m_currentBranch = branch < 0 ? 0 : branch;
    m_branchLocations[m_currentBranch] = m_initialLocation;
    // The starting branch counts as built, so a later goBranch() resetting it emits
    // branchResetToRoot().
    m_built[m_currentBranch] = true;
}

const QList<RouteDefinition> &AppRouter::routes()
{
    // Function-local static: built on first use and shared by every lookup afterwards.
    static const QList<RouteDefinition> table = buildRoutes();
    return table;
}

std::optional<RouteDefinition> AppRouter::routeByName(const QString &name)
{
    for (const auto &route : routes()) {
        if (route.name == name)
            return route;
    }
    return std::nullopt;
}

std::optional<RouteDefinition> AppRouter::routeByPath(const QString &fullPath)
{
    for (const auto &route : routes()) {
        if (route.fullPath == fullPath)
            return route;
    }
    return std::nullopt;
}

QString AppRouter::branchRootPath(int branch)
{
    // QStringList::value() returns an empty string for an index outside 0..5.
    return branchRoots.value(branch);
}

int AppRouter::branchOfLocation(const QString &location)
{
    for (int i = 0; i < branchRoots.size(); ++i) {
        const QString &root = branchRoots.at(i);
        // The trailing slash stops "/notesX" from matching "/notes", while "/notes" and
        // "/notes/edit" both give 3.
        if (location == root || location.startsWith(root + QLatin1Char('/')))
            return i;
    }
    return -1;
}

bool AppRouter::branchBuilt(int branch) const
{
    // The default argument makes an out-of-range branch read as not built.
    return m_built.value(branch, false);
}

void AppRouter::goBranch(int branch, bool fromInitialLocation)
{
    if (branch < 0 || branch >= branchCount)
        return;
    // Copied before the branch's slot may be overwritten below.
    const QString remembered = m_branchLocations.at(branch);
    // A branch never visited has an empty location and always starts at its root. The reset signal
    // fires only for a built branch, whose existing view must go back to its root.
    if (fromInitialLocation || remembered.isEmpty()) {
        m_branchLocations[branch] = branchRootPath(branch);
        if (m_built.at(branch))
            emit branchResetToRoot(branch);
    }
    m_location = m_branchLocations.at(branch);
    // Marked built only after the reset check, so the first visit to a branch never emits
    // branchResetToRoot().
    m_built[branch] = true;
    // currentBranchChanged fires only on a real switch; m_location is updated either way without a
    // signal here.
    if (m_currentBranch != branch) {
        m_currentBranch = branch;
        emit currentBranchChanged();
    }
}

void AppRouter::setBranchLocation(int branch, const QString &location)
{
    if (branch < 0 || branch >= branchCount)
        return;
    // For a branch that is not current, the location is only remembered and takes effect on its
    // next goBranch() without fromInitialLocation.
    m_branchLocations[branch] = location;
    if (branch == m_currentBranch)
        m_location = location;
}

} // namespace tarnu
