import QtQuick
import Tarnu.Ui
import Tarnu.App

// Both ratios from the four figures, with how the two differ.
RatioCalculatorScreen {
    title: Tr.toolSharpeCalmar
    routePath: "/decision/sharpe-calmar"
    kind: RatioCalculatorModel.Combined
}
