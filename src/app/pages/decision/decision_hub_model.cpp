/*
 * Holds the tools hub's fixed table of calculator tiles and turns it into a QVariantList of maps
 * for QML. Each map has the same seven keys, one per ToolTile field, and the maps keep the table's
 * order.
 */
#include "decision_hub_model.h"

#include <QVariantMap>

namespace tarnu {

const QList<ToolTile> &DecisionHubModel::tiles()
{
    // Built once on first use and shared through the returned reference, so every caller sees the
    // same tiles in the same order. Each tile sets its own tintOpacity rather than taking the
    // struct's 0.14 default, and "primary" in the colour column stands for the theme colour
    // instead of a hex value.
    static const QList<ToolTile> table{
        {"calculate", "primary", 0.16, "compoundInterestCalc", "compoundInterestCalcDesc", "CalculatorPage",
         "/decision/calculator"},
        {"pie_chart_outline", "#FF9800", 0.16, "kellyFormula", "kellyFormulaDesc", "KellyCalculatorPage",
         "/decision/kelly"},
        {"shield", "#FF5252", 0.12, "toolFixedRisk", "toolFixedRiskDesc", "FixedRiskPage", "/decision/fixed-risk"},
        {"trending_up", "#3F51B5", 0.14, "toolSharpeRatio", "toolSharpeRatioDesc", "SharpeRatioPage",
         "/decision/sharpe-ratio"},
        {"insights", "#FF5722", 0.14, "toolCalmarRatio", "toolCalmarRatioDesc", "CalmarRatioPage",
         "/decision/calmar-ratio"},
        {"account_tree", "#009688", 0.14, "toolMeanVariance", "toolMeanVarianceDesc", "MeanVariancePage",
         "/decision/mean-variance"},
        {"balance", "#009688", 0.14, "riskParityTitle", "riskParityDesc", "RiskParityPage", "/decision/risk-parity"},
        {"casino", "#673AB7", 0.14, "toolMonteCarlo", "toolMonteCarloDesc", "MonteCarloPage", "/decision/monte-carlo"},
        {"trending_down", "#607D8B", 0.14, "toolAtrStop", "toolAtrStopDesc", "AtrStopPage", "/decision/atr-stop"},
    };
    return table;
}

QVariantList DecisionHubModel::tileMaps() const
{
    QVariantList list;
    // A new list is built on every call. Each map's keys match the struct's field names one for
    // one, so adding a field to ToolTile also needs a key here to reach QML.
    for (const auto &tile : tiles()) {
        list.append(QVariantMap{{QStringLiteral("icon"), tile.icon},
                                {QStringLiteral("color"), tile.color},
                                {QStringLiteral("tintOpacity"), tile.tintOpacity},
                                {QStringLiteral("titleKey"), tile.titleKey},
                                {QStringLiteral("descriptionKey"), tile.descriptionKey},
                                {QStringLiteral("screen"), tile.screen},
                                {QStringLiteral("routePath"), tile.routePath}});
    }
    return list;
}

} // namespace tarnu
