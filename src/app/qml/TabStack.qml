import QtQuick
import QtQuick.Controls

// One tab's navigation stack. Screens open others with pushPage(), whose answer calls
// back with the opened page's `result` once that page is popped.
StackView {
    id: stack
    property int branch: 0
    property string rootPath
    signal locationChanged(string location)

    function pushPage(source, properties) {
        const pending = {
            callbacks: [],
            then: function (callback) { this.callbacks.push(callback); return this; }
        };
        const page = stack.push(source, properties || {});
        if (page) {
            page.StackView.removed.connect(function () {
                const result = page.result;
                for (const callback of pending.callbacks)
                    callback(result);
            });
        }
        return pending;
    }

    function popToRoot() {
        while (stack.depth > 1)
            stack.pop(null, StackView.Immediate);
    }

    onCurrentItemChanged: {
        const path = currentItem && currentItem.routePath ? currentItem.routePath : rootPath;
        locationChanged(path);
    }
}
