#include <QString>
#include <QStringList>
#include <iostream>

#include "app/cad_backend.h"
#include "app/drawing_link.h"
#include "app/fonts.h"
#include "app/program.h"
#include "cadsim/viewer/drawing_window.h"
#include "common/qt/qt_text.h"

#ifdef _WIN32
#include "cadlink/win/busy_filter.h"
#include "cadlink/win/com_automation.h"
#include "cadlink/win/com_support.h"
#include "cadlink/win/win32_window_system.h"
#endif

namespace {

#ifdef _WIN32
// On Windows the program works on the drawing of the running AutoCAD, through COM.
int runWithAutoCad(quernel::QuernelApplication& app) {
    quernel::win::ComApartment apartment;
    // AutoCAD rejects calls while it is busy: they are tried again, on this thread, the one
    // that calls it.
    quernel::win::BusyCallFilter busyFilter;
    quernel::win::ComAutomationPort automation;
    quernel::win::Win32WindowSystem windowSystem;
    quernel::ProgramWindows windows = quernel::createProgramWindows();
    windows.mainForm->attachCad(automation, windowSystem);
    busyFilter.setLimitSeconds(windows.mainForm->busyWaitSeconds());
    busyFilter.retry().onWaiting = [&] {
        windows.mainForm->uiPort().showNotice(quernel::busyWaitingLine(busyFilter.limitSeconds()));
    };
    windows.mainForm->show();
    return app.exec();
}
#endif

}  // namespace

int main(int argc, char** argv) {
    quernel::QuernelApplication app(argc, argv);
    quernel::registerFontSubstitutions();
#ifdef _WIN32
    // A drawing named on the command line is opened in the simulated CAD, as elsewhere.
    if (argc < 2) return runWithAutoCad(app);
#endif

    // The CAD outlives the windows that talk to it.
    quernel::cadsim::SimCad cad;
    cad.desktop().useRealClock(true);
    // Qt's arguments, not argv: on Windows argv is in the ANSI code page, where a drawing in a
    // folder named in Japanese may not survive; every path of the program is UTF-8.
    const QStringList arguments = QCoreApplication::arguments();
    const std::string drawing =
        arguments.size() > 1
            ? arguments[1].toStdString()
            : quernel::bundledSamplePath(QCoreApplication::applicationFilePath().toStdString());
    const std::string error = quernel::openDrawing(cad, drawing);

    quernel::ProgramWindows windows = quernel::createProgramWindows();
    windows.mainForm->attachCad(cad.automation(), cad.desktop());

    // The simulated CAD's own window, top-level like AutoCAD's: the user picks the table in it.
    quernel::cadsim::DrawingWindow drawingWindow(cad);
    cad.setPicker(drawingWindow.picker());
    quernel::linkDrawingWindow(*windows.mainForm, drawingWindow);

    drawingWindow.show();
    windows.mainForm->show();
    if (!error.empty()) {
        // Also in the log pane and on the terminal, where it stays after the box is gone.
        const QString line = QString::fromStdString(error).simplified();
        windows.mainForm->uiPort().log(quernel::toText(line));
        std::cerr << "quernel: " << line.toStdString() << std::endl;
        quernel::QuernelApplication::displayError(QString::fromStdString(error));
    }
    return app.exec();
}
