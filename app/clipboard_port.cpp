#include "app/clipboard_port.h"

#include <QClipboard>
#include <QGuiApplication>

#include "common/qt/qt_text.h"

namespace quernel {

bool QtClipboardPort::tryPutText(const Text& text) {
    QGuiApplication::clipboard()->setText(toQString(text), QClipboard::Clipboard);
    return true;
}

Text QtClipboardPort::getText() {
    return toText(QGuiApplication::clipboard()->text(QClipboard::Clipboard));
}

}  // namespace quernel
