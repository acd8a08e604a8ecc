#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tarnu {

// The logic of the one-line text input dialog: the entry, the blank-entry error and the
// trimmed answer. Confirming a blank entry keeps the dialog open with the error; any
// change of the entry clears a shown error; cancelling answers nothing.
class InputDialogModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QString emptyError READ emptyError WRITE setEmptyError NOTIFY emptyErrorChanged)
    Q_PROPERTY(bool errorShown READ errorShown NOTIFY errorShownChanged)
    // The message under the field: the empty-entry error while it shows, else nothing.
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorShownChanged)

public:
    explicit InputDialogModel(QObject *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    QString emptyError() const { return m_emptyError; }
    void setEmptyError(const QString &message);
    bool errorShown() const { return m_errorShown; }
    QString errorText() const { return m_errorShown ? m_emptyError : QString(); }

    // The entry trimmed of white space at both ends, or none when nothing remains.
    static std::optional<QString> trimmedAnswer(const QString &entry);

    // Starts over with an entry (none: empty) and no error.
    Q_INVOKABLE void reset(const QString &initialValue = QString());
    // Confirm button or Enter: answers `accepted` with the trimmed entry and true, or
    // shows the error and answers false.
    Q_INVOKABLE bool confirm();
    // Cancel button or a dismissal: answers `cancelled`.
    Q_INVOKABLE void cancel();

signals:
    void textChanged();
    void emptyErrorChanged();
    void errorShownChanged();
    void accepted(const QString &text);
    void cancelled();

private:
    void setErrorShown(bool shown);

    QString m_text;
    QString m_emptyError;
    bool m_errorShown = false;
};

} // namespace tarnu
