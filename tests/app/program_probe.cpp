// The main window started as the tool starts it, with the program path taken
// from the running file. Prints "ready", waits for a line on its input, then
// chooses the second model as the operator would and prints the chosen current
// and the code field.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <cstdio>
#include <iostream>
#include <string>

#include "app/main_window.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    app::AppOptions options;
    options.libraryName = "/nonexistent/libCR95HF.so";
    options.showError = [](const std::string& message) {
        std::fprintf(stderr, "error: %s\n", message.c_str());
    };
    app::MainWindow form(options);
    std::printf("ready\n");
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
    auto* models = form.findChild<QComboBox*>("ModeComboBox");
    models->setCurrentIndex(1);
    emit models->activated(1);
    std::printf("%s %s\n",
                form.findChild<QComboBox*>("CurrentComboBox")->currentText().toUtf8().constData(),
                form.findChild<QLineEdit*>("CodeEdit")->text().toUtf8().constData());
    return 0;
}
