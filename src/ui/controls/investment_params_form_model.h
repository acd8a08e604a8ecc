#pragma once

#include "core/models/investment_params.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <optional>

namespace tarnu {

// The state of the compound-interest parameter form: the four amount texts, the three
// switches and the last reported inputs. The QML form (`InvestmentParamsForm`) only lays
// it out; screens read it through getParams(), validate() and reset() and hear every
// real change through `changed`.
class InvestmentParamsFormModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString initialAmountText READ initialAmountText WRITE setInitialAmountText NOTIFY textsChanged)
    Q_PROPERTY(QString contributionText READ contributionText WRITE setContributionText NOTIFY textsChanged)
    Q_PROPERTY(QString rateText READ rateText WRITE setRateText NOTIFY textsChanged)
    Q_PROPERTY(QString targetAmountText READ targetAmountText WRITE setTargetAmountText NOTIFY textsChanged)
    Q_PROPERTY(bool contributionIsMonthly READ contributionIsMonthly NOTIFY switchesChanged)
    Q_PROPERTY(bool rateIsMonthly READ rateIsMonthly NOTIFY switchesChanged)
    Q_PROPERTY(bool targetIsWan READ targetIsWan NOTIFY switchesChanged)
    // An InvestmentParams (or a map of its seven members) that fills the form once,
    // when it is created; later assignments are ignored.
    Q_PROPERTY(QVariant initialParams READ initialParams WRITE setInitialParams NOTIFY initialParamsChanged)

public:
    enum Field { InitialAmount, Contribution, Rate, TargetAmount };
    Q_ENUM(Field)
    enum Switch { ContributionMonthly, RateMonthly, TargetWan };
    Q_ENUM(Switch)

    explicit InvestmentParamsFormModel(QObject *parent = nullptr);

    QString initialAmountText() const { return m_texts[InitialAmount]; }
    QString contributionText() const { return m_texts[Contribution]; }
    QString rateText() const { return m_texts[Rate]; }
    QString targetAmountText() const { return m_texts[TargetAmount]; }
    void setInitialAmountText(const QString &text) { setText(InitialAmount, text); }
    void setContributionText(const QString &text) { setText(Contribution, text); }
    void setRateText(const QString &text) { setText(Rate, text); }
    void setTargetAmountText(const QString &text) { setText(TargetAmount, text); }
    bool contributionIsMonthly() const { return m_contributionIsMonthly; }
    bool rateIsMonthly() const { return m_rateIsMonthly; }
    bool targetIsWan() const { return m_targetIsWan; }
    QVariant initialParams() const { return m_initialParams; }
    void setInitialParams(const QVariant &value);

    // A field's text as it stands (Field).
    Q_INVOKABLE QString text(int field) const;
    // Sets a field's text; the text is kept as given (the field filters typing).
    Q_INVOKABLE void setText(int field, const QString &text);
    // A tap on a switch option: sets the switch, then runs the change check.
    Q_INVOKABLE void setSwitch(int which, bool on);

    // The current inputs (an InvestmentParams); never fails.
    InvestmentParams params() const;
    Q_INVOKABLE QVariant getParams() const { return QVariant::fromValue(params()); }
    // True when the target in yuan is above 0 and the initial amount or the
    // contribution is above 0; the rate is not tested. Shows nothing.
    Q_INVOKABLE bool validate() const;
    // Clears the four fields one by one, each an ordinary edit (a report per field
    // that had text), then sets the switches off without a report.
    Q_INVOKABLE void reset();
    // The change check: reports the inputs when they differ from the last report.
    // The form runs it on every edit, cursor or selection move and focus gain.
    Q_INVOKABLE void check();

    // A field's text read to the form's grammar: digits with at most one point and at
    // least one digit ("5." and ".5" count); anything else, and a text too long to be a
    // finite number, reads 0.
    static double parseAmount(const QString &text);
    // The text that fills a field from a value: the shortest plain decimal that reads
    // back as the value, ".0" after a whole number, never an exponent; empty for a
    // value that is not above 0 or not finite.
    Q_INVOKABLE static QString formatAmount(double value);
    // What the field keeps of an edit: only the characters 0-9 and ".".
    Q_INVOKABLE static QString filterInput(const QString &text);
    // Where the cursor goes after filterInput: it keeps its place among the kept characters.
    Q_INVOKABLE static int filteredCursor(const QString &text, int cursor);
    // InvestmentParams from a gadget or a map of its members; none otherwise.
    static std::optional<InvestmentParams> paramsFromVariant(const QVariant &value);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void textsChanged();
    void switchesChanged();
    void initialParamsChanged();
    // A real change of the inputs: an InvestmentParams.
    void changed(const QVariant &params);

private:
    void fillFrom(const InvestmentParams &params);

    std::array<QString, 4> m_texts;
    bool m_contributionIsMonthly = false;
    bool m_rateIsMonthly = false;
    bool m_targetIsWan = false;
    std::optional<InvestmentParams> m_lastNotified;
    QVariant m_initialParams;
    bool m_filled = false;
};

} // namespace tarnu
