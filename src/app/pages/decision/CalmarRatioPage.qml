import QtQuick
import Tarnu.Ui
import Tarnu.App

// The Calmar ratio of an investment from its annual return and its maximum drawdown.
RatioCalculatorScreen {
    title: Tr.toolCalmarRatio
    routePath: "/decision/calmar-ratio"
    kind: RatioCalculatorModel.Calmar
}
