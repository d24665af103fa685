#include "app/input_list_form.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <QWindow>
#include <utility>

#include "app/fonts.h"

namespace quernel {

namespace {

// Every row exactly kItemHeight high, whatever the font's own line height is.
class FixedHeightDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), TInputListForm::kItemHeight};
    }
};

}  // namespace

// The list's own handling first (the item under the pointer becomes the selected one), then
// the popup is told, wherever in the list the double click was.
void ListBox::mouseDoubleClickEvent(QMouseEvent* e) {
    QListWidget::mouseDoubleClickEvent(e);
    if (onDblClick) onDblClick();
}

TInputListForm::TInputListForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    registerFontSubstitutions();
    setWindowTitle(QStringLiteral("入力候補"));
    setFont(tahomaFont(11));
    setMouseTracking(true);
    resize(kClientWidth + 2 * kFrameWidth, kClientHeight + 2 * kFrameWidth);

    ListBox1 = new ListBox(this);
    ListBox1->setFont(gothicFont(15));
    ListBox1->setSortingEnabled(false);
    ListBox1->setUniformItemSizes(true);
    ListBox1->setItemDelegate(new FixedHeightDelegate(ListBox1));
    ListBox1->setFrameShape(QFrame::NoFrame);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kFrameWidth, kFrameWidth, kFrameWidth, kFrameWidth);
    layout->addWidget(ListBox1);

    ListBox1->installEventFilter(this);
    ListBox1->onDblClick = [this] { ListBox1DblClick(); };
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { AppActivate(state); });
}

void TInputListForm::ListBox1DblClick() {
    accept();
}

bool TInputListForm::ListBox1KeyDown(int key) {
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            accept();
            return true;
        case Qt::Key_Escape:
            reject();
            return true;
        default:
            return false;
    }
}

void TInputListForm::AppActivate(Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive && std::exchange(ownActivation_, false)) return;
    if (isVisible()) reject();
}

void TInputListForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Shown while the application is inactive, the popup activates it itself; that is not the
    // user switching applications.
    ownActivation_ = QGuiApplication::applicationState() != Qt::ApplicationActive;
}

bool TInputListForm::eventFilter(QObject* watched, QEvent* e) {
    if (watched == ListBox1 && e->type() == QEvent::KeyPress) {
        if (ListBox1KeyDown(static_cast<QKeyEvent*>(e)->key())) return true;
    }
    return QDialog::eventFilter(watched, e);
}

void TInputListForm::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Button));
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

Qt::Edges TInputListForm::edgesAt(QPoint p) const {
    Qt::Edges edges;
    if (p.x() < kFrameWidth) edges |= Qt::LeftEdge;
    if (p.x() >= width() - kFrameWidth) edges |= Qt::RightEdge;
    if (p.y() < kFrameWidth) edges |= Qt::TopEdge;
    if (p.y() >= height() - kFrameWidth) edges |= Qt::BottomEdge;
    return edges;
}

void TInputListForm::mousePressEvent(QMouseEvent* e) {
    const Qt::Edges edges = edgesAt(e->position().toPoint());
    if (e->button() == Qt::LeftButton && edges && windowHandle()) {
        windowHandle()->startSystemResize(edges);
        return;
    }
    QDialog::mousePressEvent(e);
}

void TInputListForm::mouseMoveEvent(QMouseEvent* e) {
    const Qt::Edges edges = edgesAt(e->position().toPoint());
    const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
    const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
    if (horizontal && vertical) {
        const bool falling =
            edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge);
        setCursor(falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
    } else if (horizontal) {
        setCursor(Qt::SizeHorCursor);
    } else if (vertical) {
        setCursor(Qt::SizeVerCursor);
    } else {
        unsetCursor();
    }
    QDialog::mouseMoveEvent(e);
}

}  // namespace quernel
