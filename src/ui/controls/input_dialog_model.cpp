/*
 * Holds the entry text and whether the blank-entry error shows. Setters emit only on a real
 * change, any text change hides the error, and confirm either emits the trimmed answer or turns
 * the error on.
 */
#include "ui/controls/input_dialog_model.h"

namespace tarnu {

InputDialogModel::InputDialogModel(QObject *parent)
    : QObject(parent)
{}

void InputDialogModel::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    emit textChanged();
    // Typing after a failed confirm clears the message at once.
    setErrorShown(false);
}

void InputDialogModel::setEmptyError(const QString &message)
{
    if (message == m_emptyError)
        return;
    m_emptyError = message;
    emit emptyErrorChanged();
    // errorText notifies through errorShownChanged, so a new message reaches a visible error this
    // way.
    if (m_errorShown)
        emit errorShownChanged();
}

std::optional<QString> InputDialogModel::trimmedAnswer(const QString &entry)
{
    const QString trimmed = entry.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

void InputDialogModel::reset(const QString &initialValue)
{
    if (initialValue != m_text) {
        m_text = initialValue;
        emit textChanged();
    }
    setErrorShown(false);
}

bool InputDialogModel::confirm()
{
    const auto answer = trimmedAnswer(m_text);
    if (!answer) {
        setErrorShown(true);
        return false;
    }
    emit accepted(*answer);
    return true;
}

void InputDialogModel::cancel()
{
    emit cancelled();
}

void InputDialogModel::setErrorShown(bool shown)
{
    if (shown == m_errorShown)
        return;
    m_errorShown = shown;
    emit errorShownChanged();
}

} // namespace tarnu
