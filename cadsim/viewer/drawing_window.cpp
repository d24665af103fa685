/*
 * Shows the simulated CAD's drawing in a Qt main window, follows its changes, lets the user select
 * objects for a waiting caller, and opens and saves DXF files. The drawing itself stays in cad_;
 * scene_ is derived from it, and syncWithDrawing() brings the two in line before a change is shown
 * or a pick starts. A pick blocks its caller in a nested event loop: view signals, keys and
 * closing the window lead to endPick(), which stores the outcome and lets pickOnScreen() go on.
 * Saving runs through saveTo(), which can lead back to saveAs() when the target cannot be written.
 */
#include "cadsim/viewer/drawing_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryFile>
#include <exception>
#include <utility>

#include "cadsim/drawing_file.h"
#include "common/qt/qt_text.h"
#include "dxf/dxf_message.h"

namespace quernel::cadsim {

namespace {

const QString kCaption = QStringLiteral("図面ビューア");
const QString kFilter = QStringLiteral("DXF ファイル (*.dxf);;すべてのファイル (*)");

// The file name without its folder; Windows paths are split at backslashes too.
QString baseName(const Text& path) {
    const QString p = toQString(path);
    // lastIndexOf gives -1 for a separator that is absent, so with neither one the cut starts at 0
    // and the whole name is kept. For "D:/a\b.dxf" the positions are 2 and 4, and the text from 5
    // on is "b.dxf".
    const qsizetype slash = std::max(p.lastIndexOf(QLatin1Char('/')), p.lastIndexOf('\\'));
    return p.mid(slash + 1);
}

// Paths go to the reader and the writer in UTF-8 on every system; the local 8-bit encoding would
// lose a folder named in Japanese on a Windows whose code page cannot hold it.
std::string localPath(const QString& path) {
    return path.toStdString();
}

// The title and the status line while the CAD holds no drawing (one named on the command line
// could not be opened): no "Drawing1.dwg" that is not there.
const QString kNoDrawingTitle = QStringLiteral("（図面なし） - 図面ビューア");
const QString kNoDrawingMessage =
    QStringLiteral("図面が開かれていません。ファイル → 開く で DXF 図面を開いてください。");

QMessageBox::StandardButton askSaveBox(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Question, kCaption, text,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parent);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("はい(&Y)"));
    box.button(QMessageBox::No)->setText(QStringLiteral("いいえ(&N)"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("キャンセル"));
    box.setDefaultButton(QMessageBox::Yes);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void errorBox(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Critical, kCaption, text, QMessageBox::Ok, parent);
    box.exec();
}

// Any result but Yes, such as closing the box, counts as no.
bool yesNoBox(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Warning, kCaption, text, QMessageBox::Yes | QMessageBox::No,
                    parent);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("はい(&Y)"));
    box.button(QMessageBox::No)->setText(QStringLiteral("いいえ(&N)"));
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

QString openDialog(QWidget* parent) {
    return QFileDialog::getOpenFileName(parent, QStringLiteral("図面を開く"), QString(), kFilter);
}

QString saveDialog(QWidget* parent, const QString& suggestion) {
    return QFileDialog::getSaveFileName(parent, QStringLiteral("名前を付けて保存"), suggestion,
                                        kFilter);
}

}  // namespace

QString DrawingWindow::pickPrompt() {
    return QStringLiteral(
        "オブジェクトを選択: 左→右で窓選択、右→左で交差選択、Shift で除外、"
        "Enter/Space/右クリックで確定、Esc で取消");
}

DrawingWindow::DrawingWindow(cadsim::SimCad& cad, QWidget* parent)
    : QMainWindow(parent), cad_(cad), view_(new DrawingView(this)) {
    hooks_.askSave = askSaveBox;
    hooks_.showError = errorBox;
    hooks_.openFileName = openDialog;
    hooks_.saveFileName = saveDialog;
    hooks_.askYesNo = yesNoBox;

    setCentralWidget(view_);
    resize(1000, 700);

    QMenu* file = menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
    openAction_ = file->addAction(QStringLiteral("開く(&O)..."), QKeySequence::Open, this,
                                  &DrawingWindow::openWithDialog);
    saveAction_ = file->addAction(QStringLiteral("上書き保存(&S)"),
                                  QKeySequence(Qt::CTRL | Qt::Key_S), this, &DrawingWindow::save);
    saveAsAction_ = file->addAction(QStringLiteral("名前を付けて保存(&A)..."),
                                    QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), this,
                                    &DrawingWindow::saveAs);
    file->addSeparator();
    file->addAction(QStringLiteral("閉じる(&C)"), this, &QWidget::close);
    QMenu* show = menuBar()->addMenu(QStringLiteral("表示(&V)"));
    QAction* extents =
        show->addAction(QStringLiteral("全体表示(&E)"), this, &DrawingWindow::zoomExtents);
    extents->setShortcuts({QKeySequence(Qt::Key_Z), QKeySequence(Qt::Key_Home)});

    message_ = new QLabel(this);
    count_ = new QLabel(this);
    coordinates_ = new QLabel(this);
    coordinates_->setMinimumWidth(140);
    // The stretch of 1 gives the message all spare width; the count and the coordinates keep to
    // the right.
    statusBar()->addWidget(message_, 1);
    statusBar()->addPermanentWidget(count_);
    statusBar()->addPermanentWidget(coordinates_);
    count_->hide();

    connect(view_, &DrawingView::pickEnded, this, &DrawingWindow::endPick);
    connect(view_, &DrawingView::pickedChanged, this,
            [this](int n) { count_->setText(QStringLiteral("%1 個").arg(n)); });
    connect(view_, &DrawingView::cursorMoved, this, [this](QPointF w) {
        coordinates_->setText(QStringLiteral("%1, %2").arg(w.x(), 0, 'f', 3).arg(w.y(), 0, 'f', 3));
    });

    // The observer holds a bare this, so the destructor has to take it back before the window's
    // members go.
    cad_.onChange([this](std::int64_t id, ChangeKind kind) { changed(id, kind); });
    // Must come after the actions and labels are made: reload() enables or disables the save
    // actions and may write to message_.
    reload();
    view_->setFocus();
}

DrawingWindow::~DrawingWindow() {
    cad_.onChange(nullptr);
    // A pick still waiting ends as cancelled; its picker sees the window gone.
    if (pickLoop_ != nullptr) pickLoop_->exit();
}

// The picker may be kept longer than the window, so it holds a QPointer, which turns null when the
// window is destroyed, and not this.
Picker DrawingWindow::picker() {
    QPointer<DrawingWindow> window(this);
    return [window](const Drawing&) -> std::vector<std::int64_t> {
        if (!window) throw PickCancelled();
        return window->pickOnScreen();
    };
}

QString DrawingWindow::message() const {
    return message_->text();
}

void DrawingWindow::showError(const QString& text) {
    (hooks_.showError ? hooks_.showError : errorBox)(this, text);
}

void DrawingWindow::showMessage(const QString& text) {
    fileMessageShown_ = false;
    message_->setText(text);
    message_->setToolTip(text);  // the whole of it, should the window be too narrow
}

void DrawingWindow::showFileMessage(const QString& text) {
    // showMessage() clears fileMessageShown_, so the flag can only be set after it.
    showMessage(text);
    fileMessageShown_ = true;
}

bool DrawingWindow::hasDrawing() const {
    return cad_.state() == CadState::Running;
}

// Blocks the caller in a nested event loop, so the window stays live while the user picks. Returns
// the ids picked, possibly none, and throws PickCancelled when the pick is refused, cancelled or
// cut short by the window's end.
std::vector<std::int64_t> DrawingWindow::pickOnScreen() {
    // One selection at a time: a second SelectOnScreen while the first waits gets nothing.
    if (pickLoop_ != nullptr) throw PickCancelled();
    // The view reports picks as item indices, which are looked up in the drawing afterwards; scene
    // and drawing must therefore agree before the pick starts.
    syncWithDrawing();
    QPointer<DrawingWindow> self(this);
    QEventLoop loop;
    // Points at a local of this call. While it is set, isPicking() is true and opening a file is
    // refused; it must be null again before this function is left with the window alive.
    pickLoop_ = &loop;
    pickAccepted_ = false;
    view_->clearPicked();
    view_->setPicking(true);
    openAction_->setEnabled(false);
    count_->setText(QStringLiteral("0 個"));
    count_->show();
    showMessage(pickPrompt());
    bringToFront();

    loop.exec();
    // This check has to precede any use of a member: if the window was destroyed inside exec(),
    // this is no longer valid. self is a local and can still be asked.
    if (!self) throw PickCancelled();  // the window went away while the user picked

    pickLoop_ = nullptr;
    std::vector<std::int64_t> ids;
    const Drawing& drawing = cad_.drawing();
    if (pickAccepted_) {
        for (std::size_t i : view_->pickedItems()) {
            // The drawing may have changed during the pick, so an index past its end or an object
            // erased meanwhile is left out.
            if (i < drawing.size() && !drawing.erased(i)) {
                ids.push_back(drawing.objectId(i));
            }
        }
    }
    // The ids are collected by now; clearing the picked items any earlier would lose them. The
    // state is restored before the cancelled case throws, so both outcomes leave the window ready
    // for the next pick.
    view_->setPicking(false);
    view_->clearPicked();
    openAction_->setEnabled(true);
    count_->hide();
    if (!pickAccepted_) {
        showMessage(QStringLiteral("選択を取り消しました。"));
        throw PickCancelled();
    }
    showMessage(QStringLiteral("%1 個のオブジェクトを選択しました。").arg(ids.size()));
    return ids;
}

// Does nothing when no pick waits, so callers need not check first. exit() only tells the loop to
// stop; the cleaning up is done by pickOnScreen() once exec() returns.
void DrawingWindow::endPick(bool accepted) {
    if (pickLoop_ == nullptr) return;
    pickAccepted_ = accepted;
    pickLoop_->exit();
}

void DrawingWindow::bringToFront() {
    // Only the minimised bit is cleared, so a maximised window comes back maximised.
    if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    view_->setFocus();
}

void DrawingWindow::changed(std::int64_t id, ChangeKind kind) {
    // Goes first because it may call reload(), which clears the modified flag; the
    // setModified(true) further down must have the last word.
    syncWithDrawing();
    const Drawing& drawing = cad_.drawing();
    if (kind == ChangeKind::Regen) {
        // A regeneration draws everything from the drawing again, also changes that were
        // made without an Update.
        scene_.build(drawing);
    } else {
        // A known id has its one item redrawn; an id the drawing cannot find leads to a check for
        // added objects instead. Unlike a regeneration, both count as a modification.
        if (const std::optional<std::size_t> i = drawing.indexOf(id)) {
            scene_.refresh(drawing, *i);
        } else {
            scene_.appendNew(drawing);
        }
        setModified(true);
        // "Saved" no longer holds once the drawing changed again.
        if (fileMessageShown_) showMessage(QStringLiteral("図面に保存していない変更があります。"));
    }
    view_->update();
}

void DrawingWindow::syncWithDrawing() {
    const Drawing& d = cad_.drawing();
    // Another source, another file name or fewer objects than the scene holds means a replaced
    // drawing. With 10 items in the scene, a drawing of 8 reloads, one of 12 appends the 2 new
    // ones, and one of 10 is left alone. shownSource_ is only compared, never dereferenced.
    if (d.source.get() != shownSource_ || d.fileName != shownFile_ || d.size() < scene_.size()) {
        reload();
    } else if (d.size() > scene_.size()) {
        scene_.appendNew(d);
    }
}

void DrawingWindow::reload() {
    const Drawing& d = cad_.drawing();
    scene_.build(d);
    shownSource_ = d.source.get();
    shownFile_ = d.fileName;
    view_->setScene(&scene_);
    view_->zoomExtents();
    setModified(false);
    // setModified() returns early when the flag was already false, but the file name and the save
    // actions may still have changed, so the title is updated in any case.
    updateTitle();
    if (!hasDrawing()) showMessage(kNoDrawingMessage);
}

void DrawingWindow::setModified(bool modified) {
    if (modified_ == modified) return;
    modified_ = modified;
    updateTitle();
}

void DrawingWindow::updateTitle() {
    saveAction_->setEnabled(hasDrawing());
    saveAsAction_->setEnabled(hasDrawing());
    if (!hasDrawing()) {
        setWindowTitle(kNoDrawingTitle);
        return;
    }
    QString name = baseName(cad_.drawing().fileName);
    if (name.isEmpty()) name = QStringLiteral("Drawing1.dwg");
    setWindowTitle(modified_ ? name + QLatin1Char('*') : name);
}

void DrawingWindow::zoomExtents() {
    view_->zoomExtents();
}

// True means the caller may go on and drop the drawing or the window. Cancel gives false, and so
// does Yes when the save fails or is itself cancelled, so that unsaved changes are not lost that
// way. No leaves modified_ set: cancelling the file dialog afterwards still shows the drawing as
// changed.
bool DrawingWindow::maybeSave() {
    if (!modified_) return true;
    QString name = baseName(cad_.drawing().fileName);
    if (name.isEmpty()) name = QStringLiteral("Drawing1.dwg");
    switch ((hooks_.askSave ? hooks_.askSave : askSaveBox)(
        this, QStringLiteral("図面「%1」の変更を保存しますか？").arg(name))) {
        case QMessageBox::Yes:
            return save();
        case QMessageBox::No:
            return true;
        default:
            return false;
    }
}

void DrawingWindow::openWithDialog() {
    if (isPicking() || !maybeSave()) return;
    const QString path = (hooks_.openFileName ? hooks_.openFileName : openDialog)(this);
    if (!path.isEmpty()) openFile(path);
}

bool DrawingWindow::openFile(const QString& path) {
    if (isPicking()) return false;
    Drawing drawing;
    const std::string file = localPath(path);
    try {
        // Read into a local first, so a file that fails to parse leaves the CAD's drawing as it
        // was.
        drawing = readDxf(file);
    } catch (const std::exception& e) {
        const Text why = refusedDrawingMessage(file, judgeRefusedDrawing(file),
                                               dxf::messageInJapanese(e.what()));
        showError(toQString(why) +
                  (hasDrawing() ? QStringLiteral("\n\n表示中の図面はそのままです。") : QString()));
        return false;
    }
    cad_.open(std::move(drawing));
    reload();
    // Shown after reload(), which may put its own message in the status line.
    showFileMessage(QStringLiteral("図面を開きました: %1").arg(path));
    return true;
}

bool DrawingWindow::save() {
    if (!hasDrawing()) return false;
    const Text& file = cad_.drawing().fileName;
    if (file.empty()) return saveAs();
    return saveTo(toQString(file));
}

// Looks at an existing file only; a path that does not exist yet gives an empty answer, and
// trouble with its folder is found by folderProblem() after a failed write. A file of mode 0444
// has none of the three write bits and is refused even where isWritable() says yes.
QString DrawingWindow::whyNotWritable(const QString& path) const {
    const QFileInfo file(path);
    // A file without any write permission is read-only whoever runs the program (the
    // administrator may write it all the same, but should not by accident).
    const QFile::Permissions write = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    if (file.exists() && !file.isDir() && (!file.isWritable() || !(file.permissions() & write))) {
        return QStringLiteral("図面「%1」は読み取り専用のため、上書きできません。")
            .arg(file.fileName());
    }
    return {};
}

// The folder that cannot take the new file is named, not the file: it is the folder the user
// must change (or choose another).
static QString folderProblem(const QString& path) {
    const QString folder = QDir::toNativeSeparators(QFileInfo(path).absolutePath());
    const QFileInfo dir(QFileInfo(path).absolutePath());
    if (!dir.exists()) return QStringLiteral("フォルダー「%1」がありません。").arg(folder);
    if (!dir.isDir()) return QStringLiteral("「%1」はフォルダーではありません。").arg(folder);
    // Finds out by really creating a file, under a unique name put in place of the X's.
    // QTemporaryFile removes it again when probe goes out of scope.
    QTemporaryFile probe(QDir(dir.absoluteFilePath()).filePath(QStringLiteral(".quernel-XXXXXX")));
    if (!probe.open())
        return QStringLiteral("フォルダー「%1」に書き込めません（%2）。")
            .arg(folder, probe.errorString());
    return {};
}

// saveAs() calls saveTo(), which may come back here, so the user can try one place after another
// until a save succeeds, the offer is declined or the file dialog is cancelled.
bool DrawingWindow::offerSaveAs(const QString& why) {
    const bool again = (hooks_.askYesNo ? hooks_.askYesNo : yesNoBox)(
        this,
        QStringLiteral("図面を保存できませんでした。\n%1\n\n名前を付けて保存しますか？").arg(why));
    return again && saveAs();
}

bool DrawingWindow::saveAs() {
    QString suggestion = toQString(cad_.drawing().fileName);
    if (suggestion.isEmpty()) suggestion = QStringLiteral("Drawing1.dxf");
    QString path = (hooks_.saveFileName ? hooks_.saveFileName : saveDialog)(this, suggestion);
    if (path.isEmpty()) return false;
    // "plan" becomes "plan.dxf", while "plan.v2" already has a suffix and stays as typed.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".dxf");
    return saveTo(path);
}

bool DrawingWindow::saveTo(const QString& path) {
    if (const QString why = whyNotWritable(path); !why.isEmpty()) return offerSaveAs(why);
    try {
        writeDxf(cad_.drawing(), localPath(path));
    } catch (const std::exception& e) {
        // The folder is examined only once writing has failed. A folder problem can be solved by
        // another place, so Save As is offered; any other failure is just reported.
        if (const QString folder = folderProblem(path); !folder.isEmpty()) {
            showMessage(QStringLiteral("図面を保存できませんでした。"));
            return offerSaveAs(folder);
        }
        showError(QStringLiteral("図面を保存できませんでした。\n%1\n\n%2")
                      .arg(path, toQString(dxf::messageInJapanese(e.what()))));
        return false;
    }
    // Saved under another name, the drawing is that file from now on, as after AutoCAD's
    // Save As.
    const Text absolute = toText(QFileInfo(path).absoluteFilePath());
    const Text before = cad_.drawing().fileName;
    // A plain save passes the stored name back unchanged, so a drawing known as "plan.dxf" is not
    // renamed to its absolute path. The second test catches the same file given in another
    // spelling.
    if (toQString(before) != path && before != absolute) {
        cad_.renameDrawing(absolute);
        // Kept equal to the drawing's new name; otherwise the next syncWithDrawing() would take it
        // for a replaced drawing and reload, resetting the zoom.
        shownFile_ = absolute;
        emit drawingRenamed(toQString(before), toQString(absolute));
    }
    // Set directly, not through setModified(), because the title must follow a rename even when
    // nothing was modified.
    modified_ = false;
    updateTitle();
    showFileMessage(QStringLiteral("図面を保存しました: %1").arg(path));
    return true;
}

void DrawingWindow::keyPressEvent(QKeyEvent* event) {
    if (isPicking()) {
        // A key without a pick outcome gives no value and is handled by QMainWindow as usual.
        if (const std::optional<bool> accepted = pickKeyOutcome(event->key())) {
            endPick(*accepted);
            return;
        }
    }
    QMainWindow::keyPressEvent(event);
}

void DrawingWindow::closeEvent(QCloseEvent* event) {
    if (!maybeSave()) {
        event->ignore();
        return;
    }
    event->accept();
    // Reached only when the window really closes: if the user cancels the save question, a waiting
    // pick goes on.
    endPick(false);
}

}  // namespace quernel::cadsim
