#include "app/drawing_link.h"

#include <QObject>
#include <QPointer>

#include "app/main_form.h"
#include "cadsim/viewer/drawing_window.h"
#include "common/qt/qt_text.h"

namespace quernel {

void linkDrawingWindow(TveskQRNForm& mainForm, cadsim::DrawingWindow& drawingWindow) {
    mainForm.setCloseCompanion([follower = QPointer<QWidget>(&drawingWindow)] {
        return !follower || !follower->isVisible() || follower->close();
    });
    QObject::connect(&drawingWindow, &cadsim::DrawingWindow::drawingRenamed, &mainForm,
                     [form = &mainForm](const QString& from, const QString& to) {
                         form->documentRenamed(toText(from), toText(to));
                     });
}

}  // namespace quernel
