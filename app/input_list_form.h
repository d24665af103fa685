// The candidates popup: a small window without a caption bar, with a thin sizing frame, kept
// above other windows, holding one list box. It is made once at start-up and shown modally by
// the main window next to the current cell. It closes with OK on Enter or a double click in the
// list, with Cancel on Esc or when the application is activated or deactivated.
#pragma once

#include <QDialog>
#include <QListWidget>
#include <functional>

namespace quernel {

// A list widget that reports every double click on it.
class ListBox : public QListWidget {
    Q_OBJECT
  public:
    using QListWidget::QListWidget;
    std::function<void()> onDblClick;

  protected:
    void mouseDoubleClickEvent(QMouseEvent* e) override;
};

class TInputListForm : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kClientWidth = 296;
    static constexpr int kClientHeight = 200;
    // The sizing frame around the list, drawn by the window itself as it has no system frame.
    static constexpr int kFrameWidth = 4;
    static constexpr int kItemHeight = 15;

    explicit TInputListForm(QWidget* parent = nullptr);

    ListBox* ListBox1 = nullptr;

    // A double click in the list: OK.
    void ListBox1DblClick();
    // Enter: OK; Esc: Cancel. True when the key closed the popup; other keys keep their
    // list-box meaning.
    bool ListBox1KeyDown(int key);
    // The application was activated or deactivated: a visible popup closes with Cancel.
    void AppActivate(Qt::ApplicationState state);

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

  private:
    Qt::Edges edgesAt(QPoint p) const;

    // The application's activation that the popup's own showing brings is still to come.
    bool ownActivation_ = false;
};

}  // namespace quernel
