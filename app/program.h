// Program start: the application object and the three windows in their start-up order.
#pragma once

#include <QApplication>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/input_list_form.h"
#include "app/main_form.h"
#include "app/text_tikan_form.h"

namespace quernel {

// An error that leaves an event handler is shown (a message box with its text) and the program
// goes on, instead of unwinding through Qt's event loop, which Qt does not support.
class QuernelApplication : public QApplication {
    Q_OBJECT
  public:
    QuernelApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Whether Qt's own Japanese translation (its dialogs, buttons and edit menus) was found
    // and installed: beside Qt's libraries (QLibraryInfo's translations path) or, where the
    // program ships its own Qt, in "translations" beside the executable.
    bool qtTranslated() const { return qtTranslated_; }

    // Shows an error's text; a message box unless replaced (tests).
    std::function<void(const QString& text)> showError;

    // The application's error display for an error that left a handler: the running
    // QuernelApplication's showError, else a message box.
    static void displayError(const QString& text);

  private:
    bool qtTranslated_ = false;
};

struct ProgramWindows {
    std::unique_ptr<TveskQRNForm> mainForm;
    std::unique_ptr<TnTextTikanForm> textTikanForm;
    std::unique_ptr<TInputListForm> inputListForm;
};

// The main window (which reads the settings in its FormCreate), then the replace dialog, then
// the candidates popup; the last two stay hidden and do not keep the program running. The
// settings file is the one beside the executable unless settingsPath is given. onCreated, when
// given, sees each window as soon as it is made.
ProgramWindows createProgramWindows(std::optional<std::string> settingsPath = std::nullopt,
                                    const std::function<void(QWidget*)>& onCreated = {});

}  // namespace quernel
