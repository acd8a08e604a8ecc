import QtQuick
import Tarnu.Ui

// The app's one progress indicator: an arc in the theme's primary colour turning on a
// track of its dark shadow colour (36 by 36, stroke 3 unless set). Bind `running` to the
// loading flag; the indicator hides and stops turning when it is false. The start-up
// placeholder passes fixed colours, since no theme is loaded yet.
Item {
    id: root

    property bool running: true
    property real size: 36
    property real strokeWidth: 3
    property color color: Theme.primary
    property color trackColor: Theme.shadowDark

    implicitWidth: size
    implicitHeight: size
    visible: running

    Accessible.role: Accessible.Indicator

    onColorChanged: ring.requestPaint()
    onTrackColorChanged: ring.requestPaint()
    onStrokeWidthChanged: ring.requestPaint()

    Canvas {
        id: ring
        anchors.centerIn: parent
        width: root.size
        height: root.size
        antialiasing: true
        onWidthChanged: requestPaint()

        onPaint: {
            const ctx = getContext("2d");
            ctx.reset();
            const half = width / 2;
            const radius = half - root.strokeWidth / 2;
            ctx.lineWidth = root.strokeWidth;
            ctx.strokeStyle = root.trackColor;
            ctx.beginPath();
            ctx.arc(half, half, radius, 0, 2 * Math.PI);
            ctx.stroke();
            ctx.lineCap = "round";
            ctx.strokeStyle = root.color;
            ctx.beginPath();
            ctx.arc(half, half, radius, -Math.PI / 2, Math.PI / 4);
            ctx.stroke();
        }

        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
            running: root.running && root.visible
        }
    }
}
