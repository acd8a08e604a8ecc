import QtQuick
import Tarnu.Ui
import Tarnu.App

// The body of the legal screens: a header card with the icon and the last-updated
// line, then one numbered card per section of the document, in file order.
AppScrollView {
    id: policy

    property string document: "userAgreement"
    property string lastUpdated
    property string icon
    property color accent: Theme.primary

    spacing: 16
    topPadding: 16
    bottomPadding: 32

    LegalDocumentModel {
        id: sections
        document: policy.document
    }

    SoftCard {
        width: parent.width
        borderRadius: 18
        padding: 18

        Row {
            width: parent.width
            spacing: 14
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 44
                height: 44
                radius: 12
                color: Qt.alpha(policy.accent, 0.12)
                Icon {
                    anchors.centerIn: parent
                    name: policy.icon
                    size: 24
                    color: policy.accent
                }
            }
            AppText {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 44 - 14
                text: policy.lastUpdated
                size: 14.5
                font.weight: Font.DemiBold
                wrapMode: Text.Wrap
            }
        }
    }

    Repeater {
        model: sections
        delegate: SectionCard {
            required property int number
            required property string title
            required property string body
            width: parent.width
            sectionNumber: number
            sectionTitle: title
            sectionBody: body
            accent: policy.accent
        }
    }
}
