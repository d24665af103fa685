// The simulated CAD's drawing window: shows the SimCad's drawing, lets the user pick on screen
// when SelectOnScreen waits (through the Picker it hands out), shows every Update, Delete, Copy
// and Regen at once, and opens and saves DXF files. Hooks stand in for the message boxes and
// file dialogs, so that tests answer them without blocking.
#pragma once

#include <QMainWindow>
#include <QMessageBox>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "cadsim/sim_cad.h"
#include "cadsim/sim_picker.h"
#include "cadsim/viewer/drawing_scene.h"
#include "cadsim/viewer/drawing_view.h"

class QAction;
class QCloseEvent;
class QEventLoop;
class QKeyEvent;
class QLabel;

namespace quernel::cadsim {

// An empty hook stands for the ordinary box or dialog.
struct DrawingWindowHooks {
    // Whether to save the changes first: QMessageBox::Yes, No or Cancel.
    std::function<QMessageBox::StandardButton(QWidget* parent, const QString& text)> askSave;
    std::function<void(QWidget* parent, const QString& text)> showError;
    // The file to open, or to save as (starting from the suggestion); empty when cancelled.
    std::function<QString(QWidget* parent)> openFileName;
    std::function<QString(QWidget* parent, const QString& suggestion)> saveFileName;
    // A question answered with yes or no (whether to save under another name instead).
    std::function<bool(QWidget* parent, const QString& text)> askYesNo;
};

class DrawingWindow : public QMainWindow {
    Q_OBJECT

  public:
    // What the status line says while the user picks.
    static QString pickPrompt();

    // Shows the SimCad's drawing and follows its changes (it takes the SimCad's onChange
    // observer, and gives it back empty when destroyed). The SimCad must outlive the window.
    explicit DrawingWindow(cadsim::SimCad& cad, QWidget* parent = nullptr);
    ~DrawingWindow() override;

    // SelectOnScreen's picker: brings this window to the front and lets the user pick until
    // Enter, Space or a right click (the ids picked) or Esc or closing the window
    // (PickCancelled). Harmless after the window is gone: it then cancels.
    Picker picker();

    DrawingView* view() const { return view_; }
    const DrawingScene& scene() const { return scene_; }
    DrawingWindowHooks& hooks() { return hooks_; }
    bool isModified() const { return modified_; }
    bool isPicking() const { return pickLoop_ != nullptr; }
    QString message() const;  // the status line's text

    // After the SimCad's drawing was replaced other than through this window.
    void reload();
    // Reads the DXF file and makes it the SimCad's active drawing, as a drawing named on the
    // command line (a CAD that had none open has one now); on failure says why and keeps the
    // drawing shown. No question about unsaved changes.
    bool openFile(const QString& path);
    // File > Open: asks about unsaved changes, then for the file.
    void openWithDialog();
    // Writes the drawing to its file (Save As when it has none); false when not written. A file
    // that is read-only, or in a folder that cannot be written, is not overwritten: the user is
    // told why and offered Save As.
    bool save();
    bool saveAs();
    bool saveTo(const QString& path);
    void zoomExtents();

  signals:
    // Saved under another name: the drawing's full name before and after.
    void drawingRenamed(const QString& from, const QString& to);

  protected:
    void closeEvent(QCloseEvent* event) override;
    // Ends or cancels a pick also when the keyboard focus is not on the drawing.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    std::vector<std::int64_t> pickOnScreen();
    void endPick(bool accepted);
    void bringToFront();
    void changed(std::int64_t id, ChangeKind kind);
    void syncWithDrawing();
    bool maybeSave();
    void setModified(bool modified);
    void updateTitle();
    void showMessage(const QString& text);
    // A message about the file (saved, opened) that the next change of the drawing makes stale.
    void showFileMessage(const QString& text);
    void showError(const QString& text);
    // Why the drawing cannot be written to path, in words for the user; empty when nothing
    // stands in the way.
    QString whyNotWritable(const QString& path) const;
    // Tells why the drawing was not saved and offers to save it under another name.
    bool offerSaveAs(const QString& why);
    bool hasDrawing() const;

    SimCad& cad_;
    DrawingScene scene_;
    DrawingView* view_;
    QLabel* message_;
    QLabel* count_;
    QLabel* coordinates_;
    QAction* openAction_;
    QAction* saveAction_;
    QAction* saveAsAction_;
    bool fileMessageShown_ = false;
    DrawingWindowHooks hooks_;
    bool modified_ = false;

    QEventLoop* pickLoop_ = nullptr;
    bool pickAccepted_ = false;

    // Which drawing the scene was built from, to notice a replaced one.
    const dxf::Source* shownSource_ = nullptr;
    Text shownFile_;
};

}  // namespace quernel::cadsim
