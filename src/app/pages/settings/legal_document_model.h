#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace tarnu {

class TextCatalogue;

// The numbered sections of a legal text of the current language: the user agreement
// or the privacy policy. One row per section in file order, numbered from 1; a section
// without a title or body has the empty text there. Follows the catalogue, so a new
// language shows its own sections.
class LegalDocumentModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    // "userAgreement" or "privacyPolicy".
    Q_PROPERTY(QString document READ document WRITE setDocument NOTIFY documentChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { NumberRole = Qt::UserRole + 1, TitleRole, BodyRole };
    Q_ENUM(Role)

    explicit LegalDocumentModel(QObject *parent = nullptr);
    // Tests: another catalogue.
    explicit LegalDocumentModel(TextCatalogue *catalogue, QObject *parent = nullptr);

    QString document() const { return m_document; }
    void setDocument(const QString &document);
    int count() const { return int(m_titles.size()); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void documentChanged();
    void countChanged();

private:
    void reload();

    QPointer<TextCatalogue> m_catalogue;
    QString m_document = QStringLiteral("userAgreement");
    QStringList m_titles;
    QStringList m_bodies;
};

} // namespace tarnu
