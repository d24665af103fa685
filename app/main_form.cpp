#include "app/main_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCollator>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <algorithm>
#include <chrono>
#include <iostream>
#include <thread>
#include <utility>
#include <vector>

#include "app/clipboard_port.h"
#include "app/fonts.h"
#include "app/input_list_form.h"
#include "app/program.h"
#include "app/settings.h"
#include "app/text_tikan_form.h"
#include "common/qt/qt_text.h"
#include "grid/candidates.h"
#include "grid/convert_cells.h"
#include "grid/navigation.h"
#include "grid/replace.h"
#include "grid/snapshot.h"
#include "textconv/conversion.h"

namespace quernel {

namespace {

constexpr char16_t kCaption[] = u"Morv23_Quernel  2023.2.10";
constexpr char16_t kCandidatesReminder[] = u"入力候補表示 = [Ctrl+Space] / DblClick";

// Adds a handler behind whatever the grid's view already listens with, so that neither
// replaces the other.
template <class Signature, class Handler>
void listen(std::function<Signature>& slot, Handler handler) {
    if (!slot) {
        slot = std::move(handler);
        return;
    }
    slot = [previous = slot, handler = std::move(handler)](auto&&... args) {
        previous(args...);
        handler(args...);
    };
}

// A handler run by a control: an error that leaves it is shown and the program goes on. It is
// caught here, before it would unwind through Qt's own frames, which do not expect it.
template <class Handler>
auto guarded(Handler handler) {
    return [handler = std::move(handler)] {
        try {
            handler();
        } catch (const std::exception& e) {
            QuernelApplication::displayError(QString::fromUtf8(e.what()));
        }
    };
}

// The user locale's case-insensitive order.
void sortForUser(std::vector<Text>& list) {
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    sortCandidates(list, [&collator](const Text& a, const Text& b) {
        return collator.compare(QStringView(a.data(), static_cast<qsizetype>(a.size())),
                                QStringView(b.data(), static_cast<qsizetype>(b.size()))) < 0;
    });
}

QStringList toQStringList(const std::vector<Text>& list) {
    QStringList out;
    out.reserve(static_cast<qsizetype>(list.size()));
    for (const Text& t : list)
        out << toQString(t);
    return out;
}

// The primary display's size in pixels.
ScreenSize screenSize() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return ScreenSize{};
    return ScreenSize{screen->geometry().width(), screen->geometry().height()};
}

void inputMethodOff(QWidget* w) {
    w->setAttribute(Qt::WA_InputMethodEnabled, false);
}

// While it lives, the user's keys and mouse clicks for the given widgets (and their children)
// are dropped; everything else, repainting included, runs as usual.
class InputBlock : public QObject {
  public:
    InputBlock(std::initializer_list<QWidget*> widgets) : widgets_(widgets) {
        qApp->installEventFilter(this);
    }
    ~InputBlock() override { qApp->removeEventFilter(this); }
    InputBlock(const InputBlock&) = delete;
    InputBlock& operator=(const InputBlock&) = delete;

    bool eventFilter(QObject* watched, QEvent* e) override {
        switch (e->type()) {
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
            case QEvent::InputMethod:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::MouseMove:
            case QEvent::ContextMenu:
                break;
            default:
                return false;
        }
        if (!watched->isWidgetType()) return false;
        const auto* w = static_cast<const QWidget*>(watched);
        return std::any_of(widgets_.begin(), widgets_.end(), [w](const QWidget* blocked) {
            return w == blocked || blocked->isAncestorOf(w);
        });
    }

  private:
    std::vector<QWidget*> widgets_;
};

}  // namespace

TveskQRNForm::TveskQRNForm(QWidget* parent) : TveskQRNForm(defaultSettingsPath(), parent) {}

TveskQRNForm::TveskQRNForm(std::string settingsPath, QWidget* parent)
    : QWidget(parent, Qt::Window), settingsPath_(std::move(settingsPath)) {
    registerFontSubstitutions();
    setWindowTitle(toQString(kCaption));
    setFont(tahomaFont(11));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    setPalette(pal);
    setAutoFillBackground(true);
    resize(kClientWidth, kClientHeight);

    systemClipboard_ = std::make_unique<QtClipboardPort>();
    clipboard_ = systemClipboard_.get();
    keyboardState = [] { return QGuiApplication::queryKeyboardModifiers(); };
    clipboardWait = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    showMessage = [](const QString& text) {
        // No parent: the box is centred on the screen.
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Quernel"), text, QMessageBox::Ok);
        box.exec();
    };
    runModal = [](QDialog& dialog) { return dialog.exec(); };

    createControls();
    createPopupMenu();
    connectHandlers();
    layoutControls();
    FormCreate();
}

TveskQRNForm::~TveskQRNForm() {
    FormDestroy();
    // The view refers to grid1_, which goes before QWidget's destructor deletes the children.
    delete StringGrid1;
    StringGrid1 = nullptr;
}

std::string TveskQRNForm::defaultSettingsPath() {
    return settingsPathFor(QCoreApplication::applicationFilePath().toStdString());
}

void TveskQRNForm::createControls() {
    Button1 = new QPushButton(QStringLiteral("取得"), this);
    Button1->setGeometry(5, 3, 65, 32);
    Button2 = new QPushButton(QStringLiteral("更新 (Ctrl+Enter) "), this);
    Button2->setGeometry(71, 3, 99, 32);
    Button2->setEnabled(false);

    Panel2 = new QFrame(this);
    Panel2->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel2->setGeometry(171, 3, 131, 32);
    const auto spinnerEdit = [this](QRect place) {
        auto* edit = new QLineEdit(QStringLiteral("0"), Panel2);
        edit->setGeometry(place);
        edit->setAlignment(Qt::AlignCenter);
        edit->setReadOnly(true);
        edit->setFocusPolicy(Qt::ClickFocus);
        inputMethodOff(edit);
        return edit;
    };
    const auto spinner = [this](Qt::Orientation orientation, QRect place, QLineEdit* edit) {
        auto* updown = new UpDown(orientation, Panel2);
        updown->setGeometry(place);
        updown->setRange(0, 2);
        updown->setAssociate(edit);
        return updown;
    };
    Edit3 = spinnerEdit(QRect(9, 6, 29, 21));
    UpDown2 = spinner(Qt::Horizontal, QRect(36, 6, 33, 21), Edit3);
    Edit2 = spinnerEdit(QRect(75, 6, 23, 21));
    UpDown1 = spinner(Qt::Vertical, QRect(97, 6, 23, 21), Edit2);

    Panel1 = new QFrame(this);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setGeometry(303, 3, 278, 32);
    CheckBox2 = new QCheckBox(QStringLiteral("Enter:[→]"), Panel1);
    CheckBox2->setGeometry(8, 8, 64, 17);
    CheckBox3 = new QCheckBox(QStringLiteral("Enter:[↓]"), Panel1);
    CheckBox3->setGeometry(78, 4, 66, 25);
    CheckBox4 = new QCheckBox(QStringLiteral("a -> A"), Panel1);
    CheckBox4->setGeometry(142, 8, 58, 17);
    for (QCheckBox* box : {CheckBox2, CheckBox3, CheckBox4}) {
        // The boxes are sized for Windows' narrow gap between the box and its caption.
        box->setStyleSheet(QStringLiteral("QCheckBox { spacing: 3px; }"));
    }
    Label1 = new QLabel(QStringLiteral("許容"), Panel1);
    Label1->move(200, 9);
    Label1->adjustSize();
    Edit1 = new QLineEdit(QStringLiteral("0.1"), Panel1);
    Edit1->setGeometry(230, 4, 44, 24);
    Edit1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Edit1->setFont(tahomaFont(13));
    inputMethodOff(Edit1);

    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setText(QStringLiteral("UNDO"));
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setFocusPolicy(Qt::NoFocus);
    SpeedButton1->setGeometry(587, 3, 38, 32);

    StringGrid1 = new GridWidget(grid1_, this);
    StringGrid1->setFrameShape(QFrame::NoFrame);
    StringGrid1->setFont(gothicFont(13));

    Memo1 = new QPlainTextEdit(this);
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setFocusPolicy(Qt::ClickFocus);
    inputMethodOff(Memo1);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);

    StatusBar1 = new QStatusBar(this);
    const int widths[3] = {120, 120, 250};
    const Qt::Alignment alignments[3] = {Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignCenter,
                                         Qt::AlignCenter};
    for (int i = 0; i < 3; ++i) {
        StatusPanels[i] = new QLabel(StatusBar1);
        StatusPanels[i]->setFixedWidth(widths[i]);
        StatusPanels[i]->setAlignment(alignments[i]);
        StatusBar1->addWidget(StatusPanels[i]);
    }
    StatusPanels[2]->setText(toQString(kCandidatesReminder));
}

void TveskQRNForm::createPopupMenu() {
    PopupMenu1 = new QMenu(this);
    const auto entry = [this](const char* caption, bool enabled = true) {
        QAction* action = PopupMenu1->addAction(QString::fromUtf8(caption));
        action->setEnabled(enabled);
        return action;
    };
    N6 = entry("更新", false);
    N5 = PopupMenu1->addSeparator();
    N1 = entry("カット ( Ctrl + X )");
    N2 = entry("コピー ( Ctrl + C )");
    N3 = entry("ペースト ( Ctrl + V )");
    N4 = PopupMenu1->addSeparator();
    UNDO1 = entry("UNDO ( Ctrl + Z )", false);
    N7 = PopupMenu1->addSeparator();
    N21 = entry("置換");
    N20 = PopupMenu1->addSeparator();
    N8 = entry("全角->半角");
    N9 = entry("半角->全角");
    N10 = PopupMenu1->addSeparator();
    N11 = entry("半角カタカナ->全角");
    N12 = entry("半角数字->全角");
    N13 = entry("半角アルファベット->全角");
    N14 = entry("半角記号->全角");
    N15 = PopupMenu1->addSeparator();
    N16 = entry("全角カタカナ->半角");
    N17 = entry("全角数字->半角");
    N18 = entry("全角アルファベット->半角");
    N19 = entry("全角記号->半角");

    StringGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(StringGrid1, &QWidget::customContextMenuRequested, this, [this](QPoint p) {
        // A scroll area reports the position in its viewport's coordinates.
        PopupMenu1->popup(StringGrid1->viewport()->mapToGlobal(p));
    });
}

void TveskQRNForm::connectHandlers() {
    connect(Button1, &QPushButton::clicked, this, guarded([this] { Button1Click(); }));
    connect(Button2, &QPushButton::clicked, this, guarded([this] { Button2Click(); }));
    connect(SpeedButton1, &QToolButton::clicked, this, guarded([this] { SpeedButton1Click(); }));
    // toggled, not clicked: the exclusivity must also hold when the program sets a box.
    connect(CheckBox2, &QCheckBox::toggled, this, guarded([this] { CheckBox2Click(); }));
    connect(CheckBox3, &QCheckBox::toggled, this, guarded([this] { CheckBox3Click(); }));
    connect(UpDown1, &UpDown::clicked, this, guarded([this] { UpDown1Click(); }));
    connect(UpDown2, &UpDown::clicked, this, guarded([this] { UpDown2Click(); }));

    connect(N6, &QAction::triggered, this, guarded([this] { N6Click(); }));
    connect(N1, &QAction::triggered, this, guarded([this] { N1Click(); }));
    connect(N2, &QAction::triggered, this, guarded([this] { N2Click(); }));
    connect(N3, &QAction::triggered, this, guarded([this] { N3Click(); }));
    connect(UNDO1, &QAction::triggered, this, guarded([this] { UNDO1Click(); }));
    connect(N21, &QAction::triggered, this, guarded([this] { N21Click(); }));
    for (QAction* a : {N8, N9, N11, N12, N13, N14, N16, N17, N18, N19})
        connect(a, &QAction::triggered, this, guarded([this, a] { N8Click(a); }));

    listen(grid1_.onSelectCell,
           [this](std::int32_t c, std::int32_t r) { StringGrid1SelectCell(c, r); });
    listen(grid1_.onClick, [this] { StringGrid1Click(); });
    listen(grid1_.onSetEditText, [this](std::int32_t c, std::int32_t r, const Text& t) {
        StringGrid1SetEditText(c, r, t);
    });
    listen(grid1_.onGetEditText,
           [this](std::int32_t c, std::int32_t r) { StringGrid1GetEditText(c, r); });
    listen(grid1_.onFixedCellClick,
           [this](std::int32_t c, std::int32_t r) { StringGrid1FixedCellClick(c, r); });
    listen(grid1_.onKeyPress, [this](char16_t& ch) { StringGrid1KeyPress(ch); });
    listen(grid1_.onKeyUp, [this](int key, KeyModifiers mods) { StringGrid1KeyUp(key, mods); });
    listen(StringGrid1->onDrawCell,
           [this](QPainter& p, int c, int r, const QRect& area, DrawCellState s) {
               StringGrid1DrawCell(p, c, r, area, s);
           });
    listen(StringGrid1->onMouseDown, [this](Qt::MouseButton b, Qt::KeyboardModifiers m, QPoint p) {
        StringGrid1MouseDown(b, m, p.x(), p.y());
    });
    listen(StringGrid1->onMouseMove,
           [this](Qt::KeyboardModifiers m, QPoint p) { StringGrid1MouseMove(m, p.x(), p.y()); });
    listen(StringGrid1->onMouseUp, [this](Qt::MouseButton b, Qt::KeyboardModifiers m, QPoint p) {
        StringGrid1MouseUp(b, m, p.x(), p.y());
    });
    listen(StringGrid1->onDblClick, [this] { StringGrid1DblClick(); });

    // The snapshot grid shares the main grid's handlers; it never gets input, and the handlers
    // work on the main grid whichever grid raised them.
    listen(StringGrid2.onClick, [this] { StringGrid1Click(); });
    listen(StringGrid2.onFixedCellClick,
           [this](std::int32_t c, std::int32_t r) { StringGrid1FixedCellClick(c, r); });
    listen(StringGrid2.onKeyPress, [this](char16_t& ch) { StringGrid1KeyPress(ch); });
}

// Top row fixed; the grid stretches both ways; the log pane and the progress bar stretch
// across and keep their distance from the bottom; the status bar lies along the bottom edge.
void TveskQRNForm::layoutControls() {
    const int dw = width() - kClientWidth;
    const int dh = height() - kClientHeight;
    StringGrid1->setGeometry(8, 41, std::max(0, 619 + dw), std::max(0, 215 + dh));
    Memo1->setGeometry(0, 259 + dh, std::max(0, kClientWidth + dw), 61);
    ProgressBar1->setGeometry(0, 319 + dh, std::max(0, kClientWidth + dw), 12);
    StatusBar1->setGeometry(0, height() - kStatusBarHeight, width(), kStatusBarHeight);
}

void TveskQRNForm::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    layoutControls();
}

// ---- form events ---------------------------------------------------------------------------

void TveskQRNForm::FormCreate() {
    startCol = -1;
    startRow = -1;
    Memo1->clear();
    const StoredSettings settings = readSettings(settingsPath_);
    // Before the window is first shown its frame is not known yet; its outer size is then its
    // client size.
    const QSize window = frameGeometry().size();
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize screenSize = screen ? screen->geometry().size() : window;
    const WindowPosition at = placeWindow(settings.left, settings.top, screenSize.width(),
                                          screenSize.height(), window.width(), window.height());
    move(at.left, at.top);
    CheckBox2->setChecked(settings.chk2);
    CheckBox3->setChecked(settings.chk3);
    CheckBox4->setChecked(settings.chk4);
    Edit1->setText(toQString(settings.edt1));
    FUndoCells = new TUndoCells();
}

void TveskQRNForm::FormCloseQuery(bool& CanClose) {
    SettingsToSave settings;
    settings.left = x();
    settings.top = y();
    settings.chk2 = CheckBox2->isChecked();
    settings.chk3 = CheckBox3->isChecked();
    settings.chk4 = CheckBox4->isChecked();
    settings.edt1 = toText(Edit1->text());
    std::string reason;
    if (!writeSettings(settingsPath_, settings, &reason))
        std::cerr << "quernel: settings not saved: " << reason << std::endl;
    CanClose = true;
}

void TveskQRNForm::FormDestroy() {
    delete FUndoCells;
    FUndoCells = nullptr;
}

void TveskQRNForm::closeEvent(QCloseEvent* e) {
    bool canClose = true;
    FormCloseQuery(canClose);
    if (canClose)
        e->accept();
    else
        e->ignore();
}

void TveskQRNForm::CheckBox2Click() {
    if (CheckBox2->isChecked()) CheckBox3->setChecked(false);
}

void TveskQRNForm::CheckBox3Click() {
    if (CheckBox3->isChecked()) CheckBox2->setChecked(false);
}

// ---- handlers ---------------------------------------------------------------------------------

void TveskQRNForm::attachCad(AutomationPort& automation, WindowSystemPort& windows) {
    cadCommands_.reset();
    cadConnection_ = std::make_unique<CadConnection>(automation, windows);
    cadCommands_ =
        std::make_unique<CadCommands>(*cadConnection_, theModel(), grid1_, StringGrid2, *this,
                                      [this](const Text& s) { return StringGrid1->textWidth(s); });
}

void TveskQRNForm::Button1Click() {
    if (cadCommands_) cadCommands_->acquire();
}

void TveskQRNForm::Button2Click() {
    if (cadCommands_) cadCommands_->writeBack();
}

void TveskQRNForm::N6Click() {
    Button2Click();
}

void TveskQRNForm::N1Click() {
    copySelection();
    clearSelection();
}

void TveskQRNForm::N2Click() {
    copySelection();
}

void TveskQRNForm::N3Click() {
    pasteClipboard();
}

void TveskQRNForm::UNDO1Click() {
    undoWholeGrid();
}

void TveskQRNForm::N21Click() {
    if (TextTikanForm == nullptr) return;
    const GridRect sel = grid1_.selection();
    TextTikanForm->Edit1->setText(toQString(grid1_.cell(sel.Left, sel.Top)));
    TextTikanForm->centreOver(this);
    if (runModal(*TextTikanForm) != QDialog::Accepted) return;
    replaceSelection(grid1_, StringGrid2, selectionSnapshot, toText(TextTikanForm->Edit1->text()),
                     toText(TextTikanForm->Edit2->text()), TextTikanForm->CheckBox1->isChecked());
}

void TveskQRNForm::N8Click(QAction* Sender) {
    const std::pair<QAction*, const char*> entries[] = {
        {N8, "N8"},   {N9, "N9"},   {N11, "N11"}, {N12, "N12"}, {N13, "N13"},
        {N14, "N14"}, {N16, "N16"}, {N17, "N17"}, {N18, "N18"}, {N19, "N19"}};
    const auto entry = std::find_if(std::begin(entries), std::end(entries),
                                    [Sender](const auto& e) { return e.first == Sender; });
    if (entry == std::end(entries)) return;
    const std::optional<Conversion> conversion = conversionFor(entry->second);
    if (!conversion) return;
    copyGrid(grid1_, StringGrid2);
    // The window repaints while a long conversion runs, but the grid takes no input until it
    // ends: a text typed into a cell not yet converted would be overwritten, and another bulk
    // command would snapshot a half-converted grid for the whole-grid undo.
    const InputBlock block{StringGrid1, SpeedButton1};
    // One Yield for the whole selection, so that pending events run every few milliseconds
    // rather than after every list entry of every cell.
    const Yield yield([this] { processMessages(); });
    convertSelection(grid1_, grid1_.selection(),
                     [&](const Text& text) { return convert(*conversion, text, yield); });
}

void TveskQRNForm::SpeedButton1Click() {
    if (FUndoCells) FUndoCells->Undo(&grid1_);
}

void TveskQRNForm::UpDown1Click() {
    applyRowSpinner(grid1_, UpDown1->position());
}

void TveskQRNForm::UpDown2Click() {
    applyColSpinner(grid1_, UpDown2->position());
}

void TveskQRNForm::StringGrid1Click() {
    const std::int64_t v = grid1_.object(grid1_.col(), grid1_.row());
    if (edtColOld > 0 && edtRowOld > 0) syncSnapshotCell(grid1_, StringGrid2, edtColOld, edtRowOld);
    edtColOld = edtCol;
    edtRowOld = edtRow;
    if (grid1_.col() > 0 && grid1_.row() > 0) selectionSnapshot = editSelection;
    setStatusPanel(0, objectIdStatusText(v));
}

void TveskQRNForm::StringGrid1SelectCell(std::int32_t ACol, std::int32_t /*ARow*/) {
    if (const std::optional<Text> note = selectCellNote(grid1_, ACol, clickCol)) {
        if (StatusPanels[1]->text() != toQString(*note)) setStatusPanel(1, *note);
    }
    clickCol = ACol;
}

void TveskQRNForm::StringGrid1SetEditText(std::int32_t ACol, std::int32_t ARow,
                                          const Text& /*Value*/) {
    edtCol = ACol;
    edtRow = ARow;
    editSelection = grid1_.selection();
}

void TveskQRNForm::StringGrid1GetEditText(std::int32_t ACol, std::int32_t ARow) {
    if (FUndoCells) FUndoCells->Add(&grid1_, ACol, ARow);
}

void TveskQRNForm::StringGrid1FixedCellClick(std::int32_t ACol, std::int32_t ARow) {
    applyFixedCellClick(grid1_, ACol, ARow);
}

void TveskQRNForm::StringGrid1KeyPress(char16_t& Key) {
    const Qt::KeyboardModifiers mods = keyboardState ? keyboardState() : Qt::KeyboardModifiers();
    const KeyPressDecision d =
        decideKeyPress(Key, mods.testFlag(Qt::ControlModifier), mods.testFlag(Qt::ShiftModifier),
                       CheckBox4->isChecked());
    Key = d.character;
    if (!d.logLine.empty()) logLine(d.logLine);
    const EnterOption option = enterOption(CheckBox2->isChecked(), CheckBox3->isChecked());
    switch (d.action) {
        case KeyPressAction::None:
            break;
        case KeyPressAction::RunUpdate:
            if (Button2->isEnabled()) Button2Click();
            break;
        case KeyPressAction::ShowInputList:
            makeInputList();
            break;
        case KeyPressAction::MoveBackward:
            moveBackward(grid1_, option);
            break;
        case KeyPressAction::MoveForward:
            moveForward(grid1_, option);
            break;
        case KeyPressAction::UndoEditor:
            if (!grid1_.editorUndo()) logLine(kEditorUndoFailed);
            break;
    }
}

void TveskQRNForm::StringGrid1KeyUp(int Key, KeyModifiers Shift) {
    if (Key == KeyDelete) {
        logLine(u"[DELETE]");
        clearSelection();
        return;
    }
    if (!Shift.ctrl) return;
    switch (Key) {
        case 'C':
            copySelection();
            logLine(u"[Ctrl]+[C]");
            scrollLogToTop(false);
            break;
        case 'X':
            copySelection();
            logLine(u"[Ctrl]+[X]");
            clearSelection();
            scrollLogToTop(false);
            break;
        case 'V':
            logLine(u"[Ctrl]+[V]");
            pasteClipboard();
            break;
        case 'Z':
            logLine(u"[Ctrl]+[Z]");
            undoWholeGrid();
            break;
        case 'A':
            logLine(u"[Ctrl]+[A]");
            selectAll(grid1_);
            break;
        default:
            break;
    }
}

void TveskQRNForm::StringGrid1MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers /*Shift*/,
                                        int X, int Y) {
    if (Button != Qt::LeftButton) return;
    int col = -1;
    int row = -1;
    StringGrid1->mouseToCell(QPoint(X, Y), col, row);
    if (isDragStartCell(grid1_, col, row)) {
        startCol = col;
        startRow = row;
    }
}

void TveskQRNForm::StringGrid1MouseMove(Qt::KeyboardModifiers /*Shift*/, int X, int Y) {
    int col = -1;
    int row = -1;
    StringGrid1->mouseToCell(QPoint(X, Y), col, row);
    const std::optional<GridRect> rect =
        dragSelection(grid1_, startCol, startRow, moveCol, moveRow, col, row);
    if (!rect) return;
    grid1_.setSelection(*rect);
    grid1_.invalidate();
    moveCol = col;
    moveRow = row;
}

void TveskQRNForm::StringGrid1MouseUp(Qt::MouseButton /*Button*/, Qt::KeyboardModifiers /*Shift*/,
                                      int /*X*/, int /*Y*/) {
    startCol = -1;
    startRow = -1;
    grid1_.invalidate();
}

void TveskQRNForm::StringGrid1DrawCell(QPainter& Canvas, std::int32_t ACol, std::int32_t ARow,
                                       const QRect& Rect, DrawCellState State) {
    if (State.fixed || hasDrawingTextForPaint(ACol)) return;
    const QPalette& pal = StringGrid1->palette();
    Canvas.fillRect(Rect.adjusted(-4, 0, 1, 1), QApplication::palette().color(QPalette::Button));
    const bool highlighted = State.selected && !State.focused;
    Canvas.setPen(pal.color(highlighted ? QPalette::HighlightedText : QPalette::Text));
    Canvas.drawText(Rect,
                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic,
                    toQString(grid1_.cell(ACol, ARow)));
}

void TveskQRNForm::StringGrid1DblClick() {
    logLine(u"[DblClick]");
    makeInputList();
}

// Asked for every cell painted, the answer would scan a column of a large table once per cell;
// it is kept per column until the grid next changes (every change counts as a repaint request).
bool TveskQRNForm::hasDrawingTextForPaint(std::int32_t col) {
    if (grid1_.updating() || col < 0 || col >= grid1_.colCount())
        return columnHasDrawingText(grid1_, col);
    if (drawingTextGeneration_ != grid1_.repaintCount() ||
        drawingTextColumns_.size() != static_cast<std::size_t>(grid1_.colCount())) {
        drawingTextColumns_.assign(static_cast<std::size_t>(grid1_.colCount()), -1);
        drawingTextGeneration_ = grid1_.repaintCount();
    }
    signed char& known = drawingTextColumns_[static_cast<std::size_t>(col)];
    if (known < 0) known = columnHasDrawingText(grid1_, col) ? 1 : 0;
    return known == 1;
}

// ---- grid commands ---------------------------------------------------------------------------

void TveskQRNForm::setClipboard(ClipboardPort* port) {
    clipboard_ = port ? port : systemClipboard_.get();
}

ClipboardPort& TveskQRNForm::clipboard() {
    return *clipboard_;
}

void TveskQRNForm::copySelection() {
    const std::optional<Text> text = quernel::copySelection(grid1_, clipboard(), clipboardWait);
    if (!text) {
        showMessage(toQString(kClipboardCopyFailed));
        return;
    }
    Memo1->setPlainText(toQString(*text));
    // The text ends with a line break, so the pane's last line is empty.
    const QTextDocument* doc = Memo1->document();
    logLineOpen_ = doc->blockCount() > 1 && doc->lastBlock().text().isEmpty();
}

void TveskQRNForm::clearSelection() {
    quernel::clearSelection(grid1_, StringGrid2, selectionSnapshot);
}

void TveskQRNForm::pasteClipboard() {
    quernel::pasteClipboard(grid1_, StringGrid2, selectionSnapshot, clipboard());
}

void TveskQRNForm::undoWholeGrid() {
    setUndoEntryEnabled(true);
    quernel::undoWholeGrid(grid1_, StringGrid2, selectionSnapshot);
}

void TveskQRNForm::scrollLogToTop(bool focus) {
    QTextCursor caret = Memo1->textCursor();
    const int line = caret.blockNumber();
    QScrollBar* bar = Memo1->verticalScrollBar();
    caret.movePosition(QTextCursor::Start);
    Memo1->setTextCursor(caret);
    bar->setValue(bar->value() - line);
    if (focus) Memo1->setFocus();
}

bool TveskQRNForm::makeInputList() {
    std::vector<Text> list = candidateTexts(grid1_, grid1_.col());
    if (list.empty() || InputListForm == nullptr) return false;
    sortForUser(list);
    QListWidget* box = InputListForm->ListBox1;
    box->clear();
    box->addItems(toQStringList(list));
    box->setCurrentRow(0);
    list.clear();

    const QPoint p = cellScreenPoint();
    const QSize outer = InputListForm->frameGeometry().size();
    const ScreenPoint at = popupPosition(ScreenPoint{p.x(), p.y()},
                                         ScreenSize{outer.width(), outer.height()}, screenSize());
    InputListForm->move(at.x, at.y);

    QString value;
    if (runModal(*InputListForm) == QDialog::Accepted) {
        const QListWidgetItem* item = box->currentItem();
        if (item && item->isSelected()) value = item->text();
    }
    if (!value.isEmpty()) grid1_.setCell(grid1_.col(), grid1_.row(), toText(value));
    return true;
}

QPoint TveskQRNForm::cellScreenPoint() const {
    const ScreenPoint p = cellPointInGrid(grid1_, ScreenPoint{StringGrid1->x(), StringGrid1->y()});
    return StringGrid1->viewport()->mapToGlobal(QPoint(p.x, p.y));
}

// ---- what acquisition and write-back need of the window --------------------------------------

void TveskQRNForm::logLine(const Text& line) {
    if (!logLineOpen_) {
        Memo1->appendPlainText(toQString(line));
        return;
    }
    // The empty last line of a copied text takes the line, as in an edit control, instead of
    // leaving a blank line above it.
    logLineOpen_ = false;
    QTextCursor end(Memo1->document());
    end.movePosition(QTextCursor::End);
    end.insertText(toQString(line));
    Memo1->setTextCursor(end);
    Memo1->ensureCursorVisible();
}

void TveskQRNForm::clearLog() {
    Memo1->clear();
    logLineOpen_ = false;
}

void TveskQRNForm::setProgressMax(std::int32_t max) {
    // A range of 0 to 0 would make Qt show a busy animation instead of an empty bar.
    ProgressBar1->setRange(0, std::max(1, max));
}

void TveskQRNForm::setProgress(std::int32_t position) {
    ProgressBar1->setValue(std::clamp(position, ProgressBar1->minimum(), ProgressBar1->maximum()));
}

void TveskQRNForm::stepProgress() {
    if (ProgressBar1->value() < ProgressBar1->maximum())
        ProgressBar1->setValue(ProgressBar1->value() + 1);
}

void TveskQRNForm::setStatusPanel(int panel, const Text& text) {
    if (panel >= 0 && panel < static_cast<int>(StatusPanels.size()))
        StatusPanels[static_cast<std::size_t>(panel)]->setText(toQString(text));
}

void TveskQRNForm::processMessages() {
    if (sinceMessages_.isValid() && sinceMessages_.elapsed() < 10) return;
    QCoreApplication::processEvents();
    sinceMessages_.start();
}

void TveskQRNForm::setCaption(const Text& caption) {
    setWindowTitle(toQString(caption));
}

void TveskQRNForm::minimizeMainWindow() {
    showMinimized();
}

void TveskQRNForm::restoreMainWindow() {
    showNormal();
    raise();
    activateWindow();
}

void TveskQRNForm::setSpinnerPositionsToZero() {
    UpDown1->setPosition(0);
    UpDown2->setPosition(0);
}

void TveskQRNForm::setSpinnersEnabled(bool rows, bool cols) {
    UpDown1->setEnabled(rows);
    UpDown2->setEnabled(cols);
}

void TveskQRNForm::setUpdateEnabled(bool enabled) {
    Button2->setEnabled(enabled);
    N6->setEnabled(enabled);
}

void TveskQRNForm::setUndoEntryEnabled(bool enabled) {
    UNDO1->setEnabled(enabled);
}

Text TveskQRNForm::toleranceText() {
    return toText(Edit1->text());
}

}  // namespace quernel
