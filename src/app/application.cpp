#include "app/application.h"

#include <QApplication>
#include <QMessageBox>
#include <exception>
#include <memory>

#include "app/main_window.h"
#include "label/label_report.h"
#include "platform/session.h"
#include "platform/text.h"

namespace app {

int runApplication(int argc, char** argv) {
    platform::provideRuntimeFolder();
    QApplication application(argc, argv);
    try {
        MainWindow form;
        label::LabelForm labelForm(label::makeDefaultPrinter());
        form.setLabelForm(&labelForm);
        form.show();
        QApplication::exec();
    } catch (const std::exception& error) {
        QMessageBox::critical(nullptr, "Error",
                              QString::fromUtf8(platform::shownText(error.what())));
    } catch (...) {
        QMessageBox::critical(nullptr, "Error", "Unknown error");
    }
    return 0;
}

}  // namespace app
