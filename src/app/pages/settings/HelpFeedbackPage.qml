import QtQuick
import QtQuick.Window
import Tarnu.Ui
import Tarnu.App

// The help screen: an introduction, four quick-start tiles, five step-by-step guides,
// the frequent questions (each expands on a tap) and the feedback card, whose button
// copies a feedback template to the clipboard.
AppPage {
    id: page

    title: Tr.helpFeedback
    routePath: "/settings/help-feedback"

    HelpFeedbackModel {
        id: help
    }

    // A heading between the groups.
    component SectionTitle: AppText {
        width: parent ? parent.width : 0
        topPadding: 8
        leftPadding: 4
        size: 16
        font.weight: Font.Bold
    }

    // An icon in a square tinted with its accent.
    component TintedIcon: Rectangle {
        property string icon
        property color accent
        property real boxSize: 36
        width: boxSize
        height: boxSize
        radius: 10
        color: Qt.alpha(accent, 0.14)
        Icon {
            anchors.centerIn: parent
            name: parent.icon
            size: Math.round(parent.boxSize * 0.58)
            color: parent.accent
        }
    }

    component QuickStartTile: SoftCard {
        id: tile
        property var item
        borderRadius: 18
        padding: 16
        Row {
            width: tile.width - 32
            spacing: 12
            TintedIcon {
                icon: tile.item.icon
                accent: tile.item.accent
            }
            Column {
                width: parent.width - 36 - 12
                spacing: 4
                AppText {
                    width: parent.width
                    text: Tr.op.text(tile.item.titleKey)
                    size: 15
                    font.weight: Font.Bold
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                AppText {
                    width: parent.width
                    text: Tr.op.text(tile.item.descKey)
                    size: 12.5
                    lineHeightFactor: 1.45
                    color: Qt.alpha(Theme.text, 0.6)
                    wrapMode: Text.Wrap
                }
            }
        }
    }

    component GuideCard: SoftCard {
        id: guide
        property var item
        borderRadius: 18
        padding: 18
        Column {
            width: guide.width - 36
            spacing: 14
            Row {
                spacing: 12
                TintedIcon {
                    icon: guide.item.icon
                    accent: guide.item.accent
                }
                AppText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: Tr.op.text(guide.item.titleKey)
                    size: 16
                    font.weight: Font.Bold
                }
            }
            Column {
                width: parent.width
                spacing: 12
                Repeater {
                    model: guide.item.stepKeys
                    delegate: Row {
                        id: step
                        required property string modelData
                        required property int index
                        width: parent.width
                        spacing: 12
                        Rectangle {
                            width: 24
                            height: 24
                            radius: 12
                            color: Qt.alpha(guide.item.accent, 0.14)
                            AppText {
                                anchors.centerIn: parent
                                text: step.index + 1
                                size: 12.5
                                font.weight: Font.Bold
                                // Light accents (orange, green, teal) darken until they read.
                                color: Theme.readableOn(guide.item.accent)
                            }
                        }
                        AppText {
                            width: parent.width - 24 - 12
                            topPadding: Math.max(0, (24 - font.pixelSize * 1.5) / 2)
                            text: Tr.op.text(step.modelData)
                            size: 14
                            lineHeightFactor: 1.5
                            color: Qt.alpha(Theme.text, 0.85)
                            wrapMode: Text.Wrap
                        }
                    }
                }
            }
        }
    }

    component FaqTile: Item {
        id: faq
        property string question
        property string answer
        property bool expanded: false
        width: parent ? parent.width : 0
        height: header.height + (expanded ? answerText.height + 14 : 0)
        clip: true
        Behavior on height { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }

        Item {
            id: header
            width: parent.width
            height: Math.max(52, questionText.implicitHeight + 28)
            Rectangle {
                anchors.fill: parent
                radius: 18
                color: Theme.text
                opacity: headerArea.pressed ? 0.08 : headerArea.containsMouse ? 0.04 : 0
            }
            AppText {
                id: questionText
                anchors.left: parent.left
                anchors.leftMargin: 18
                anchors.right: arrow.left
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                text: faq.question
                size: 15
                font.weight: Font.DemiBold
                wrapMode: Text.Wrap
            }
            Icon {
                id: arrow
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                name: "expand_more"
                size: 24
                color: faq.expanded ? Theme.primary : Qt.alpha(Theme.text, 0.45)
                rotation: faq.expanded ? 180 : 0
                Behavior on rotation { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
            }
            MouseArea {
                id: headerArea
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: faq.expanded = !faq.expanded
            }
        }
        AppText {
            id: answerText
            anchors.top: header.bottom
            x: 18
            width: parent.width - 36
            text: faq.answer
            size: 14
            lineHeightFactor: 1.6
            color: Qt.alpha(Theme.text, 0.72)
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.Wrap
        }
    }

    AppScrollView {
        id: scroll
        anchors.fill: parent
        spacing: 14
        topPadding: 16
        bottomPadding: 32

        // Introduction.
        SoftCard {
            width: parent.width
            borderRadius: 20
            padding: 20
            Row {
                width: parent.width
                spacing: 16
                TintedIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    icon: "support"
                    accent: Theme.primary
                    boxSize: 52
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 52 - 16
                    spacing: 6
                    AppText {
                        width: parent.width
                        text: Tr.helpHeroTitle
                        size: 20
                        font.weight: Font.Bold
                        wrapMode: Text.Wrap
                    }
                    AppText {
                        width: parent.width
                        text: Tr.helpHeroDesc
                        size: 13.5
                        lineHeightFactor: 1.5
                        color: Qt.alpha(Theme.text, 0.6)
                        wrapMode: Text.Wrap
                    }
                }
            }
        }

        SectionTitle { text: Tr.helpQuickStartTitle }
        Flow {
            id: quickStart
            width: parent.width
            spacing: help.quickStartGap(width)
            Repeater {
                model: help.quickStart
                delegate: QuickStartTile {
                    required property var modelData
                    width: help.quickStartTileWidth(quickStart.width)
                    item: modelData
                }
            }
        }

        SectionTitle { text: Tr.helpGuideTitle }
        Repeater {
            model: help.guides
            delegate: GuideCard {
                required property var modelData
                width: parent.width
                item: modelData
            }
        }

        SectionTitle { text: Tr.helpFaqTitle }
        SoftCard {
            width: parent.width
            borderRadius: 18
            padding: 0
            Column {
                width: parent.width
                Repeater {
                    model: help.faqs
                    delegate: Column {
                        id: faqEntry
                        required property var modelData
                        required property int index
                        width: parent.width
                        FaqTile {
                            question: Tr.op.text(faqEntry.modelData.questionKey)
                            answer: Tr.op.text(faqEntry.modelData.answerKey)
                        }
                        Rectangle {
                            visible: faqEntry.index < help.faqs.length - 1
                            x: 18
                            width: parent.width - 36
                            height: 1 / Screen.devicePixelRatio // one device pixel, never between two
                            color: Qt.alpha(Theme.shadowDark, 0.6)
                        }
                    }
                }
            }
        }

        // Feedback.
        SoftCard {
            id: feedback
            width: parent.width
            borderRadius: 20
            padding: 20
            Column {
                width: parent.width
                spacing: 12
                Row {
                    spacing: 12
                    TintedIcon {
                        icon: "feedback"
                        accent: "#FFAB40"
                    }
                    AppText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: Tr.helpFeedbackSectionTitle
                        size: 16
                        font.weight: Font.Bold
                    }
                }
                AppText {
                    width: parent.width
                    text: Tr.helpFeedbackSectionDesc
                    size: 13.5
                    lineHeightFactor: 1.5
                    color: Qt.alpha(Theme.text, 0.65)
                    wrapMode: Text.Wrap
                }
                AppText {
                    width: parent.width
                    text: Tr.helpFeedbackContactEmail
                    size: 13.5
                    font.weight: Font.Medium
                    color: Theme.primary
                    wrapMode: Text.Wrap
                }
                AppButton {
                    width: parent.width
                    icon: "content_copy"
                    text: Tr.helpFeedbackCopyTemplate
                    onClicked: {
                        if (help.copyFeedbackTemplate() && feedback.visible)
                            SnackBar.show(Tr.helpFeedbackCopied);
                    }
                }
            }
        }
    }
}
