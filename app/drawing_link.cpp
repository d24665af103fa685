#include "app/drawing_link.h"

#include <QCloseEvent>
#include <QObject>
#include <QPointer>

#include "app/main_form.h"
#include "cadsim/viewer/drawing_window.h"
#include "common/qt/qt_text.h"

namespace quernel {

namespace {

class CloseTogether : public QObject {
  public:
    CloseTogether(QWidget* leader, QWidget* follower) : QObject(leader), follower_(follower) {
        leader->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::Close || !follower_ || !follower_->isVisible()) return false;
        if (follower_->close()) return false;  // the leader's own close goes on
        e->ignore();
        return true;
    }

  private:
    QPointer<QWidget> follower_;
};

}  // namespace

void linkDrawingWindow(TveskQRNForm& mainForm, cadsim::DrawingWindow& drawingWindow) {
    new CloseTogether(&mainForm, &drawingWindow);
    QObject::connect(&drawingWindow, &cadsim::DrawingWindow::drawingRenamed, &mainForm,
                     [form = &mainForm](const QString& from, const QString& to) {
                         form->documentRenamed(toText(from), toText(to));
                     });
}

}  // namespace quernel
