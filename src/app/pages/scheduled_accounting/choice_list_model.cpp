/*
 * Holds one drop-down's choices for the rule editor and hands them to QML by id and label. Each
 * label is either the stored name or, for a model built to translate, that name's category display
 * name from the text catalogue. When the catalogue changes language, a translating model tells its
 * views that every label changed, without touching the rows. setChoices always resets the model
 * and signals the count only when it differs.
 */
#include "app/pages/scheduled_accounting/choice_list_model.h"

#include "ui/l10n/text_catalogue.h"

namespace tarnu {

ChoiceListModel::ChoiceListModel(bool translateNames, QObject *parent)
    : QAbstractListModel(parent)
    , m_translateNames(translateNames)
{
    // Only a translating model listens, and only when a catalogue exists at construction; a model
    // made without a catalogue never refreshes its labels.
    if (auto *catalogue = TextCatalogue::instance(); catalogue && translateNames) {
        connect(catalogue, &TextCatalogue::changed, this, [this] {
            // An empty list is skipped, because index(0) to index(-1) is not a valid range.
            if (!m_choices.isEmpty())
                emit dataChanged(index(0), index(int(m_choices.size()) - 1), {Qt::DisplayRole, LabelRole});
        });
    }
}

int ChoiceListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: any valid parent has no children.
    return parent.isValid() ? 0 : int(m_choices.size());
}

QHash<int, QByteArray> ChoiceListModel::roleNames() const
{
    return {{IdRole, "choiceId"}, {LabelRole, "label"}};
}

QVariant ChoiceListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Choice &choice = m_choices.at(index.row());
    switch (role) {
    case IdRole:
        return choice.id;
    case Qt::DisplayRole:
    case LabelRole:
        return labelOf(choice);
    default:
        return {};
    }
}

void ChoiceListModel::setChoices(const QList<Choice> &choices)
{
    // Worked out before the swap, so countChanged comes only when the size differs; the reset
    // alone tells views about new contents.
    const bool countChanges = choices.size() != m_choices.size();
    beginResetModel();
    m_choices = choices;
    endResetModel();
    if (countChanges)
        emit countChanged();
}

int ChoiceListModel::indexOfId(qint64 id) const
{
    // A linear scan that returns the first match, so with duplicate ids the earlier row wins.
    for (int row = 0; row < m_choices.size(); ++row) {
        if (m_choices.at(row).id == id)
            return row;
    }
    return -1;
}

QString ChoiceListModel::labelAt(int row) const
{
    // Out-of-range rows give an empty label instead of failing, so QML can ask while the list is
    // still loading.
    if (row < 0 || row >= m_choices.size())
        return {};
    return labelOf(m_choices.at(row));
}

QString ChoiceListModel::labelOf(const Choice &choice) const
{
    if (!m_translateNames)
        return choice.name;
    auto *catalogue = TextCatalogue::instance();
    // Without a catalogue the stored name is shown unchanged.
    return catalogue ? catalogue->catalogue().categoryName(choice.name) : choice.name;
}

} // namespace tarnu
