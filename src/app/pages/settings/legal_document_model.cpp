/*
 * Turns the catalogue's section titles and bodies for the chosen legal document into list rows.
 * The rows are rebuilt wholesale on construction, on each document change and whenever the
 * catalogue signals a change, so a language switch refills the same model.
 */
#include "app/pages/settings/legal_document_model.h"

#include "ui/l10n/text_catalogue.h"

namespace tarnu {

LegalDocumentModel::LegalDocumentModel(QObject *parent)
    : LegalDocumentModel(TextCatalogue::instance(), parent)
{}

LegalDocumentModel::LegalDocumentModel(TextCatalogue *catalogue, QObject *parent)
    : QAbstractListModel(parent)
    , m_catalogue(catalogue)
{
    // With no catalogue nothing is connected and the model stays empty.
    if (m_catalogue)
        connect(m_catalogue, &TextCatalogue::changed, this, &LegalDocumentModel::reload);
    reload();
}

void LegalDocumentModel::setDocument(const QString &document)
{
    if (document == m_document)
        return;
    m_document = document;
    emit documentChanged();
    reload();
}

int LegalDocumentModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant LegalDocumentModel::data(const QModelIndex &index, int role) const
{
    // Rejects invalid indexes and any with a parent, since a flat list has only top-level rows.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int row = index.row();
    switch (role) {
    case NumberRole:
        // Rows are numbered from 1: row 0 shows 1.
        return row + 1;
    case TitleRole:
    case Qt::DisplayRole:
        return m_titles.value(row);
    case BodyRole:
        return m_bodies.value(row);
    default:
        return {};
    }
}

QHash<int, QByteArray> LegalDocumentModel::roleNames() const
{
    return {{NumberRole, "number"}, {TitleRole, "title"}, {BodyRole, "body"}};
}

void LegalDocumentModel::reload()
{
    QStringList titles;
    QStringList bodies;
    if (m_catalogue) {
        // Any document name other than privacyPolicy, an unknown one included, shows the user
        // agreement.
        const bool privacy = m_document == QLatin1String("privacyPolicy");
        titles = privacy ? m_catalogue->ppSectionTitles() : m_catalogue->uaSectionTitles();
        bodies = privacy ? m_catalogue->ppSectionBodies() : m_catalogue->uaSectionBodies();
    }
    // Both lists have one entry per section; keep them the same length regardless.
    while (bodies.size() < titles.size())
        bodies.append(QString());
    // Padding and then cutting makes the bodies exactly as long as the titles: 3 titles with 5
    // bodies keep the first 3, and 3 titles with 1 body gain 2 empty ones. The title count
    // therefore sets the row count.
    bodies = bodies.mid(0, titles.size());
    const int before = count();
    // A full reset rather than row changes, since every row may differ after a language or
    // document change.
    beginResetModel();
    m_titles = titles;
    m_bodies = bodies;
    endResetModel();
    // countChanged fires only when the number of sections differs, even though the rows were
    // reset.
    if (count() != before)
        emit countChanged();
}

} // namespace tarnu
