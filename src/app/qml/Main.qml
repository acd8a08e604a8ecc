import QtQuick
import QtQuick.Controls
import Tarnu.Ui
import Tarnu.App

// The root window: the start-up pages until start-up is ready, then the shell.
ApplicationWindow {
    id: window
    x: AppContext.placement.geometry.x
    y: AppContext.placement.geometry.y
    width: AppContext.placement.geometry.width
    height: AppContext.placement.geometry.height
    minimumWidth: AppContext.placement.minimumSize.width
    minimumHeight: AppContext.placement.minimumSize.height
    visible: true
    title: Language.title
    color: Theme.background
    // Qt's own controls (the file dialog's sizes and dates) write numbers the way the
    // chosen language does; the window keeps the locale it was made with otherwise.
    locale: Qt.locale(Language.localeName)

    // A maximised or full-screen window leaves the remembered geometry as it was.
    onClosing: {
        if (window.visibility === Window.Windowed)
            AppContext.placement.remember(Qt.rect(window.x, window.y, window.width, window.height))
    }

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
