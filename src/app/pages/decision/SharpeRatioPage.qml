import QtQuick
import Tarnu.Ui
import Tarnu.App

// The Sharpe ratio of an investment from its annual return, the risk-free rate and its volatility.
RatioCalculatorScreen {
    title: Tr.toolSharpeRatio
    routePath: "/decision/sharpe-ratio"
    kind: RatioCalculatorModel.Sharpe
}
