#include "app/text_tikan_form.h"

#include <QKeyEvent>

#include "app/fonts.h"

namespace quernel {

TnTextTikanForm::TnTextTikanForm(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
    registerFontSubstitutions();
    setWindowTitle(QStringLiteral("文字列置換"));
    setFont(tahomaFont(11));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    setPalette(pal);
    setFixedSize(kClientWidth, kClientHeight);

    Label1 = new QLabel(QStringLiteral("検索文字列"), this);
    Label1->move(8, 34);
    Label1->adjustSize();
    Label2 = new QLabel(QStringLiteral("置換文字列"), this);
    Label2->move(8, 61);
    Label2->adjustSize();
    Edit1 = new QLineEdit(this);
    // The edits reach to the dialog's right margin; the buttons stay together in the middle.
    const int editWidth = kClientWidth - 74 - 8;
    Edit1->setGeometry(74, 31, editWidth, 22);
    Edit1->setFont(tahomaFont(12, true));
    Edit2 = new QLineEdit(this);
    Edit2->setGeometry(74, 58, editWidth, 22);
    Edit2->setFont(tahomaFont(12, true));
    const int buttonsLeft = (kClientWidth - (75 + 6 + 75)) / 2;
    Button1 = new QPushButton(QStringLiteral("実行"), this);
    Button1->setGeometry(buttonsLeft, 95, 75, 25);
    Button2 = new QPushButton(QStringLiteral("取り消し"), this);
    Button2->setGeometry(buttonsLeft + 81, 95, 75, 25);
    for (QPushButton* b : {Button1, Button2}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    CheckBox1 = new QCheckBox(QStringLiteral("大文字/小文字を無視"), this);
    CheckBox1->setGeometry(74, 8, 137, 17);
    CheckBox1->setChecked(true);

    setTabOrder(Edit1, Edit2);
    setTabOrder(Edit2, Button1);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, CheckBox1);

    Label1->setObjectName(QStringLiteral("Label1"));
    Label2->setObjectName(QStringLiteral("Label2"));
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2->setObjectName(QStringLiteral("Button2"));
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));

    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    FormCreate();
}

QString TnTextTikanForm::searchText() const {
    return Edit1->text();
}

void TnTextTikanForm::setSearchText(const QString& text) {
    Edit1->setText(text);
}

QString TnTextTikanForm::replacementText() const {
    return Edit2->text();
}

bool TnTextTikanForm::ignoreCase() const {
    return CheckBox1->isChecked();
}

void TnTextTikanForm::FormCreate() {
    Edit1->clear();
    Edit2->clear();
}

void TnTextTikanForm::centreOver(const QWidget* window) {
    if (window == nullptr) return;
    // Before the dialog was first shown its frame is not known; its outer size is then its
    // client size. A window's position is that of its frame.
    const QSize frame = frameGeometry().size();
    const QRect over = window->frameGeometry();
    move(over.x() + (over.width() - frame.width()) / 2,
         over.y() + (over.height() - frame.height()) / 2);
}

void TnTextTikanForm::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
        case Qt::Key_Escape:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            e->accept();
            return;
        default:
            QDialog::keyPressEvent(e);
    }
}

}  // namespace quernel
