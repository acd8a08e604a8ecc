// Opens the toolkit's dialogs and sheets from any screen, above the whole window, and
// hands the answer on: `Dialogs.input(page, {...}).then(text => ...)`. `context` is
// any item of the window (usually the screen). Every call answers exactly once.
// (A script rather than a QML singleton: the dialogs import this module themselves.)
.pragma library

// An answer that arrives later: `then(callback)` runs the callback with it once it is
// there (at once when it already is).
function pending() {
    return {
        callbacks: [],
        settled: false,
        value: undefined,
        then: function (callback) {
            if (this.settled)
                callback(this.value);
            else
                this.callbacks.push(callback);
            return this;
        },
        settle: function (value) {
            if (this.settled)
                return;
            this.settled = true;
            this.value = value;
            const callbacks = this.callbacks;
            this.callbacks = [];
            for (const callback of callbacks)
                callback(value);
        }
    };
}

const components = {};

function componentOf(file) {
    if (!components[file])
        components[file] = Qt.createComponent("qrc:/Tarnu/Ui/" + file);
    return components[file];
}

function openWith(component, context, options, wire) {
    const answer = pending();
    const properties = Object.assign({ destroyOnClose: true }, options || {});
    const dialog = context && component ? component.createObject(context, properties) : null;
    if (!dialog) {
        console.warn("[Dialogs] No dialog could be opened:", component ? component.errorString() : "no component");
        answer.settle(null);
        return answer;
    }
    wire(dialog, answer);
    dialog.open();
    return answer;
}

// The one-line text input: options {title, hint, emptyError, initialValue,
// confirmText, obscureText}; answers the trimmed text, or null when cancelled.
function input(context, options) {
    return openWith(componentOf("InputDialog.qml"), context, options, function (dialog, answer) {
        dialog.accepted.connect(function (text) { answer.settle(text); });
        dialog.cancelled.connect(function () { answer.settle(null); });
    });
}

// options {title, message, confirmText, cancelText, destructive}; answers true or false.
function confirm(context, options) {
    return openWith(componentOf("ConfirmDialog.qml"), context, options, function (dialog, answer) {
        dialog.accepted.connect(function () { answer.settle(true); });
        dialog.rejected.connect(function () { answer.settle(false); });
    });
}

// options {title, message, choices: [{text, value, kind}]} with kind "text", "tonal" or
// "filled" (default "text"); the buttons stand in that order at the right. Answers the
// chosen value, or null when the dialog is dismissed.
function choose(context, options) {
    return openWith(componentOf("ChoiceDialog.qml"), context, options, function (dialog, answer) {
        dialog.chosen.connect(function (value) { answer.settle(value); });
        dialog.dismissed.connect(function () { answer.settle(null); });
    });
}

// options {initialDate, firstDate, lastDate, confirmText} (Dates or "yyyy-MM-dd");
// answers {date, iso} or null.
function pickDate(context, options) {
    return openWith(componentOf("DatePickerDialog.qml"), context, options, function (dialog, answer) {
        dialog.accepted.connect(function (day, iso) { answer.settle({ date: day, iso: iso }); });
        dialog.cancelled.connect(function () { answer.settle(null); });
    });
}

// options {hour, minute, title, cancelText, confirmText}; answers {hour, minute} or null.
function pickTime(context, options) {
    return openWith(componentOf("TimeWheelSheet.qml"), context, options, function (dialog, answer) {
        dialog.accepted.connect(function (hour, minute) { answer.settle({ hour: hour, minute: minute }); });
        dialog.cancelled.connect(function () { answer.settle(null); });
    });
}

// Any BottomSheet component: answers the value given to its finish(), or undefined
// when it was dismissed.
function sheet(context, component, properties) {
    return openWith(component, context, properties, function (sheet, answer) {
        sheet.finished.connect(function (result) { answer.settle(result); });
    });
}
