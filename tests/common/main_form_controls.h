// The main window's controls found by their names, as a test reaches them: the window keeps them
// private and names each one after itself.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>
#include <array>

#include "app/up_down.h"
#include "grid/qt/grid_widget.h"

namespace quernel::testing {

// The object of that class and name among the window's descendants; a failure when missing.
template <class T>
T* control(const QObject& window, const char* name) {
    T* found = window.findChild<T*>(QString::fromLatin1(name));
    if (found == nullptr) ADD_FAILURE() << "no control named " << name;
    return found;
}

struct MainFormControls {
    explicit MainFormControls(const QObject& w)
        : Button1(control<QPushButton>(w, "Button1")),
          Button2(control<QPushButton>(w, "Button2")),
          Panel2(control<QFrame>(w, "Panel2")),
          Edit3(control<QLineEdit>(w, "Edit3")),
          UpDown2(control<UpDown>(w, "UpDown2")),
          Edit2(control<QLineEdit>(w, "Edit2")),
          UpDown1(control<UpDown>(w, "UpDown1")),
          Panel1(control<QFrame>(w, "Panel1")),
          CheckBox2(control<QCheckBox>(w, "CheckBox2")),
          CheckBox3(control<QCheckBox>(w, "CheckBox3")),
          CheckBox4(control<QCheckBox>(w, "CheckBox4")),
          CheckBox5(control<QCheckBox>(w, "CheckBox5")),
          Label1(control<QLabel>(w, "Label1")),
          Edit1(control<QLineEdit>(w, "Edit1")),
          SpeedButton1(control<QToolButton>(w, "SpeedButton1")),
          StringGrid1(control<GridWidget>(w, "StringGrid1")),
          Memo1(control<QPlainTextEdit>(w, "Memo1")),
          ProgressBar1(control<QProgressBar>(w, "ProgressBar1")),
          StatusBar1(control<QStatusBar>(w, "StatusBar1")),
          StatusPanels{control<QLabel>(w, "StatusPanel0"), control<QLabel>(w, "StatusPanel1"),
                       control<QLabel>(w, "StatusPanel2")},
          PopupMenu1(control<QMenu>(w, "PopupMenu1")),
          N6(control<QAction>(w, "N6")),
          N5(control<QAction>(w, "N5")),
          N1(control<QAction>(w, "N1")),
          N2(control<QAction>(w, "N2")),
          N3(control<QAction>(w, "N3")),
          N4(control<QAction>(w, "N4")),
          UNDO1(control<QAction>(w, "UNDO1")),
          N7(control<QAction>(w, "N7")),
          N21(control<QAction>(w, "N21")),
          N20(control<QAction>(w, "N20")),
          N8(control<QAction>(w, "N8")),
          N9(control<QAction>(w, "N9")),
          N10(control<QAction>(w, "N10")),
          N11(control<QAction>(w, "N11")),
          N12(control<QAction>(w, "N12")),
          N13(control<QAction>(w, "N13")),
          N14(control<QAction>(w, "N14")),
          N15(control<QAction>(w, "N15")),
          N16(control<QAction>(w, "N16")),
          N17(control<QAction>(w, "N17")),
          N18(control<QAction>(w, "N18")),
          N19(control<QAction>(w, "N19")),
          N24(control<QAction>(w, "N24")),
          N22(control<QAction>(w, "N22")),
          N23(control<QAction>(w, "N23")),
          N25(control<QAction>(w, "N25")),
          N26(control<QAction>(w, "N26")) {}

    QPushButton* Button1;
    QPushButton* Button2;
    QFrame* Panel2;
    QLineEdit* Edit3;
    UpDown* UpDown2;
    QLineEdit* Edit2;
    UpDown* UpDown1;
    QFrame* Panel1;
    QCheckBox* CheckBox2;
    QCheckBox* CheckBox3;
    QCheckBox* CheckBox4;
    QCheckBox* CheckBox5;
    QLabel* Label1;
    QLineEdit* Edit1;
    QToolButton* SpeedButton1;
    GridWidget* StringGrid1;
    QPlainTextEdit* Memo1;
    QProgressBar* ProgressBar1;
    QStatusBar* StatusBar1;
    std::array<QLabel*, 3> StatusPanels;
    QMenu* PopupMenu1;
    QAction *N6, *N5, *N1, *N2, *N3, *N4, *UNDO1, *N7, *N21, *N20, *N8, *N9, *N10, *N11, *N12, *N13,
        *N14, *N15, *N16, *N17, *N18, *N19, *N24, *N22, *N23, *N25, *N26;
};

}  // namespace quernel::testing
