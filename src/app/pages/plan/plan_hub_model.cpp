/*
 * Counts the stored compound, savings and training plans for the hub's cards and sizes the card
 * grid. load() reads all three counts and runs once from the event loop after construction, then
 * again when the plans tab becomes active or a compound or savings plan change is reported. The
 * loading flag stays true until the first successful read, so countText gives "--" until then. A
 * catalogue change re-emits countsChanged so the count texts are rebuilt in the new language.
 */
#include "app/pages/plan/plan_hub_model.h"

#include "app/pages/plan/plan_texts.h"
#include "app/shell/active_tab_notifier.h"
#include "core/error_reporting.h"
#include "domain/plan/plan_service.h"
#include "domain/savings/savings_plan_service.h"
#include "domain/training/training_plan_service.h"
#include "infrastructure/scheduled/change_counters.h"
#include "ui/l10n/text_catalogue.h"

#include <QTimer>

#include <cmath>

namespace tarnu {

namespace {
// The ActiveTabNotifier value of the plans tab; switching to any other tab leaves the counts as
// they are.
constexpr int plansTab = 1;
}

PlanHubModel::PlanHubModel(QObject *parent)
    : QObject(parent)
{
    connect(&ActiveTabNotifier::instance(), &ActiveTabNotifier::valueChanged, this, [this](int tab) {
        if (tab == plansTab)
            load();
    });
    // Deleting a plan on a list screen above the hub shows here at once.
    PlanEvents::changes().addListener(this, [this] { load(); });
    // Only compound and savings plan changes are listened to; training counts refresh with the tab
    // or an explicit load.
    SavingsPlanEvents::changes().addListener(this, [this] { load(); });
    if (auto *texts = TextCatalogue::instance())
        connect(texts, &TextCatalogue::changed, this, &PlanHubModel::countsChanged);
    // The first load runs from the event loop, so the screen shows "--" first.
    QTimer::singleShot(0, this, &PlanHubModel::load);
}

QString PlanHubModel::countText(qint64 count) const
{
    if (m_loading)
        return QStringLiteral("--");
    return planTexts::catalogue().planCount(count);
}

void PlanHubModel::load()
{
    qint64 compound = 0;
    qint64 savings = 0;
    qint64 training = 0;
    // All three reads finish before any member changes, so a throw in the second or third read
    // leaves every shown count as it was instead of a mix.
    try {
        compound = PlanService().countPlans();
        savings = SavingsPlanService().countPlans();
        training = TrainingPlanService().countPlans();
    } catch (const std::exception &error) {
        reportUnhandledError(QStringLiteral("[PlanPage] load counts: %1").arg(QString::fromUtf8(error.what())));
        return;
    }
    m_compound = compound;
    m_savings = savings;
    m_training = training;
    // loadingChanged fires only on the first successful load; later loads emit countsChanged
    // alone.
    if (m_loading) {
        m_loading = false;
        emit loadingChanged();
    }
    emit countsChanged();
}

int PlanHubModel::columnsFor(double width)
{
    // Non-finite widths and widths up to one pitch give one column. Example: width 600 gives
    // ceil(600 / 298) = ceil(2.01) = 3 columns.
    if (!std::isfinite(width) || width <= cellPitch)
        return 1;
    // No screen is this wide; the bound keeps the cast defined.
    return std::max(1, int(std::ceil(std::min(width, 1e7) / cellPitch)));
}

double PlanHubModel::cellWidthFor(double width)
{
    // Example: width 600 gives 3 columns, so (600 - 18 * 2) / 3 = 188 per cell. A negative width
    // gives 0 instead of a negative cell.
    const int columns = columnsFor(width);
    return std::max(0.0, (width - gap * (columns - 1)) / columns);
}

} // namespace tarnu
