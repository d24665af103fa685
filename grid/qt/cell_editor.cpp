#include "grid/qt/cell_editor.h"

#include <QFontMetrics>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

namespace quernel {

namespace {

// A document keeps its line breaks as paragraph separators; the grid's cells as LF.
QString withLineFeeds(QString text) {
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

}  // namespace

CellEditor::CellEditor(QWidget* parent) : QPlainTextEdit(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    document()->setDocumentMargin(0);
    // The margins around the text show the cell's background, not the grid's text under them.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Base));
    setPalette(pal);
    setAutoFillBackground(true);
    connect(document(), &QTextDocument::contentsChanged, this, &CellEditor::contentsChanged);
}

QString CellEditor::text() const {
    // toPlainText would also turn a no-break space into a blank.
    return withLineFeeds(document()->toRawText());
}

void CellEditor::setText(const QString& text) {
    loading_ = true;
    setPlainText(text);
    loading_ = false;
    shown_ = this->text();
    end(false);  // as a line edit given a text
}

int CellEditor::cursorPosition() const {
    return textCursor().position();
}

void CellEditor::setCursorPosition(int position) {
    QTextCursor caret = textCursor();
    caret.setPosition(std::clamp(position, 0, static_cast<int>(text().size())));
    setTextCursor(caret);
}

void CellEditor::end(bool mark) {
    QTextCursor caret = textCursor();
    caret.movePosition(QTextCursor::End, mark ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
    setTextCursor(caret);
}

QString CellEditor::selectedText() const {
    return withLineFeeds(textCursor().selectedText());
}

void CellEditor::insert(const QString& text) {
    insertPlainText(text);
}

void CellEditor::placeOver(const QRect& cell) {
    setGeometry(cell);
    const int lineHeight = QFontMetrics(font()).height();
    const bool oneLine = document()->blockCount() <= 1;
    const int top = oneLine ? std::max(0, (cell.height() - lineHeight) / 2) : 2;
    setViewportMargins(3, top, 3, 0);
}

void CellEditor::contentsChanged() {
    if (loading_) return;
    // An input method's composition changes the layout, not the text: nothing was typed yet.
    QString now = text();
    if (now == shown_) return;
    shown_ = std::move(now);
    emit textEdited(shown_);
}

}  // namespace quernel
