/*
 * Backs the editor for creating or updating a savings plan. start() chooses between the two modes,
 * and save() checks the name and target, writes through m_service and then emits `saved` with the
 * matching text. Input problems come back as a toast for the name and a field error for the
 * target. m_saving blocks repeated taps while a write is underway and stays set after a success.
 */
#include "savings_plan_edit_page_model.h"

#include "app/pages/common/page_support.h"
#include "app/pages/savings/savings_format.h"

namespace tarnu {

SavingsPlanEditPageModel::SavingsPlanEditPageModel(QObject *parent)
    : QObject(parent)
{}

void SavingsPlanEditPageModel::start(const QVariant &plan)
{
    // Any other variant, such as null, opens the editor for a new plan.
    if (plan.metaType() == QMetaType::fromType<SavingsPlanRecord>())
        m_plan = plan.value<SavingsPlanRecord>();
    else
        m_plan.reset();
    emit planChanged();
}

QString SavingsPlanEditPageModel::initialTarget() const
{
    // Two decimals for the field, e.g. 500 becomes "500.00".
    return m_plan ? QString::number(m_plan->targetAmount, 'f', 2) : QString();
}

void SavingsPlanEditPageModel::setTargetError(const QString &error)
{
    if (m_targetError == error)
        return;
    m_targetError = error;
    emit targetErrorChanged();
}

void SavingsPlanEditPageModel::setSaving(bool saving)
{
    if (m_saving == saving)
        return;
    m_saving = saving;
    emit savingChanged();
}

void SavingsPlanEditPageModel::clearTargetError()
{
    setTargetError(QString());
}

void SavingsPlanEditPageModel::save(const QString &name, const QString &target)
{
    // Ignores taps during a write, and also after a success, since saving stays true then.
    if (m_saving)
        return;
    const QString trimmedName = name.trimmed();
    // An empty or whitespace-only name gets a toast, not a field error.
    if (trimmedName.isEmpty()) {
        emit message(pageText("toastEnterPlanName"));
        return;
    }
    const auto amount = SavingsFormat::parsePositiveAmount(target);
    // "0", "-5" or "abc" mark the target field and write nothing.
    if (!amount) {
        setTargetError(pageText("savingsInvalidAmount"));
        return;
    }
    setSaving(true);
    // Clears an earlier target error once both inputs have passed.
    setTargetError(QString());
    try {
        // An existing plan is updated from a copy carrying the new name and target; otherwise a
        // new plan is created.
        if (m_plan)
            m_service.updatePlan(m_plan->copyWith({}, trimmedName, *amount));
        else
            m_service.createPlan(trimmedName, *amount);
    } catch (...) {
        // The inputs stay as typed and the button comes back, so the user can retry.
        setSaving(false);
        reportPageFailure("SavingsPlanEdit.save");
        emit message(pageText("actionFailed"));
        return;
    }
    // Saving stays true after success; the text depends on whether an existing plan was edited.
    emit saved(pageText(m_plan ? "savingsPlanUpdated" : "savingsPlanCreated"));
}

} // namespace tarnu
