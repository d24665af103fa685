#include "app/up_down.h"

#include <algorithm>

namespace quernel {

UpDown::UpDown(Qt::Orientation orientation, QWidget* parent)
    : QWidget(parent),
      orientation_(orientation),
      up_(new QToolButton(this)),
      down_(new QToolButton(this)) {
    const bool horizontal = orientation == Qt::Horizontal;
    up_->setArrowType(horizontal ? Qt::RightArrow : Qt::UpArrow);
    down_->setArrowType(horizontal ? Qt::LeftArrow : Qt::DownArrow);
    for (QToolButton* b : {up_, down_})
        b->setFocusPolicy(Qt::NoFocus);
    connect(up_, &QToolButton::clicked, this, [this] { step(true); });
    connect(down_, &QToolButton::clicked, this, [this] { step(false); });
}

void UpDown::setRange(int min, int max) {
    min_ = min;
    max_ = std::max(min, max);
    setPosition(position_);
}

void UpDown::setPosition(int position) {
    position_ = std::clamp(position, min_, max_);
    showPosition();
}

void UpDown::setAssociate(QLineEdit* edit) {
    associate_ = edit;
    showPosition();
}

void UpDown::step(bool up) {
    setPosition(position_ + (up ? 1 : -1));
    emit clicked(up);
}

void UpDown::showPosition() {
    if (associate_) associate_->setText(QString::number(position_));
}

void UpDown::resizeEvent(QResizeEvent*) {
    const int w = width(), h = height();
    if (orientation_ == Qt::Horizontal) {
        down_->setGeometry(0, 0, w / 2, h);
        up_->setGeometry(w / 2, 0, w - w / 2, h);
    } else {
        up_->setGeometry(0, 0, w, h / 2);
        down_->setGeometry(0, h / 2, w, h - h / 2);
    }
}

}  // namespace quernel
