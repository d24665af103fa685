/*
 * Sets up the application object and builds the three windows. The constructor loads Qt's Japanese
 * texts and sets the default error box. From then on each event passes through notify, which hands
 * an escaped exception's text to displayError and lets the event loop continue.
 * createProgramWindows needs a QuernelApplication or other QApplication to exist first, since it
 * makes widgets.
 */
#include "app/program.h"

#include <QLibraryInfo>
#include <QMessageBox>
#include <QStringList>
#include <QTranslator>
#include <exception>

#include "app/fonts.h"

namespace quernel {

QuernelApplication::QuernelApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // The windows speak Japanese whatever the system's language: Qt's own texts too.
    auto* translator = new QTranslator(this);
    const QStringList folders{QLibraryInfo::path(QLibraryInfo::TranslationsPath),
                              applicationDirPath() + QStringLiteral("/translations")};
    // The first folder that loads wins; if neither does, qtTranslated_ stays false and Qt keeps
    // its built-in texts.
    for (const QString& folder : folders) {
        if (translator->load(QStringLiteral("qtbase_ja"), folder)) {
            qtTranslated_ = installTranslator(translator);
            break;
        }
    }
    showError = [](const QString& text) {
        QMessageBox::critical(QApplication::activeWindow(), QStringLiteral("Quernel"), text);
    };
}

void QuernelApplication::displayError(const QString& text) {
    // The cast gives null under a plain QApplication, and showError may be empty; both cases fall
    // back to the message box.
    auto* app = qobject_cast<QuernelApplication*>(QCoreApplication::instance());
    if (app && app->showError)
        app->showError(text);
    else
        QMessageBox::critical(QApplication::activeWindow(), QStringLiteral("Quernel"), text);
}

// The last resort for errors raised inside the grid's own event handling; the window's
// controls catch theirs at the handler (see the main window), before they reach Qt's frames.
bool QuernelApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        displayError(QString::fromUtf8(e.what()));
    } catch (...) {
        displayError(QStringLiteral("原因の分からないエラーが起きました。"));
    }
    // Reached only after an exception: the event counts as not handled.
    return false;
}

ProgramWindows createProgramWindows(std::optional<std::string> settingsPath,
                                    const std::function<void(QWidget*)>& onCreated) {
    registerFontSubstitutions();
    ProgramWindows w;
    w.mainForm = settingsPath ? std::make_unique<TveskQRNForm>(std::move(*settingsPath))
                              : std::make_unique<TveskQRNForm>();
    if (onCreated) onCreated(w.mainForm.get());
    w.textTikanForm = std::make_unique<TnTextTikanForm>();
    w.textTikanForm->setAttribute(Qt::WA_QuitOnClose, false);
    if (onCreated) onCreated(w.textTikanForm.get());
    w.inputListForm = std::make_unique<TInputListForm>();
    w.inputListForm->setAttribute(Qt::WA_QuitOnClose, false);
    if (onCreated) onCreated(w.inputListForm.get());
    // The main window gets plain pointers, which stay valid when w is returned because moving a
    // unique_ptr leaves its window in place. onCreated has already run for all three, so it sees
    // the main window before this link exists.
    w.mainForm->setAuxiliaryForms(w.textTikanForm.get(), w.inputListForm.get());
    return w;
}

}  // namespace quernel
