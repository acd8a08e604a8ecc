/*
 * Backs the plan editor. start() either copies a given TrainingPlan's pickable fields into the
 * model or drops the plan. The setters and stepper methods change those fields and emit
 * stateChanged. Name, target and note stay in the screen's text fields until save(); that method
 * trims them and either updates a copy of the plan or creates a new one through the owned
 * TrainingPlanService. The saving flag is raised for the service call and lowered on every exit
 * after it.
 */
#include "training_plan_edit_page_model.h"

#include "app/pages/common/page_support.h"
#include "app/pages/training/training_look.h"

#include <exception>

namespace tarnu {

TrainingPlanEditPageModel::TrainingPlanEditPageModel(QObject *parent)
    : QObject(parent)
{}

void TrainingPlanEditPageModel::start(const QVariant &plan)
{
    if (plan.metaType() == QMetaType::fromType<TrainingPlan>()) {
        m_plan = plan.value<TrainingPlan>();
        m_icon = m_plan->icon;
        m_color = m_plan->color;
        m_trainingType = m_plan->trainingType;
        m_frequency = m_plan->frequencyType;
        m_count = m_plan->frequencyCount;
    } else {
        m_plan.reset();
    }
    // planChanged refreshes `editing` and the initial* texts; stateChanged refreshes the pickers.
    emit planChanged();
    emit stateChanged();
}

QString TrainingPlanEditPageModel::initialTarget() const
{
    // Blank when there is no plan or no stored target, so the field starts empty.
    return m_plan && m_plan->targetDuration ? QString::number(*m_plan->targetDuration) : QString();
}

void TrainingPlanEditPageModel::setIconName(const QString &name)
{
    // The equality checks here and in setColorText avoid emitting stateChanged again, which would
    // re-read every state property.
    if (m_icon == name)
        return;
    m_icon = name;
    emit stateChanged();
}

void TrainingPlanEditPageModel::setColorText(const QString &color)
{
    if (m_color == color)
        return;
    m_color = color;
    emit stateChanged();
}

QColor TrainingPlanEditPageModel::color() const
{
    // Worked out on each read from the text. An unparsable text shows the fallback colour but is
    // saved unchanged.
    return TrainingLook::colorOf(m_color);
}

void TrainingPlanEditPageModel::selectFrequency(int frequency)
{
    // Values outside 0..2 are ignored. The cast relies on the order the property comment gives: 0
    // daily, 1 weekly, 2 monthly.
    if (frequency < 0 || frequency > 2)
        return;
    m_frequency = TrainingFrequencyType(frequency);
    m_count = 1;
    emit stateChanged();
}

void TrainingPlanEditPageModel::decrement()
{
    // The guards keep the count within 1..maximumCount (30).
    if (!canDecrement())
        return;
    --m_count;
    emit stateChanged();
}

void TrainingPlanEditPageModel::increment()
{
    if (!canIncrement())
        return;
    ++m_count;
    emit stateChanged();
}

void TrainingPlanEditPageModel::setSaving(bool saving)
{
    if (m_saving == saving)
        return;
    m_saving = saving;
    emit savingChanged();
}

void TrainingPlanEditPageModel::save(const QString &name, const QString &target, const QString &note)
{
    // A second save while one is running returns silently.
    if (m_saving)
        return;
    const QString trimmedName = name.trimmed();
    // A blank name is rejected before saving is raised, so no flag needs undoing.
    if (trimmedName.isEmpty()) {
        emit message(QStringLiteral("请输入计划名称"));
        return;
    }
    setSaving(true);
    // An empty or invalid target gives none. When editing, that sets clearTargetDuration, so "4.5"
    // removes the stored target instead of being reported.
    const std::optional<qint64> minutes = TrainingLook::parseTargetMinutes(target);
    const QString trimmedNote = note.trimmed();
    // A blank note is stored as none, and for an edit this clears the old note.
    const std::optional<QString> storedNote =
        trimmedNote.isEmpty() ? std::nullopt : std::optional<QString>(trimmedNote);
    try {
        if (m_plan) {
            // Each clear flag is set exactly when its value is absent, so copyWith removes the
            // field instead of keeping the old one.
            m_service.updatePlan(m_plan->copyWith({.name = trimmedName,
                                                   .icon = m_icon,
                                                   .color = m_color,
                                                   .trainingType = m_trainingType,
                                                   .frequencyType = m_frequency,
                                                   .frequencyCount = m_count,
                                                   .targetDuration = minutes,
                                                   .note = storedNote,
                                                   .clearTargetDuration = !minutes,
                                                   .clearNote = !storedNote}));
        } else {
            NewTrainingPlan plan;
            plan.name = trimmedName;
            plan.trainingType = m_trainingType;
            plan.frequencyType = m_frequency;
            plan.frequencyCount = m_count;
            plan.targetDuration = minutes;
            plan.note = storedNote;
            plan.icon = m_icon;
            plan.color = m_color;
            m_service.createPlan(plan);
        }
    } catch (const std::exception &error) {
        // Saving is lowered before the message so that the user can try again. The exception text
        // is read as UTF-8.
        setSaving(false);
        reportPageFailure("TrainingPlanEdit.save");
        emit message(QStringLiteral("保存失败: ") + QString::fromUtf8(error.what()));
        return;
    } catch (...) {
        // Exceptions not derived from std::exception leave the message with only its prefix.
        setSaving(false);
        reportPageFailure("TrainingPlanEdit.save");
        emit message(QStringLiteral("保存失败: "));
        return;
    }
    setSaving(false);
    // Emitted only after the service call returned without throwing.
    emit saved();
}

} // namespace tarnu
