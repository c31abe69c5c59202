#include "app/application.h"

#include <QApplication>
#include <QMessageBox>
#include <exception>
#include <memory>

#include "app/main_window.h"
#include "app/records_questions.h"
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
    // A Records window's question still on its way ends first, within its bounds.
    RecordsQuestions::allEnded(std::chrono::seconds(10));
    return 0;
}

}  // namespace app
