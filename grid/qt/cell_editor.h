// The grid's in-place cell editor. A cell may hold several lines, which a one-line edit would
// show run together with a blank for each line break; this editor shows them as lines, the
// size of the cell the grid grew to fit them. It tells what the user changes (textEdited)
// apart from what the program loads (setText), as a line edit does, and speaks a line edit's
// few words (text, cursorPosition, end, insert) so that the grid need not know the difference.
#pragma once

#include <QPlainTextEdit>
#include <QString>

namespace quernel {

class CellEditor : public QPlainTextEdit {
    Q_OBJECT
  public:
    explicit CellEditor(QWidget* parent = nullptr);

    // The text with its line breaks as LF, every other character as it was given.
    QString text() const;
    // Loads a text, the caret at its end; no textEdited.
    void setText(const QString& text);
    // The caret as a position in text().
    int cursorPosition() const;
    void setCursorPosition(int position);
    // The caret to the end of the text; with `mark`, selecting what it passes over.
    void end(bool mark);
    QString selectedText() const;
    // Typed text at the caret, over the selection; raises textEdited as a user's typing does.
    void insert(const QString& text);
    // Places the editor over a cell: the text where the grid draws it (three pixels in, one line
    // centred in the cell, several lines from its top).
    void placeOver(const QRect& cell);

  signals:
    void textEdited(const QString& text);

  private:
    void contentsChanged();

    QString shown_;  // the text as last loaded or edited
    bool loading_ = false;
};

}  // namespace quernel
