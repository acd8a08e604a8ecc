import QtQuick
import QtQuick.Controls
import Tarnu.Ui
import Tarnu.App

// The root window: the start-up pages until start-up is ready, then the shell.
ApplicationWindow {
    id: window
    width: 1280
    height: 820
    minimumWidth: 900
    minimumHeight: 600
    visible: true
    title: Language.title
    color: Theme.background

    Loader {
        anchors.fill: parent
        sourceComponent: AppContext.state.failed ? errorPage
                       : AppContext.state.ready ? shell : launching
    }

    // The short messages of every screen, above the content.
    SnackBarHost {
        anchors.fill: parent
    }

    Component {
        id: launching
        LaunchPlaceholder {}
    }
    Component {
        id: errorPage
        StartupErrorPage {
            detail: AppContext.state.errorDetail
            onRetryRequested: AppContext.state.retry()
        }
    }
    Component {
        id: shell
        AppShell {
            Component.onCompleted: AppContext.shellShown()
        }
    }
}
