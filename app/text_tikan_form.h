// The replace dialog: the search and replacement texts, run and cancel, and the case option.
// Made once at start-up and shown modally by the main window; the texts and the option keep
// their state from one use to the next.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace quernel {

class TnTextTikanForm : public QDialog {
    Q_OBJECT
  public:
    // Wide enough for a real search text (a part name, a standard's number) to be seen whole.
    static constexpr int kClientWidth = 360;
    static constexpr int kClientHeight = 128;

    explicit TnTextTikanForm(QWidget* parent = nullptr);

    // The search text, which the main window sets to the selection's first cell before it opens
    // the dialog; the replacement; whether case is ignored. As the user left them.
    QString searchText() const;
    void setSearchText(const QString& text);
    QString replacementText() const;
    bool ignoreCase() const;

    // Centres the dialog over a window (its outer frame over the window's), as it is placed
    // each time before it opens.
    void centreOver(const QWidget* window);

  protected:
    // Neither button is the default or the cancel button: Enter and Esc do not close it.
    void keyPressEvent(QKeyEvent* e) override;

  private:
    void FormCreate();

    // Controls carry their names as object names, so that tests find them.
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QPushButton* Button1 = nullptr;  // closes with Accepted (OK)
    QPushButton* Button2 = nullptr;  // closes with Rejected (Cancel), as the frame's close does
    QCheckBox* CheckBox1 = nullptr;
};

}  // namespace quernel
