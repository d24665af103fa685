// A spinner with an attached edit, as the toolbar's fixed-row and fixed-column controls are:
// two arrow buttons that step a position within a range and show it in the edit. Every press of
// an arrow reports a click, also at the end of the range where the position stays.
#pragma once

#include <QLineEdit>
#include <QToolButton>
#include <QWidget>

namespace quernel {

class UpDown : public QWidget {
    Q_OBJECT
  public:
    // Horizontal: left steps down, right steps up. Vertical: up steps up, down steps down.
    UpDown(Qt::Orientation orientation, QWidget* parent = nullptr);

    void setRange(int min, int max);
    int minimum() const { return min_; }
    int maximum() const { return max_; }
    int position() const { return position_; }
    // Clamped to the range; shown in the associated edit; no click is reported.
    void setPosition(int position);
    // The edit that shows the position (not owned).
    void setAssociate(QLineEdit* edit);
    QLineEdit* associate() const { return associate_; }

    QToolButton* upButton() const { return up_; }
    QToolButton* downButton() const { return down_; }

  signals:
    // After an arrow press has stepped the position (or found it at the end of the range).
    void clicked(bool up);

  protected:
    void resizeEvent(QResizeEvent* e) override;

  private:
    void step(bool up);
    void showPosition();

    Qt::Orientation orientation_;
    QToolButton* up_;
    QToolButton* down_;
    QLineEdit* associate_ = nullptr;
    int min_ = 0, max_ = 100, position_ = 0;
};

}  // namespace quernel
