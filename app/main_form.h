// The main window: the acquire and update buttons, the frozen-row and -column spinners, the
// options and the tolerance, the main grid, the log pane, the progress bar and the status bar.
// It shows one open table (OpenTable: the drawing model, the grid's editing session, the
// acquisition and write-back) and observes it. Handlers keep the names the rest of the program
// refers to them by; each is short and hands the work to the table, its editing session or
// another core operation, then shows the result. Controls and handlers are private; controls
// carry their names as object names, so that tests find them with findChild.
#pragma once

#include <QColor>
#include <QWidget>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/settings.h"
#include "cadlink/open_table.h"
#include "cadlink/ui_port.h"
#include "grid/grid_session.h"
#include "textconv/conversion.h"

class QAction;
class QCheckBox;
class QDialog;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPainter;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTimer;
class QToolButton;

namespace quernel {

class AutomationPort;
class GridWidget;
class TInputListForm;
class TnTextTikanForm;
class UpDown;
class WindowSystemPort;
struct DrawCellState;

class TveskQRNForm : public QWidget, private CadUiPort, private OpenTableObserver {
    Q_OBJECT
  public:
    // The designed client size at 96 dots per inch.
    static constexpr int kClientWidth = 635;
    static constexpr int kClientHeight = 349;
    // The quiet background of a cell whose text the drawing does not have yet.
    static inline const QColor PendingColor{255, 242, 204};

    // The settings file beside the executable.
    explicit TveskQRNForm(QWidget* parent = nullptr);
    // The settings file at settingsPath (tests).
    explicit TveskQRNForm(std::string settingsPath, QWidget* parent = nullptr);
    ~TveskQRNForm() override;

    // The executable's path with ".ini" for its extension.
    static std::string defaultSettingsPath();
    const std::string& settingsPath() const { return settingsPath_; }

    // The table the window shows: its grid (StringGrid1's cells) and editing session, its
    // drawing model, and the acquisition and write-back.
    OpenTable& table() { return table_; }
    // What acquisition and write-back are shown through: the log pane, the progress bar and
    // status panel 0, the window stepping aside during a pick.
    CadUiPort& uiPort() { return *this; }

    // The replace dialog and the candidates popup, made after this window at start-up (not
    // owned). Until they are given, "置換" and the candidates popup do nothing.
    void setAuxiliaryForms(TnTextTikanForm* textTikanForm, TInputListForm* inputListForm);

    // The CAD that "取得" and "更新" talk to: AutoCAD through COM on Windows, the simulated CAD
    // elsewhere. Both outlive the window. Until it is given, the two buttons do nothing.
    void attachCad(AutomationPort& automation, WindowSystemPort& windows);
    // How long a call that AutoCAD rejects as busy is tried again (settings key BusyWait).
    std::int32_t busyWaitSeconds() const { return busyWait_; }

    // The drawing the caption names was saved under another name: a caption that shows the
    // old full name shows the new one.
    void documentRenamed(const Text& from, const Text& to);

    // Counts the cells that await "更新" again and repaints their marks; the window does it by
    // itself after every change of the grid, once the change is done.
    void refreshPendingMarks();

    // The share (percent) of the height beyond the designed size that the log pane takes.
    std::int32_t logShare() const { return logShare_; }

    // The candidates popup for the current cell; false when the column offers nothing.
    bool makeInputList();
    // Near the current cell's top-left corner, in screen pixels: where the popup is placed from.
    QPoint cellScreenPoint() const;

    // ---- what tests replace ----------------------------------------------------------------
    // Ctrl and Shift as the key-press handler reads them: the keyboard's state at that moment.
    void setKeyboardState(std::function<Qt::KeyboardModifiers()> state);
    // The clipboard of the grid commands: the system clipboard unless one is given (not owned;
    // null goes back to the system clipboard).
    void setClipboard(ClipboardPort* port);
    // The wait after a failed attempt on a busy clipboard; it blocks the window.
    void setClipboardWait(std::function<void(int ms)> wait);
    // The program's own message box (OK button, centred on the screen).
    void setMessageBox(std::function<void(const QString& text)> show);
    // Shows a dialog modally and gives its result.
    void setModalRunner(std::function<int(QDialog& dialog)> run);
    // Asks for a workbook's file name: to save (`save`) or to open, starting at `suggested`;
    // empty when the user cancels.
    void setFileNameAsker(std::function<QString(bool save, const QString& suggested)> ask);

    // What to do with cells typed and not yet written back, asked before "取得" or closing would
    // throw them away.
    enum class UnwrittenAnswer { WriteBack, Discard, Cancel };
    // Asks it: the question's text, and whether the window is closing (else acquiring).
    void setUnwrittenQuestion(
        std::function<UnwrittenAnswer(const QString& text, bool closing)> ask);
    // A window that closes with this one (the drawing window), closed once the question about
    // unwritten cells is answered and before the settings are saved; false from it (the user
    // kept a changed drawing open) cancels the whole close.
    void setCloseCompanion(std::function<bool()> close);

  protected:
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

  private:
    // ---- form events -------------------------------------------------------------------------
    void FormCreate();
    void FormCloseQuery(bool& CanClose);
    void FormDestroy();
    void CheckBox2Click();
    void CheckBox3Click();
    // Whether the acquisition takes MTEXT as cell texts.
    void CheckBox5Click();

    // ---- handlers, each connected to its control or grid notification ----------------------
    // Virtual, so that a test can see which one a control reaches.
    virtual void Button1Click();
    virtual void Button2Click();
    virtual void N6Click();
    virtual void N1Click();
    virtual void N2Click();
    virtual void N3Click();
    virtual void UNDO1Click();
    virtual void N21Click();
    // The grid to an Excel workbook ("Excel に書き出す…"), and one of its shape into the grid
    // ("Excel から読み込む…").
    virtual void N22Click();
    virtual void N23Click();
    // Whether the acquisition shows AutoCAD's codes in TEXT as the symbols they draw.
    virtual void N26Click();
    // Serves the ten width-conversion entries N8, N9, N11 to N14 and N16 to N19.
    virtual void N8Click(QAction* Sender);
    virtual void SpeedButton1Click();
    virtual void UpDown1Click();
    virtual void UpDown2Click();

    virtual void StringGrid1Click();
    virtual void StringGrid1SelectCell(std::int32_t ACol, std::int32_t ARow);
    virtual void StringGrid1SetEditText(std::int32_t ACol, std::int32_t ARow, const Text& Value);
    virtual void StringGrid1GetEditText(std::int32_t ACol, std::int32_t ARow);
    virtual void StringGrid1FixedCellClick(std::int32_t ACol, std::int32_t ARow);
    virtual void StringGrid1KeyPress(char16_t& Key);
    virtual void StringGrid1KeyUp(int Key, KeyModifiers Shift);
    virtual void StringGrid1MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X,
                                      int Y);
    virtual void StringGrid1MouseMove(Qt::KeyboardModifiers Shift, int X, int Y);
    virtual void StringGrid1MouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X,
                                    int Y);
    virtual void StringGrid1DrawCell(QPainter& Canvas, std::int32_t ACol, std::int32_t ARow,
                                     const QRect& Rect, DrawCellState State);
    virtual void StringGrid1DblClick();

    // ---- grid commands -----------------------------------------------------------------------
    // The selection to the clipboard; the log pane then holds the copied text. A clipboard that
    // stays busy gets the message box instead.
    void copySelection();
    // Snapshot, then the selected cells emptied.
    void clearSelection();
    // Snapshot, then the clipboard's text pasted over the selection.
    void pasteClipboard();
    // The snapshot grid and the selection snapshot back into the main grid; enables UNDO1.
    void undoWholeGrid();
    // The log pane back to its first line, the caret at the start.
    void scrollLogToTop(bool focus);

    // ---- CadUiPort ---------------------------------------------------------------------------
    void log(const Text& line) override;
    void clearLog() override;
    void showProgress(std::int32_t done, std::int32_t total) override;
    // Sets the count only when the window can paint it: when letMessagesRun() will let events
    // run, and at the last entity.
    void showReadCount(std::int32_t done, std::int32_t count) override;
    // Lets pending events run, at most about once every 10 ms: long loops call it per step.
    void letMessagesRun() override;
    // In the log, and over the status bar's panels until the next action or a while later.
    void showNotice(const Text& line) override;
    void stepAside() override;
    void comeBack() override;

    // Cells that await "更新" before they would be lost: asks whether to write them back first,
    // throw them away, or stop. True to go on.
    bool settleUnwrittenCells(bool closing);
    // Where the next log line goes (its block), and showing every line from there on.
    int nextLogBlock() const;
    void revealLogFrom(int block);

    // ---- OpenTableObserver -------------------------------------------------------------------
    void drawingNamed(const Text& fullName) override;
    void tableReplaced() override;
    void pendingChanged(std::int32_t count) override;
    void wroteBack(const WriteBackCounts& counts, std::int32_t pendingLeft) override;

    void createControls();
    void createPopupMenu();
    void connectHandlers();
    void layoutControls();
    void setLogShare(std::int32_t percent);
    // The log pane's border dragged to y (window pixels): the log pane's share follows.
    void dragLogBorder(int y);
    void setStatusPanel(int panel, const Text& text);
    // The keys held and the options as the key-press handler reads them now.
    KeyModifiers heldKeys() const;
    TypingOptions typingOptions() const;
    ClipboardPort& clipboard();
    bool messagesDue() const;

    std::string settingsPath_;
    OpenTable table_;
    // Read from the settings file at start; the file keeps them as they are.
    Text cadProgId_ = kDefaultProgId;
    std::int32_t busyWait_ = kDefaultBusyWait;

    // ---- controls (children of the window; Qt deletes them) --------------------------------
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QFrame* Panel2 = nullptr;
    QLineEdit* Edit3 = nullptr;
    UpDown* UpDown2 = nullptr;
    QLineEdit* Edit2 = nullptr;
    UpDown* UpDown1 = nullptr;
    QFrame* Panel1 = nullptr;
    QCheckBox* CheckBox2 = nullptr;
    QCheckBox* CheckBox3 = nullptr;
    QCheckBox* CheckBox4 = nullptr;
    QCheckBox* CheckBox5 = nullptr;  // "MTEXT", in the status bar
    QLabel* Label1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    GridWidget* StringGrid1 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    std::array<QLabel*, 3> StatusPanels{};  // panels 0, 1 and 2 of StatusBar1
    QLabel* PendingPanel = nullptr;         // after them: how many cells await "更新"
    QWidget* LogSplitter = nullptr;         // the border between the grid and the log pane
    QMenu* PopupMenu1 = nullptr;
    QAction *N6 = nullptr, *N5 = nullptr, *N1 = nullptr, *N2 = nullptr, *N3 = nullptr,
            *N4 = nullptr, *UNDO1 = nullptr, *N7 = nullptr, *N21 = nullptr, *N20 = nullptr,
            *N24 = nullptr, *N22 = nullptr, *N23 = nullptr, *N25 = nullptr, *N26 = nullptr;
    // The width-conversion entries, in the order of conversionEntries.
    std::array<QAction*, std::tuple_size_v<decltype(conversionEntries)>> conversionActions_{};

    TnTextTikanForm* TextTikanForm = nullptr;
    TInputListForm* InputListForm = nullptr;

    std::function<Qt::KeyboardModifiers()> keyboardState_;
    std::unique_ptr<ClipboardPort> systemClipboard_;
    ClipboardPort* clipboard_ = nullptr;
    std::function<void(int ms)> clipboardWait_;
    std::function<void(const QString& text)> showMessage_;
    std::function<int(QDialog& dialog)> runModal_;
    std::function<QString(bool save, const QString& suggested)> askFileName_;
    std::function<UnwrittenAnswer(const QString& text, bool closing)> askUnwritten_;
    std::function<bool()> closeCompanion_;

    // The log pane's text ends with a line break, as a copied text does: its last line is
    // empty and the next log line goes there.
    bool logLineOpen_ = false;
    // The first log line of the acquisition or write-back under way, which the pane shows when
    // it ends (the acquisition empties the pane: then its first line).
    int logRevealFrom_ = 0;
    std::optional<std::chrono::steady_clock::time_point> lastMessages_;

    std::int32_t logShare_;
    // Counts the pending cells once after a run of grid changes, not after every one.
    QTimer* pendingTimer_ = nullptr;
};

}  // namespace quernel
