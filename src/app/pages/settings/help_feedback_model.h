#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tarnu {

class TextCatalogue;

// The help and feedback screen: its quick-start tiles, guides and questions (as
// catalogue keys with their icons and accent colours), the tiles' layout by width, and
// the copy of the feedback template to the clipboard.
class HelpFeedbackModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // {titleKey, descKey, icon, accent}
    Q_PROPERTY(QVariantList quickStart READ quickStart CONSTANT)
    // {titleKey, stepKeys, icon, accent}
    Q_PROPERTY(QVariantList guides READ guides CONSTANT)
    // {questionKey, answerKey}
    Q_PROPERTY(QVariantList faqs READ faqs CONSTANT)

public:
    static constexpr double twoColumnWidth = 520;

    explicit HelpFeedbackModel(QObject *parent = nullptr);
    // Tests: another catalogue.
    explicit HelpFeedbackModel(TextCatalogue *catalogue, QObject *parent = nullptr);

    QVariantList quickStart() const;
    QVariantList guides() const;
    QVariantList faqs() const;

    // 2 columns from 520 px, else 1.
    Q_INVOKABLE static int quickStartColumns(double width);
    // 12 px between two columns, 10 px otherwise.
    Q_INVOKABLE static double quickStartGap(double width);
    Q_INVOKABLE static double quickStartTileWidth(double width);

    // The platform named in the feedback template.
    static QString platformName();
    // The feedback template with the platform filled in.
    QString feedbackTemplate() const;
    // Puts the template on the clipboard as plain text; answers whether it is there.
    // A failure is reported to the error hooks.
    Q_INVOKABLE bool copyFeedbackTemplate();

private:
    TextCatalogue *catalogue() const;

    TextCatalogue *m_catalogue = nullptr;
};

} // namespace tarnu
