import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarnu.Ui
import Tarnu.App

// The bookkeeping tab: the account books as a grid of cards with today's income and
// expense; create, rename, delete and open a book.
AppPage {
    id: page

    title: Tr.accountingTitle
    routePath: "/accounting"
    readonly property alias pageModel: books
    readonly property alias grid: grid

    AccountingPageModel {
        id: books
    }

    function createBook() {
        Dialogs.input(page, {title: Tr.accountingNewBook, hint: Tr.accountingBookNameHint,
                             emptyError: Tr.accountingBookNameHint}).then(name => {
            if (name)
                books.createBook(name);
        });
    }
    function renameBook(bookId, name) {
        Dialogs.input(page, {title: Tr.accountingEditBookName, hint: Tr.accountingEditBookNameHint,
                             emptyError: Tr.accountingEditBookNameHint, initialValue: name}).then(newName => {
            if (newName)
                books.renameBook(bookId, newName);
        });
    }
    function deleteBook(bookId, name) {
        Dialogs.confirm(page, {title: Tr.accountingDeleteBookConfirm, message: name,
                               confirmText: Tr.accountingDelete, destructive: true}).then(ok => {
            if (ok)
                books.deleteBook(bookId);
        });
    }
    function openBook(bookId, name) {
        if (!page.stack)
            return;
        page.stack.pushPage(Qt.resolvedUrl("AccountBookDetailPage.qml"), {bookId: bookId, bookName: name})
            .then(() => {
                if (books)
                    books.load();
            });
    }

    AccountingStateView {
        anchors.fill: parent
        loading: books.loading
        failed: books.failed
        empty: books.empty
        emptyIcon: "account_balance_wallet"
        emptyTitle: Tr.accountingEmpty
        emptyDescription: Tr.accountingEmptyDesc
        onRetryClicked: books.load()
    }

    GridView {
        id: grid
        // The width the cards share; the view reaches one gap further so that each
        // cell holds its card plus the gap after it.
        readonly property real contentWidth: page.width - 32
        readonly property int columns: books.columnsFor(contentWidth)
        readonly property real gap: 12
        x: 16
        y: 0
        width: contentWidth + gap
        height: parent.height
        visible: !books.loading && !books.failed && !books.empty
        topMargin: 16
        bottomMargin: 96
        clip: true
        model: books.books
        cellWidth: width / columns
        cellHeight: (cellWidth - gap) / (columns === 2 ? 0.92 : 1.02) + gap
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        delegate: Item {
            id: cell
            required property var model
            width: grid.cellWidth
            height: grid.cellHeight
            AccountBookCard {
                width: grid.cellWidth - grid.gap
                height: grid.cellHeight - grid.gap
                name: cell.model.name
                description: cell.model.description
                todayIncome: cell.model.todayIncome
                todayExpense: cell.model.todayExpense
                updatedText: cell.model.updatedText
                onOpenClicked: page.openBook(cell.model.bookId, cell.model.name)
                onRenameClicked: page.renameBook(cell.model.bookId, cell.model.name)
                onDeleteClicked: page.deleteBook(cell.model.bookId, cell.model.name)
            }
        }
    }

    AccountingAddButton {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 24
        toolTip: Tr.accountingNewBook
        onClicked: page.createBook()
    }
}
