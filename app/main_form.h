// The main window: the acquire and update buttons, the frozen-row and -column spinners, the
// options and the tolerance, the main grid, the log pane, the progress bar and the status bar.
// Handlers keep the names the rest of the program refers to them by; each is short and hands
// the work to the grid's editing session (GridSession), the CAD commands or another core
// operation, then shows the result. Controls carry their names as object names, so that tests
// find them with findChild.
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

#include "cadlink/ui_port.h"
#include "grid/grid_session.h"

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
class CadCommands;
class CadConnection;
class GridWidget;
class TInputListForm;
class TnTextTikanForm;
class UpDown;
class WindowSystemPort;
struct DrawCellState;

class TveskQRNForm : public QWidget, public CadUiPort {
    Q_OBJECT
  public:
    // The designed client size at 96 dots per inch.
    static constexpr int kClientWidth = 635;
    static constexpr int kClientHeight = 349;
    static constexpr int kStatusBarHeight = 19;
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

    // The main grid's editing session: the cells StringGrid1 shows, the snapshot grid
    // StringGrid2, the cell edit history and what the grid handlers remember.
    GridSession& session() { return session_; }

    // The replace dialog and the candidates popup, made after this window at start-up (not
    // owned). Until they are given, "置換" and the candidates popup do nothing.
    void setAuxiliaryForms(TnTextTikanForm* textTikanForm, TInputListForm* inputListForm);

    // The CAD that "取得" and "更新" talk to: AutoCAD through COM on Windows, the simulated CAD
    // elsewhere. Both outlive the window. Until it is given, the two buttons do nothing.
    void attachCad(AutomationPort& automation, WindowSystemPort& windows);
    CadCommands* cadCommands() { return cadCommands_.get(); }

    // The drawing the caption names was saved under another name: a caption that shows the
    // old full name shows the new one.
    void documentRenamed(const Text& from, const Text& to);

    // Cells whose text differs from the drawing, marked while the update button is enabled
    // (the grid then is the one built from the drawing model); 0 otherwise.
    std::int32_t pendingCount() const { return pendingCount_; }
    // Counts them again and repaints their marks; the window does it by itself after every
    // change of the grid, once the change is done.
    void refreshPendingMarks();

    // The share (percent) of the height beyond the designed size that the log pane takes.
    std::int32_t logShare() const { return logShare_; }
    void setLogShare(std::int32_t percent);

    // ---- form events -----------------------------------------------------------------------
    void FormCreate();
    void FormCloseQuery(bool& CanClose);
    void FormDestroy();
    void CheckBox2Click();
    void CheckBox3Click();
    // Whether the acquisition takes MTEXT as cell texts.
    void CheckBox5Click();

    // ---- handlers --------------------------------------------------------------------------
    // Each is connected to its control or grid notification already.
    virtual void Button1Click();
    virtual void Button2Click();
    virtual void N6Click();
    virtual void N1Click();
    virtual void N2Click();
    virtual void N3Click();
    virtual void UNDO1Click();
    virtual void N21Click();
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

    // ---- grid commands ---------------------------------------------------------------------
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
    ClipboardPort& clipboard();
    // The wait after a failed attempt on a busy clipboard; it blocks the window.
    void setClipboardWait(std::function<void(int ms)> wait);
    // The program's own message box (OK button, centred on the screen).
    void setMessageBox(std::function<void(const QString& text)> show);
    // Shows a dialog modally and gives its result.
    void setModalRunner(std::function<int(QDialog& dialog)> run);

    // ---- CadUiPort -------------------------------------------------------------------------
    void logLine(const Text& line) override;
    void clearLog() override;
    void setProgressMax(std::int32_t max) override;
    void setProgress(std::int32_t position) override;
    void stepProgress() override;
    void setStatusPanel(int panel, const Text& text) override;
    // Sets the count only when the window can paint it: when processMessages() will let events
    // run, and at the last entity.
    void showReadProgress(std::int32_t done, std::int32_t count) override;
    // Lets pending events run, at most about once every 10 ms: long loops call it per step.
    void processMessages() override;
    void setCaption(const Text& caption) override;
    void minimizeMainWindow() override;
    void restoreMainWindow() override;
    void setSpinnerPositionsToZero() override;
    void setSpinnersEnabled(bool rows, bool cols) override;
    void setUpdateEnabled(bool enabled) override;
    void setUndoEntryEnabled(bool enabled) override;
    Text toleranceText() override;

  protected:
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

  private:
    void createControls();
    void createPopupMenu();
    void connectHandlers();
    void layoutControls();
    // The log pane's border dragged to y (window pixels): the log pane's share follows.
    void dragLogBorder(int y);
    bool pendingMarked(std::int32_t col, std::int32_t row) const;
    // The keys held and the options as the key-press handler reads them now.
    KeyModifiers heldKeys() const;
    TypingOptions typingOptions() const;

    std::string settingsPath_;
    GridSession session_;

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
            *N4 = nullptr, *UNDO1 = nullptr, *N7 = nullptr, *N21 = nullptr, *N20 = nullptr;
    // The width-conversion entries, in the order of conversionEntries.
    std::array<QAction*, 10> conversionActions_{};

    TnTextTikanForm* TextTikanForm = nullptr;
    TInputListForm* InputListForm = nullptr;

    std::function<Qt::KeyboardModifiers()> keyboardState_;
    std::unique_ptr<ClipboardPort> systemClipboard_;
    ClipboardPort* clipboard_ = nullptr;
    std::function<void(int ms)> clipboardWait_;
    std::function<void(const QString& text)> showMessage_;
    std::function<int(QDialog& dialog)> runModal_;

    // The log pane's text ends with a line break, as a copied text does: its last line is
    // empty and the next log line goes there.
    bool logLineOpen_ = false;
    std::unique_ptr<CadConnection> cadConnection_;
    std::unique_ptr<CadCommands> cadCommands_;
    std::optional<std::chrono::steady_clock::time_point> lastMessages_;
    bool messagesDue() const;

    std::int32_t logShare_;
    std::int32_t pendingCount_ = 0;
    // Counts the pending cells once after a run of grid changes, not after every one.
    QTimer* pendingTimer_ = nullptr;
};

}  // namespace quernel
