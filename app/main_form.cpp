#include "app/main_form.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCollator>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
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
#include "app/up_down.h"
#include "common/qt/qt_text.h"
#include "grid/candidates.h"
#include "grid/navigation.h"
#include "grid/qt/grid_widget.h"
#include "textconv/conversion.h"
#include "textconv/text_codes.h"

#ifdef QUERNEL_XLSX
#include "tablefile/grid_workbook.h"
#endif

namespace quernel {

namespace {

constexpr char16_t kCaption[] = u"Morv23_Quernel  2023.2.10";
constexpr char16_t kCandidatesReminder[] = u"入力候補表示 = [Ctrl+Space] / DblClick";

// The designed places the layout starts from: the grid's top edge and height, the gap to the
// log pane below it, the log pane's height and the right edge of the top row's last control.
constexpr int kGridTop = 41;
constexpr int kGridHeight = 215;
constexpr int kLogGap = 3;
constexpr int kLogHeight = 61;
constexpr int kTopRowRight = 587 + 38;
constexpr int kStatusBarHeight = 19;

#ifdef QUERNEL_XLSX
constexpr bool kExcelBuilt = true;
#else
constexpr bool kExcelBuilt = false;
#endif

// Where a workbook of this table is offered first: beside the drawing, under its name.
QString suggestedWorkbook(const QString& drawing) {
    const QFileInfo file(drawing);
    if (drawing.isEmpty() || !file.dir().exists()) return QStringLiteral("table.xlsx");
    return file.dir().filePath(file.completeBaseName() + QStringLiteral(".xlsx"));
}

#ifdef QUERNEL_XLSX
// A workbook's shape for a message: rows and columns as the spreadsheet shows them, the header
// included.
QString shapeText(std::size_t rows, std::size_t cols, bool atLeast = false) {
    const QString more = atLeast ? QStringLiteral(" 以上") : QString();
    return QStringLiteral("%1 行%3 × %2 列%3").arg(rows).arg(cols).arg(more);
}
#endif

// The gap between the grid and the log pane, which the user drags to share out the height the
// window has beyond its designed size.
class BorderHandle : public QWidget {
  public:
    BorderHandle(QWidget* parent, std::function<void(int y)> dragged)
        : QWidget(parent), dragged_(std::move(dragged)) {
        setCursor(Qt::SplitVCursor);
        setToolTip(QStringLiteral(
            "ウィンドウを標準より高くしたとき、ここをドラッグして一覧とログ欄の高さを配分します"));
    }

  protected:
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) grab_ = e->position().toPoint().y();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (grab_ && (e->buttons() & Qt::LeftButton))
            dragged_(mapToParent(e->position().toPoint()).y() - *grab_);
    }
    void mouseReleaseEvent(QMouseEvent*) override { grab_.reset(); }

  private:
    std::function<void(int y)> dragged_;
    std::optional<int> grab_;  // where in the handle the button went down
};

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

// The area windows may use on the screen that shows the point (the primary one when none
// does), in pixels.
ScreenArea availableArea(QPoint p) {
    const QScreen* screen = QGuiApplication::screenAt(p);
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return ScreenArea{0, 0, 1 << 20, 1 << 20};
    const QRect a = screen->availableGeometry();
    return ScreenArea{a.x(), a.y(), a.width(), a.height()};
}

// A status-bar panel as designed: its designed width where the bar has room, narrower down to
// what its widest text needs where it has not (a small window), and sunken, so that two panels
// never run together and none is covered.
class StatusPanel : public QLabel {
  public:
    StatusPanel(QWidget* parent, int designed, QString widest)
        : QLabel(parent), designed_(designed), widest_(std::move(widest)) {
        setFrameStyle(QFrame::Panel | QFrame::Sunken);
        resize(designed_, height());
    }
    QSize sizeHint() const override { return {designed_, QLabel::sizeHint().height()}; }
    QSize minimumSizeHint() const override {
        const int needed = fontMetrics().horizontalAdvance(widest_) + 2 * frameWidth() + 6;
        return {std::min(designed_, needed), QLabel::minimumSizeHint().height()};
    }

  private:
    int designed_;
    QString widest_;
};

// A quoted text for a log line: on one line, and cut where it would run long.
Text quotedForLog(const Text& text) {
    constexpr std::size_t kLongest = 30;
    Text out;
    for (const char16_t c : text.substr(0, kLongest))
        out += c < u' ' ? u' ' : c;
    if (text.size() > kLongest) out += u'…';
    return u"「" + out + u"」";
}

void inputMethodOff(QWidget* w) {
    w->setAttribute(Qt::WA_InputMethodEnabled, false);
}

// A control under its name, so that it can be found by it (findChild).
template <class Control>
Control* named(Control* control, const char* name) {
    control->setObjectName(QString::fromLatin1(name));
    return control;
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
    : QWidget(parent, Qt::Window),
      settingsPath_(std::move(settingsPath)),
      table_(*this, [this](const Text& s) { return StringGrid1->textWidth(s); }),
      logShare_(kDefaultLogShare) {
    table_.setObserver(this);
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
    keyboardState_ = [] { return QGuiApplication::queryKeyboardModifiers(); };
    clipboardWait_ = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    showMessage_ = [](const QString& text) {
        // No parent: the box is centred on the screen.
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Quernel"), text, QMessageBox::Ok);
        box.exec();
    };
    runModal_ = [](QDialog& dialog) { return dialog.exec(); };
    askUnwritten_ = [this](const QString& text, bool closing) {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Quernel"), text,
                        QMessageBox::NoButton, this);
        QPushButton* write = box.addButton(
            closing ? QStringLiteral("更新してから閉じる") : QStringLiteral("更新してから取得"),
            QMessageBox::AcceptRole);
        QPushButton* discard = box.addButton(
            closing ? QStringLiteral("破棄して閉じる") : QStringLiteral("破棄して取得"),
            QMessageBox::DestructiveRole);
        QPushButton* cancel = box.addButton(QStringLiteral("キャンセル"), QMessageBox::RejectRole);
        box.setDefaultButton(write);
        box.setEscapeButton(cancel);
        box.exec();
        if (box.clickedButton() == write) return UnwrittenAnswer::WriteBack;
        if (box.clickedButton() == discard) return UnwrittenAnswer::Discard;
        return UnwrittenAnswer::Cancel;
    };
    askFileName_ = [this](bool save, const QString& suggested) {
        const QString filter = QStringLiteral("Excel ブック (*.xlsx)");
        return save ? QFileDialog::getSaveFileName(this, QStringLiteral("Excel に書き出す"),
                                                   suggested, filter)
                    : QFileDialog::getOpenFileName(this, QStringLiteral("Excel から読み込む"),
                                                   suggested, filter);
    };

    createControls();
    createPopupMenu();
    connectHandlers();
    // Every control of the top row within reach, and the grid with its header row, a data row
    // and its scroll bar.
    const int gridMinimum =
        2 * (table_.session().grid().defaultRowHeight() + StringGrid::GridLineWidth) +
        style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 1;
    // The status bar's panels, at their narrowest, fit too.
    setMinimumSize(std::max(kTopRowRight + 5, StatusBar1->minimumSizeHint().width()),
                   kClientHeight - kGridHeight + gridMinimum);
    layoutControls();
    FormCreate();
}

TveskQRNForm::~TveskQRNForm() {
    FormDestroy();
    // The view refers to the table's grid, which goes before QWidget's destructor deletes the
    // children.
    delete StringGrid1;
    StringGrid1 = nullptr;
}

std::string TveskQRNForm::defaultSettingsPath() {
    return settingsPathFor(QCoreApplication::applicationFilePath().toStdString());
}

void TveskQRNForm::createControls() {
    Button1 = named(new QPushButton(QStringLiteral("取得"), this), "Button1");
    Button1->setGeometry(5, 3, 65, 32);
    Button2 = named(new QPushButton(QStringLiteral("更新 (Ctrl+Enter) "), this), "Button2");
    Button2->setGeometry(71, 3, 99, 32);
    Button2->setEnabled(false);

    Panel2 = named(new QFrame(this), "Panel2");
    Panel2->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel2->setGeometry(171, 3, 131, 32);
    const auto spinnerEdit = [this](const char* name, QRect place) {
        auto* edit = named(new QLineEdit(QStringLiteral("0"), Panel2), name);
        edit->setGeometry(place);
        edit->setAlignment(Qt::AlignCenter);
        edit->setReadOnly(true);
        edit->setFocusPolicy(Qt::ClickFocus);
        inputMethodOff(edit);
        return edit;
    };
    const auto spinner = [this](const char* name, Qt::Orientation orientation, QRect place,
                                QLineEdit* edit) {
        auto* updown = named(new UpDown(orientation, Panel2), name);
        updown->setGeometry(place);
        updown->setRange(0, 2);
        updown->setAssociate(edit);
        return updown;
    };
    Edit3 = spinnerEdit("Edit3", QRect(9, 6, 29, 21));
    UpDown2 = spinner("UpDown2", Qt::Horizontal, QRect(36, 6, 33, 21), Edit3);
    Edit2 = spinnerEdit("Edit2", QRect(75, 6, 23, 21));
    UpDown1 = spinner("UpDown1", Qt::Vertical, QRect(97, 6, 23, 21), Edit2);
    const QString fixedCols =
        QStringLiteral("左端に固定する列の数（0～2）: スクロールしても見出しの列と一緒に残ります");
    const QString fixedRows =
        QStringLiteral("上端に固定する行の数（0～2）: スクロールしても見出しの行と一緒に残ります");
    for (QWidget* w : {static_cast<QWidget*>(Edit3), static_cast<QWidget*>(UpDown2)})
        w->setToolTip(fixedCols);
    for (QWidget* w : {static_cast<QWidget*>(Edit2), static_cast<QWidget*>(UpDown1)})
        w->setToolTip(fixedRows);

    Panel1 = named(new QFrame(this), "Panel1");
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setGeometry(303, 3, 278, 32);
    CheckBox2 = named(new QCheckBox(QStringLiteral("Enter:[→]"), Panel1), "CheckBox2");
    CheckBox2->setGeometry(8, 8, 64, 17);
    CheckBox3 = named(new QCheckBox(QStringLiteral("Enter:[↓]"), Panel1), "CheckBox3");
    CheckBox3->setGeometry(78, 4, 66, 25);
    CheckBox4 = named(new QCheckBox(QStringLiteral("a -> A"), Panel1), "CheckBox4");
    CheckBox4->setGeometry(142, 8, 58, 17);
    for (QCheckBox* box : {CheckBox2, CheckBox3, CheckBox4}) {
        // The boxes are sized for Windows' narrow gap between the box and its caption.
        box->setStyleSheet(QStringLiteral("QCheckBox { spacing: 3px; }"));
    }
    CheckBox2->setToolTip(QStringLiteral("Enter で右のセルへ進みます（行の終わりでは次の行へ）"));
    CheckBox3->setToolTip(QStringLiteral("Enter で下のセルへ進みます（列の終わりでは次の列へ）"));
    CheckBox4->setToolTip(QStringLiteral("セルに入力した半角の英小文字 a～z を大文字にします"));
    Label1 = named(new QLabel(QStringLiteral("許容"), Panel1), "Label1");
    Label1->move(200, 9);
    Label1->adjustSize();
    Edit1 = named(new QLineEdit(QStringLiteral("0.1"), Panel1), "Edit1");
    Edit1->setGeometry(230, 4, 44, 24);
    Edit1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Edit1->setFont(tahomaFont(13));
    inputMethodOff(Edit1);
    const QString tolerance = QStringLiteral(
        "許容: これより近い罫線を同じ位置とみなす距離（図面の単位）。取得のときに使います");
    Label1->setToolTip(tolerance);
    Edit1->setToolTip(tolerance);
    Button1->setToolTip(QStringLiteral("図面で表を選んで読み込みます"));
    Button2->setToolTip(QStringLiteral("編集したセル（薄い黄色）を図面に書き込みます"));

    SpeedButton1 = named(new QToolButton(this), "SpeedButton1");
    SpeedButton1->setText(QStringLiteral("UNDO"));
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setFocusPolicy(Qt::NoFocus);
    SpeedButton1->setGeometry(587, 3, 38, 32);
    SpeedButton1->setToolTip(QStringLiteral(
        "セル内編集の UNDO: 最後に編集を始めたセルを、編集を始める前の文字に戻します。\n"
        "押すたびに 1 つ前の編集へ戻ります。貼り付けや削除などの一括編集は Ctrl+Z で戻します。"));

    StringGrid1 = named(new GridWidget(table_.session().grid(), this), "StringGrid1");
    StringGrid1->setFrameShape(QFrame::NoFrame);
    StringGrid1->setFont(gothicFont(13));

    Memo1 = named(new QPlainTextEdit(this), "Memo1");
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setFocusPolicy(Qt::ClickFocus);
    inputMethodOff(Memo1);

    ProgressBar1 = named(new QProgressBar(this), "ProgressBar1");
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);

    StatusBar1 = named(new QStatusBar(this), "StatusBar1");
    const int widths[3] = {120, 120, 250};
    const Qt::Alignment alignments[3] = {Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignCenter,
                                         Qt::AlignCenter};
    // The widest text each panel shows: an object id of 12 hexadecimal digits, the note, the
    // reminder.
    const QString widest[3] = {QStringLiteral(" ID = 000000000000"), QStringLiteral("新規作成不可"),
                               toQString(kCandidatesReminder)};
    for (int i = 0; i < 3; ++i) {
        StatusPanels[i] = new StatusPanel(StatusBar1, widths[i], widest[i]);
        StatusPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        StatusPanels[i]->setAlignment(alignments[i]);
        StatusBar1->addWidget(StatusPanels[i]);
    }
    StatusPanels[2]->setText(toQString(kCandidatesReminder));
    PendingPanel =
        named(new StatusPanel(StatusBar1, 90, QStringLiteral("未更新 99999 件")), "PendingPanel");
    PendingPanel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    PendingPanel->setToolTip(QStringLiteral("図面にまだ書き込んでいないセルの数"));
    StatusBar1->addWidget(PendingPanel, 1);
    CheckBox5 = named(new QCheckBox(QStringLiteral("MTEXT"), StatusBar1), "CheckBox5");
    CheckBox5->setToolTip(QStringLiteral("MTEXT（複数行文字）もセルの文字として取得します"));
    CheckBox5->setChecked(true);
    CheckBox5->setFocusPolicy(Qt::NoFocus);
    StatusBar1->addPermanentWidget(CheckBox5);

    LogSplitter = named(new BorderHandle(this, [this](int y) { dragLogBorder(y); }), "LogSplitter");
    pendingTimer_ = new QTimer(this);
    pendingTimer_->setSingleShot(true);
    pendingTimer_->setInterval(0);
    connect(pendingTimer_, &QTimer::timeout, this, [this] { refreshPendingMarks(); });
}

void TveskQRNForm::createPopupMenu() {
    PopupMenu1 = named(new QMenu(this), "PopupMenu1");
    const auto entry = [this](const char* name, const QString& caption, bool enabled = true) {
        QAction* action = named(PopupMenu1->addAction(caption), name);
        action->setEnabled(enabled);
        return action;
    };
    const auto separator = [this](const char* name) {
        return named(PopupMenu1->addSeparator(), name);
    };
    N6 = entry("N6", QStringLiteral("更新"), false);
    N5 = separator("N5");
    N1 = entry("N1", QStringLiteral("カット ( Ctrl + X )"));
    N2 = entry("N2", QStringLiteral("コピー ( Ctrl + C )"));
    N3 = entry("N3", QStringLiteral("ペースト ( Ctrl + V )"));
    N4 = separator("N4");
    UNDO1 = entry("UNDO1", QStringLiteral("UNDO ( Ctrl + Z )"), false);
    UNDO1->setToolTip(QStringLiteral(
        "表全体の UNDO: 最後の貼り付け・削除・切り取り・置換・変換の前の表に戻します"));
    PopupMenu1->setToolTipsVisible(true);
    // Usable whenever the whole-grid undo would change something.
    connect(PopupMenu1, &QMenu::aboutToShow, this,
            [this] { UNDO1->setEnabled(table_.session().wholeGridUndoChangesCells()); });
    N7 = separator("N7");
    N21 = entry("N21", QStringLiteral("置換"));
    N20 = separator("N20");
    for (std::size_t i = 0; i < conversionEntries.size(); ++i) {
        const ConversionEntry& conversion = conversionEntries[i];
        if (!conversion.separatorBefore.empty())
            separator(std::string(conversion.separatorBefore).c_str());
        conversionActions_[i] =
            entry(std::string(conversion.entry).c_str(), toQString(conversion.caption));
    }
    N24 = separator("N24");
    N22 = entry("N22", QStringLiteral("Excel に書き出す…"), kExcelBuilt);
    N23 = entry("N23", QStringLiteral("Excel から読み込む…"), kExcelBuilt);
    if (!kExcelBuilt) {
        for (QAction* a : {N22, N23})
            a->setToolTip(QStringLiteral("この版の Quernel は Excel ブックを扱えません"));
    }
    // Here rather than beside "MTEXT": the status bar has no room left at the designed width.
    N25 = separator("N25");
    N26 = entry("N26", QStringLiteral("%%c・%%d・%%p を記号で表示 (⌀ ° ±)"));
    N26->setCheckable(true);
    N26->setChecked(true);
    N26->setToolTip(
        QStringLiteral("取得のとき、文字（TEXT）の %%c・%%d・%%p・%%%・%%nnn を AutoCAD が"
                       "描く記号（⌀・°・±・%）で表示し、更新のときは入力された ⌀・°・± を"
                       "コードに戻して書き込みます。%%u・%%o（下線・上線）はセルに出さず、"
                       "文字全体を囲んでいれば書き換えた文字も囲みます。外すと次の取得から"
                       "コードを書かれたまま表示し、書き込みます。"));
    PopupMenu1->setToolTipsVisible(true);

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
    connect(CheckBox5, &QCheckBox::toggled, this, guarded([this] { CheckBox5Click(); }));
    connect(N26, &QAction::toggled, this, guarded([this] { N26Click(); }));
    connect(UpDown1, &UpDown::clicked, this, guarded([this] { UpDown1Click(); }));
    connect(UpDown2, &UpDown::clicked, this, guarded([this] { UpDown2Click(); }));

    connect(N6, &QAction::triggered, this, guarded([this] { N6Click(); }));
    connect(N1, &QAction::triggered, this, guarded([this] { N1Click(); }));
    connect(N2, &QAction::triggered, this, guarded([this] { N2Click(); }));
    connect(N3, &QAction::triggered, this, guarded([this] { N3Click(); }));
    connect(UNDO1, &QAction::triggered, this, guarded([this] { UNDO1Click(); }));
    connect(N21, &QAction::triggered, this, guarded([this] { N21Click(); }));
    connect(N22, &QAction::triggered, this, guarded([this] { N22Click(); }));
    connect(N23, &QAction::triggered, this, guarded([this] { N23Click(); }));
    for (QAction* a : conversionActions_)
        connect(a, &QAction::triggered, this, guarded([this, a] { N8Click(a); }));

    StringGrid& grid = table_.session().grid();
    listen(grid.onSelectCell,
           [this](std::int32_t c, std::int32_t r) { StringGrid1SelectCell(c, r); });
    listen(grid.onClick, [this] { StringGrid1Click(); });
    listen(grid.onSetEditText, [this](std::int32_t c, std::int32_t r, const Text& t) {
        StringGrid1SetEditText(c, r, t);
    });
    listen(grid.onGetEditText,
           [this](std::int32_t c, std::int32_t r) { StringGrid1GetEditText(c, r); });
    listen(grid.onFixedCellClick,
           [this](std::int32_t c, std::int32_t r) { StringGrid1FixedCellClick(c, r); });
    listen(grid.onKeyPress, [this](char16_t& ch) { StringGrid1KeyPress(ch); });
    listen(grid.onKeyUp, [this](int key, KeyModifiers mods) { StringGrid1KeyUp(key, mods); });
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
    StringGrid1->cellBackground = [this](int c, int r) -> std::optional<QColor> {
        if (table_.isPending(c, r)) return PendingColor;
        return std::nullopt;
    };
    listen(grid.onRepaint, [this] {
        if (!pendingTimer_->isActive()) pendingTimer_->start();
    });

    // The snapshot grid shares the main grid's handlers; it never gets input, and the handlers
    // work on the main grid whichever grid raised them.
    StringGrid& snapshot = table_.session().snapshotGrid();
    listen(snapshot.onClick, [this] { StringGrid1Click(); });
    listen(snapshot.onFixedCellClick,
           [this](std::int32_t c, std::int32_t r) { StringGrid1FixedCellClick(c, r); });
    listen(snapshot.onKeyPress, [this](char16_t& ch) { StringGrid1KeyPress(ch); });
}

// Top row fixed; the grid stretches both ways; the log pane and the progress bar stretch
// across and keep their distance from the bottom; the status bar lies along the bottom edge.
// Of the height beyond the designed size the log pane takes its share, the grid the rest; at the
// designed size and below, the log pane keeps its designed height.
void TveskQRNForm::layoutControls() {
    const int dw = width() - kClientWidth;
    const int dh = height() - kClientHeight;
    const int logExtra = dh > 0 ? static_cast<int>(std::int64_t{dh} * logShare_ / 100) : 0;
    const int gridHeight = std::max(0, kGridHeight + dh - logExtra);
    StringGrid1->setGeometry(8, kGridTop, std::max(0, 619 + dw), gridHeight);
    const int logTop = kGridTop + kGridHeight + kLogGap + dh - logExtra;
    LogSplitter->setGeometry(0, logTop - kLogGap, std::max(0, width()), kLogGap);
    Memo1->setGeometry(0, logTop, std::max(0, kClientWidth + dw), kLogHeight + logExtra);
    ProgressBar1->setGeometry(0, 319 + dh, std::max(0, kClientWidth + dw), 12);
    StatusBar1->setGeometry(0, height() - kStatusBarHeight, width(), kStatusBarHeight);
}

void TveskQRNForm::setLogShare(std::int32_t percent) {
    logShare_ = std::clamp(percent, 0, 100);
    layoutControls();
}

void TveskQRNForm::dragLogBorder(int y) {
    const int dh = height() - kClientHeight;
    if (dh <= 0) return;  // no height beyond the design to share out
    // The log pane's top follows the pointer, between its designed place and the grid's.
    const int designedTop = kGridTop + kGridHeight + kLogGap + dh;
    const int extra = std::clamp(designedTop - (y + kLogGap), 0, dh);
    setLogShare(static_cast<std::int32_t>((std::int64_t{extra} * 100 + dh / 2) / dh));
}

void TveskQRNForm::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    layoutControls();
}

// ---- form events ---------------------------------------------------------------------------

void TveskQRNForm::FormCreate() {
    // The session starts with no drag under way (startCol and startRow at -1).
    Memo1->clear();
    const StoredSettings settings = readSettings(settingsPath_);
    const QScreen* screen = QGuiApplication::primaryScreen();
    // The size the user left it at, within the screen and not below the smallest.
    if (settings.width || settings.height) {
        const QSize room = screen ? screen->availableGeometry().size() : QSize(1 << 20, 1 << 20);
        const auto within = [](std::optional<std::int32_t> saved, int designed, int least,
                               int most) {
            return std::clamp(saved.value_or(designed), least, std::max(least, most));
        };
        resize(within(settings.width, kClientWidth, minimumWidth(), room.width()),
               within(settings.height, kClientHeight, minimumHeight(), room.height()));
    }
    // Before the window is first shown its frame is not known yet; its outer size is then its
    // client size.
    const QSize window = frameGeometry().size();
    const QSize screenSize = screen ? screen->geometry().size() : window;
    const WindowPosition at = placeWindow(settings.left, settings.top, screenSize.width(),
                                          screenSize.height(), window.width(), window.height());
    move(at.left, at.top);
    CheckBox2->setChecked(settings.chk2);
    CheckBox3->setChecked(settings.chk3);
    CheckBox4->setChecked(settings.chk4);
    CheckBox5->setChecked(settings.mtext);
    N26->setChecked(settings.textCodes);
    Edit1->setText(toQString(settings.edt1));
    setLogShare(settings.logShare);
    cadProgId_ = settings.progId;
    busyWait_ = settings.busyWait;
    // The cell edit history is the session's, empty from the start.
}

void TveskQRNForm::FormCloseQuery(bool& CanClose) {
    CanClose = false;
    if (!settleUnwrittenCells(true)) return;
    if (closeCompanion_ && !closeCompanion_()) return;
    SettingsToSave settings;
    settings.left = x();
    settings.top = y();
    // A maximised window keeps the size it comes back to.
    const QSize size = isMaximized() ? normalGeometry().size() : this->size();
    settings.width = size.width();
    settings.height = size.height();
    settings.chk2 = CheckBox2->isChecked();
    settings.chk3 = CheckBox3->isChecked();
    settings.chk4 = CheckBox4->isChecked();
    settings.mtext = CheckBox5->isChecked();
    settings.textCodes = N26->isChecked();
    settings.edt1 = toText(Edit1->text());
    settings.logShare = logShare_;
    std::string reason;
    std::error_code error;
    if (!writeSettings(settingsPath_, settings, &reason, &error)) {
        std::cerr << "quernel: settings not saved: " << reason << std::endl;
        showMessage_(toQString(settingsNotSavedMessage(settingsPath_, error)));
    }
    CanClose = true;
}

bool TveskQRNForm::settleUnwrittenCells(bool closing) {
    const std::int32_t count = table_.pendingCount();
    if (count == 0) return true;
    const QString text =
        QStringLiteral(
            "図面にまだ書き込んでいないセルが %1 件あります（未更新）。\n%2\n"
            "先に「更新」で図面に書き込みますか？")
            .arg(count)
            .arg(closing ? QStringLiteral("このまま閉じると、これらの編集は失われます。")
                         : QStringLiteral("取得すると表が作り直され、これらの編集は失われます。"));
    switch (askUnwritten_(text, closing)) {
        case UnwrittenAnswer::Discard:
            return true;
        case UnwrittenAnswer::Cancel:
            if (!closing) log(u"取得を取りやめました。未更新のセルはそのままです。");
            return false;
        case UnwrittenAnswer::WriteBack:
            break;
    }
    try {
        Button2Click();
    } catch (const std::exception& e) {
        QuernelApplication::displayError(QString::fromUtf8(e.what()));
        return false;
    }
    const std::int32_t left = table_.pendingCount();
    if (left == 0) return true;
    showMessage_(QStringLiteral("%1 件のセルを図面に書き込めなかったため、%2を取りやめました。\n"
                                "ログ欄の「Row= …」の行で理由を確かめてください。")
                     .arg(left)
                     .arg(closing ? QStringLiteral("閉じるの") : QStringLiteral("取得")));
    return false;
}

void TveskQRNForm::FormDestroy() {
    table_.session().undoCells().Clear();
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

void TveskQRNForm::CheckBox5Click() {
    table_.setMTextCells(CheckBox5->isChecked());
}

void TveskQRNForm::N26Click() {
    table_.setTextCodes(N26->isChecked());
}

// ---- handlers ---------------------------------------------------------------------------------

void TveskQRNForm::setAuxiliaryForms(TnTextTikanForm* textTikanForm,
                                     TInputListForm* inputListForm) {
    TextTikanForm = textTikanForm;
    InputListForm = inputListForm;
}

void TveskQRNForm::attachCad(AutomationPort& automation, WindowSystemPort& windows) {
    table_.connect(automation, windows);
    table_.connection()->setProgId(cadProgId_);
    table_.setMTextCells(CheckBox5->isChecked());
    table_.setTextCodes(N26->isChecked());
}

void TveskQRNForm::Button1Click() {
    if (!table_.connected() || table_.busy()) return;
    StatusBar1->clearMessage();
    if (!settleUnwrittenCells(false)) return;
    UpDown1->setPosition(0);
    UpDown2->setPosition(0);
    logRevealFrom_ = nextLogBlock();
    table_.acquire(toText(Edit1->text()));
    revealLogFrom(logRevealFrom_);
    showProgress(0, 0);
    setStatusPanel(0, Text());
    setStatusPanel(1, Text());
    UpDown1->setEnabled(table_.grid().rowCount() > 2);
    UpDown2->setEnabled(table_.grid().colCount() > 2);
}

void TveskQRNForm::Button2Click() {
    if (!table_.busy()) StatusBar1->clearMessage();
    logRevealFrom_ = nextLogBlock();
    table_.writeBack();
    revealLogFrom(logRevealFrom_);
}

void TveskQRNForm::documentRenamed(const Text& from, const Text& to) {
    if (windowTitle() == toQString(from)) setWindowTitle(toQString(to));
}

void TveskQRNForm::refreshPendingMarks() {
    pendingTimer_->stop();
    table_.followChanges(
        [this](const GridChangeLog& changes) { StringGrid1->fitRowsToLines(changes); });
    StringGrid1->viewport()->update();
}

// ---- what the open table tells -------------------------------------------------------------

void TveskQRNForm::drawingNamed(const Text& fullName) {
    setWindowTitle(toQString(fullName));
}

void TveskQRNForm::tableReplaced() {
    Button2->setEnabled(table_.writable());
    N6->setEnabled(table_.writable());
    UNDO1->setEnabled(false);
    refreshPendingMarks();
}

void TveskQRNForm::pendingChanged(std::int32_t count) {
    PendingPanel->setText(count > 0 ? QStringLiteral("未更新 %1 件").arg(count) : QString());
}

void TveskQRNForm::wroteBack(const WriteBackCounts& counts, std::int32_t pendingLeft) {
    log(writeBackLine(counts, pendingLeft));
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
    const StringGrid& grid = table_.session().grid();
    const GridRect sel = grid.selection();
    TextTikanForm->setSearchText(toQString(grid.cell(sel.Left, sel.Top)));
    TextTikanForm->centreOver(this);
    if (runModal_(*TextTikanForm) != QDialog::Accepted) return;
    const Text search = toText(TextTikanForm->searchText());
    const Text replacement = toText(TextTikanForm->replacementText());
    const std::int32_t changed =
        table_.session().replaceSelection(search, replacement, TextTikanForm->ignoreCase());
    log(u"[置換] " + quotedForLog(search) + u" → " + quotedForLog(replacement) + u": " +
        decText(changed) + u" セルを置き換えました。");
}

void TveskQRNForm::N22Click() {
    QString path = askFileName_(true, suggestedWorkbook(windowTitle()));
    if (path.isEmpty()) return;
    if (!path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
        path += QStringLiteral(".xlsx");
#ifdef QUERNEL_XLSX
    try {
        tablefile::writeGridWorkbook(toUtf8(toText(path)), table_.grid());
    } catch (const std::exception& e) {
        showMessage_(QStringLiteral("Excel ブックを書き出せませんでした。\n%1\n%2")
                         .arg(path, QString::fromUtf8(e.what())));
        return;
    }
    log(u"Excel に書き出しました: " + toText(path));
#endif
}

void TveskQRNForm::N23Click() {
    const QString path = askFileName_(false, suggestedWorkbook(windowTitle()));
    if (path.isEmpty()) return;
#ifdef QUERNEL_XLSX
    const StringGrid& grid = table_.grid();
    tablefile::SheetRows rows;
    try {
        rows = tablefile::readGridWorkbook(toUtf8(toText(path)), grid);
    } catch (const tablefile::SheetShapeError& e) {
        const tablefile::SheetShape& s = e.shape();
        const QString table = shapeText(static_cast<std::size_t>(grid.rowCount()),
                                        static_cast<std::size_t>(grid.colCount()));
        showMessage_(
            s.headerDiffers
                ? QStringLiteral("ブックの見出しの行または列が表と違うため、読み込みませんで"
                                 "した。\n表: %1（見出しを含む）")
                      .arg(table)
                : QStringLiteral("ブックの形が表と違うため、読み込みませんでした。\n"
                                 "ブック: %1、表: %2（どちらも見出しを含む）")
                      .arg(shapeText(s.rows, s.cols, s.atLeast), table));
        return;
    } catch (const std::exception& e) {
        showMessage_(QStringLiteral("Excel ブックを読み込めませんでした。\n%1\n%2")
                         .arg(path, QString::fromUtf8(e.what())));
        return;
    }
    LeftOutTexts leftOut;
    const std::int32_t changed = table_.session().replaceDataCells(rows, &leftOut);
    log(u"Excel から読み込みました: " + decText(changed) + u" セルが変わりました");
    if (leftOut.count > 0) log(leftOutLine(leftOut));
#endif
}

void TveskQRNForm::N8Click(QAction* Sender) {
    const auto at = std::find(conversionActions_.begin(), conversionActions_.end(), Sender);
    if (at == conversionActions_.end()) return;
    const Conversion conversion =
        conversionEntries[static_cast<std::size_t>(at - conversionActions_.begin())].conversion;
    // The window repaints while a long conversion runs, but the grid takes no input until it
    // ends: a text typed into a cell not yet converted would be overwritten, and another bulk
    // command would snapshot a half-converted grid for the whole-grid undo.
    const InputBlock block{StringGrid1, SpeedButton1};
    // One Yield for the whole selection, so that pending events run every few milliseconds
    // rather than after every list entry of every cell.
    const Yield yield([this] { letMessagesRun(); });
    table_.session().convertSelection(
        [&](const Text& text) { return convert(conversion, text, yield); });
}

void TveskQRNForm::SpeedButton1Click() {
    const auto undone = table_.session().undoCellEdit();
    if (!undone) {
        log(u"[UNDO] 戻せるセル内編集はありません。");
        return;
    }
    log(u"[UNDO] Row= " + decText(undone->row) + u", Col= " + decText(undone->col) +
        u" : 編集を始める前の" + quotedForLog(undone->text) + u"に戻しました。");
}

void TveskQRNForm::UpDown1Click() {
    applyRowSpinner(table_.session().grid(), UpDown1->position());
}

void TveskQRNForm::UpDown2Click() {
    applyColSpinner(table_.session().grid(), UpDown2->position());
}

void TveskQRNForm::StringGrid1Click() {
    setStatusPanel(0, table_.session().click());
}

void TveskQRNForm::StringGrid1SelectCell(std::int32_t ACol, std::int32_t /*ARow*/) {
    const std::optional<Text> note = table_.session().selectCell(ACol);
    if (note && StatusPanels[1]->text() != toQString(*note)) setStatusPanel(1, *note);
}

void TveskQRNForm::StringGrid1SetEditText(std::int32_t ACol, std::int32_t ARow,
                                          const Text& /*Value*/) {
    table_.session().setEditText(ACol, ARow);
}

void TveskQRNForm::StringGrid1GetEditText(std::int32_t ACol, std::int32_t ARow) {
    table_.session().getEditText(ACol, ARow);
}

void TveskQRNForm::StringGrid1FixedCellClick(std::int32_t ACol, std::int32_t ARow) {
    applyFixedCellClick(table_.session().grid(), ACol, ARow);
}

KeyModifiers TveskQRNForm::heldKeys() const {
    const Qt::KeyboardModifiers mods = keyboardState_ ? keyboardState_() : Qt::NoModifier;
    return KeyModifiers{mods.testFlag(Qt::ShiftModifier), mods.testFlag(Qt::ControlModifier),
                        mods.testFlag(Qt::AltModifier)};
}

TypingOptions TveskQRNForm::typingOptions() const {
    return TypingOptions{CheckBox2->isChecked(), CheckBox3->isChecked(), CheckBox4->isChecked()};
}

void TveskQRNForm::StringGrid1KeyPress(char16_t& Key) {
    const KeyPressResult result = table_.session().keyPress(Key, heldKeys(), typingOptions());
    for (const Text& line : result.logLines)
        log(line);
    switch (result.request) {
        case KeyPressResult::Request::None:
            break;
        case KeyPressResult::Request::RunUpdate:
            if (Button2->isEnabled()) Button2Click();
            break;
        case KeyPressResult::Request::ShowInputList:
            makeInputList();
            break;
    }
}

void TveskQRNForm::StringGrid1KeyUp(int Key, KeyModifiers Shift) {
    if (Key == KeyDelete) {
        log(u"[DELETE]");
        clearSelection();
        return;
    }
    if (!Shift.ctrl) return;
    switch (Key) {
        case 'C':
            copySelection();
            log(u"[Ctrl]+[C]");
            scrollLogToTop(false);
            break;
        case 'X':
            copySelection();
            log(u"[Ctrl]+[X]");
            clearSelection();
            scrollLogToTop(false);
            break;
        case 'V':
            log(u"[Ctrl]+[V]");
            pasteClipboard();
            break;
        case 'Z':
            log(u"[Ctrl]+[Z]");
            undoWholeGrid();
            break;
        case 'A':
            log(u"[Ctrl]+[A]");
            selectAll(table_.session().grid());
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
    table_.session().mouseDown(col, row);
}

void TveskQRNForm::StringGrid1MouseMove(Qt::KeyboardModifiers /*Shift*/, int X, int Y) {
    int col = -1;
    int row = -1;
    StringGrid1->mouseToCell(QPoint(X, Y), col, row);
    table_.session().mouseMove(col, row);
}

void TveskQRNForm::StringGrid1MouseUp(Qt::MouseButton /*Button*/, Qt::KeyboardModifiers /*Shift*/,
                                      int /*X*/, int /*Y*/) {
    table_.session().mouseUp();
}

void TveskQRNForm::StringGrid1DrawCell(QPainter& Canvas, std::int32_t ACol, std::int32_t ARow,
                                       const QRect& Rect, DrawCellState State) {
    if (State.fixed || table_.session().columnHasDrawingText(ACol)) return;
    const QPalette& pal = StringGrid1->palette();
    Canvas.fillRect(Rect.adjusted(-4, 0, 1, 1), QApplication::palette().color(QPalette::Button));
    const bool highlighted = State.selected && !State.focused;
    Canvas.setPen(pal.color(highlighted ? QPalette::HighlightedText : QPalette::Text));
    Canvas.drawText(Rect,
                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic,
                    toQString(table_.session().grid().cell(ACol, ARow)));
}

void TveskQRNForm::StringGrid1DblClick() {
    log(u"[DblClick]");
    makeInputList();
}

// ---- grid commands ---------------------------------------------------------------------------

void TveskQRNForm::setKeyboardState(std::function<Qt::KeyboardModifiers()> state) {
    keyboardState_ = std::move(state);
}

void TveskQRNForm::setClipboard(ClipboardPort* port) {
    clipboard_ = port ? port : systemClipboard_.get();
}

void TveskQRNForm::setClipboardWait(std::function<void(int ms)> wait) {
    clipboardWait_ = std::move(wait);
}

void TveskQRNForm::setMessageBox(std::function<void(const QString& text)> show) {
    showMessage_ = std::move(show);
}

void TveskQRNForm::setFileNameAsker(
    std::function<QString(bool save, const QString& suggested)> ask) {
    askFileName_ = std::move(ask);
}

void TveskQRNForm::setUnwrittenQuestion(
    std::function<UnwrittenAnswer(const QString& text, bool closing)> ask) {
    askUnwritten_ = std::move(ask);
}

void TveskQRNForm::setCloseCompanion(std::function<bool()> close) {
    closeCompanion_ = std::move(close);
}

void TveskQRNForm::setModalRunner(std::function<int(QDialog& dialog)> run) {
    runModal_ = std::move(run);
}

ClipboardPort& TveskQRNForm::clipboard() {
    return *clipboard_;
}

void TveskQRNForm::copySelection() {
    const std::optional<Text> text =
        quernel::copySelection(table_.session().grid(), clipboard(), clipboardWait_);
    if (!text) {
        showMessage_(toQString(kClipboardCopyFailed));
        return;
    }
    Memo1->setPlainText(toQString(*text));
    // The text ends with a line break, so the pane's last line is empty.
    const QTextDocument* doc = Memo1->document();
    logLineOpen_ = doc->blockCount() > 1 && doc->lastBlock().text().isEmpty();
}

void TveskQRNForm::clearSelection() {
    table_.session().clearSelection();
}

void TveskQRNForm::pasteClipboard() {
    const LeftOutTexts leftOut = table_.session().pasteClipboard(clipboard());
    if (leftOut.count > 0) log(leftOutLine(leftOut));
}

void TveskQRNForm::undoWholeGrid() {
    UNDO1->setEnabled(true);
    const bool changes = table_.session().wholeGridUndoChangesCells();
    table_.session().undoWholeGrid();
    log(changes ? u"表全体の UNDO: 最後の一括編集（貼り付け・削除・置換・変換など）の前の表に"
                  u"戻しました。"
                : u"表全体の UNDO: 戻す変更はありません。");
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
    StringGrid& grid = table_.session().grid();
    std::vector<Text> list = candidateTexts(grid, grid.col());
    if (table_.textCodesShown()) list = shownTexts(std::move(list));
    if (list.empty() || InputListForm == nullptr) return false;
    sortForUser(list);
    QListWidget* box = InputListForm->ListBox1;
    box->clear();
    box->addItems(toQStringList(list));
    box->setCurrentRow(0);
    list.clear();

    const QPoint p = cellScreenPoint();
    const QSize outer = InputListForm->frameGeometry().size();
    const ScreenPoint at = popupPosition(
        ScreenPoint{p.x(), p.y()}, ScreenSize{outer.width(), outer.height()}, availableArea(p));
    InputListForm->move(at.x, at.y);

    QString value;
    if (runModal_(*InputListForm) == QDialog::Accepted) {
        const QListWidgetItem* item = box->currentItem();
        if (item && item->isSelected()) value = item->text();
    }
    if (!value.isEmpty()) grid.setCell(grid.col(), grid.row(), toText(value));
    return true;
}

QPoint TveskQRNForm::cellScreenPoint() const {
    const ScreenPoint p =
        cellPointInGrid(table_.session().grid(), ScreenPoint{StringGrid1->x(), StringGrid1->y()});
    return StringGrid1->viewport()->mapToGlobal(QPoint(p.x, p.y));
}

// ---- what acquisition and write-back need of the window --------------------------------------

void TveskQRNForm::log(const Text& line) {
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
    logRevealFrom_ = 0;
}

int TveskQRNForm::nextLogBlock() const {
    const QTextDocument* doc = Memo1->document();
    if (doc->isEmpty() || logLineOpen_) return doc->blockCount() - 1;
    return doc->blockCount();
}

// The lines the acquisition or write-back wrote, from the first as far as the pane shows them and
// always the last: appending keeps a pane at its place when it was not at its end (after a copy
// scrolled it to its first line), where the report would go unseen.
void TveskQRNForm::revealLogFrom(int block) {
    QTextDocument* doc = Memo1->document();
    QTextCursor caret(doc->findBlockByNumber(std::clamp(block, 0, doc->blockCount() - 1)));
    Memo1->setTextCursor(caret);
    Memo1->ensureCursorVisible();
    caret.movePosition(QTextCursor::End);
    caret.movePosition(QTextCursor::StartOfBlock);
    Memo1->setTextCursor(caret);
    Memo1->ensureCursorVisible();
    caret.movePosition(QTextCursor::End);
    Memo1->setTextCursor(caret);
    Memo1->horizontalScrollBar()->setValue(0);
}

void TveskQRNForm::showProgress(std::int32_t done, std::int32_t total) {
    // A range of 0 to 0 would make Qt show a busy animation instead of an empty bar.
    ProgressBar1->setRange(0, std::max(1, total));
    ProgressBar1->setValue(std::clamp(done, 0, ProgressBar1->maximum()));
}

void TveskQRNForm::setStatusPanel(int panel, const Text& text) {
    if (panel >= 0 && panel < static_cast<int>(StatusPanels.size()))
        StatusPanels[static_cast<std::size_t>(panel)]->setText(toQString(text));
}

// A label set between two paints is never seen, and a pick of a million entities would set it a
// million times (about a second of the reading).
void TveskQRNForm::showReadCount(std::int32_t done, std::int32_t count) {
    if (done < count && !messagesDue()) return;
    setStatusPanel(0, u" " + decText(done) + u" / " + decText(count));
}

bool TveskQRNForm::messagesDue() const {
    using Clock = std::chrono::steady_clock;
    return !lastMessages_ || Clock::now() - *lastMessages_ >= std::chrono::milliseconds(10);
}

void TveskQRNForm::letMessagesRun() {
    if (!messagesDue()) return;
    QCoreApplication::processEvents();
    lastMessages_ = std::chrono::steady_clock::now();
}

void TveskQRNForm::showNotice(const Text& line) {
    log(line);
    constexpr int kShownMs = 30000;
    StatusBar1->showMessage(toQString(line), kShownMs);
}

void TveskQRNForm::stepAside() {
    showMinimized();
}

void TveskQRNForm::comeBack() {
    showNormal();
    raise();
    activateWindow();
}

}  // namespace quernel
