// The yardstick for the tool's start-up: a plain Qt window with the same kinds
// and number of controls in the same places, and nothing else (no settings, no
// reader library, no lists to fill). `bare_window production` adds what production
// mode shows beside them: the band's labels and button, and the result panel's parts
// in its large condensed type, the window filling the screen.
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>
#include <cstring>

namespace {

// Builds a fixed window by absolute positions and runs the event loop until it closes. The entry
// point stacks full-width frames down the window and fills them through one helper, whose typed
// pointer lets text be set in the same statement. No layouts or signals are used, so nothing moves
// the controls and clicks start no work.
template <typename T>
T* make(QWidget* parent, const QRect& geometry) {
    auto* control = new T(parent);  // owned by its Qt parent
    control->setGeometry(geometry);
    return control;
}

// top counts from the parent's upper edge, but controls inside count from the frame's own corner.
QFrame* band(QWidget* parent, int top, int height) {
    auto* frame = make<QFrame>(parent, {0, top, 407, height});
    frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
    frame->setAutoFillBackground(true);
    return frame;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle("Bare window");
    window.move(195, 66);
    window.resize(407, 480);
    window.setFont(QFont("MS Sans Serif", 8));

    QFrame* panel2 = band(&window, 0, 89);
    make<QPushButton>(panel2, {8, 9, 169, 33})->setText("Detect Product");
    make<QLineEdit>(panel2, {192, 15, 198, 21})->setText("Product Name");
    make<QLineEdit>(panel2, {8, 49, 385, 21});
    QFrame* panel3 = band(&window, 89, 50);
    make<QLabel>(panel3, {8, 8, 169, 33})->setText("Select Model");
    make<QComboBox>(panel3, {192, 11, 200, 22});
    make<QWidget>(&window, {0, 139, 407, 3});
    QFrame* panel4 = band(&window, 142, 113);
    make<QPushButton>(panel4, {8, 9, 169, 66})->setText("Read Data");
    make<QPushButton>(panel4, {192, 14, 75, 25})->setText("Code");
    make<QLineEdit>(panel4, {273, 15, 121, 21});
    make<QPushButton>(panel4, {192, 49, 75, 25})->setText("Current");
    make<QLineEdit>(panel4, {272, 53, 121, 21});
    make<QLineEdit>(panel4, {8, 83, 385, 21});
    make<QWidget>(&window, {0, 255, 407, 3});
    QFrame* panel5 = band(&window, 258, 109);
    make<QPushButton>(panel5, {8, 8, 169, 66})->setText("Write Data");
    make<QPushButton>(panel5, {192, 12, 75, 25})->setText("Code");
    make<QLineEdit>(panel5, {274, 13, 121, 21});
    make<QPushButton>(panel5, {192, 47, 75, 25})->setText("Current");
    make<QComboBox>(panel5, {277, 47, 118, 19});
    make<QLineEdit>(panel5, {8, 80, 385, 21});
    make<QLabel>(&window, {8, 374, 385, 83});

    if (argc > 1 && std::strcmp(argv[1], "production") == 0) {
        // Production mode's window: the controls in a column, the band below the logo, the
        // result panel filling the rest of the screen's free area, maximized.
        QFrame* figures = band(&window, 480, 72);
        for (const QRect& place :
             {QRect{8, 5, 90, 18}, QRect{100, 5, 90, 18}, QRect{192, 5, 90, 18},
              QRect{284, 5, 115, 18}, QRect{8, 26, 180, 18}, QRect{192, 26, 145, 18},
              QRect{8, 47, 391, 18}}) {
            make<QLabel>(figures, place)->setText("Pass: 0");
        }
        make<QPushButton>(figures, {339, 24, 60, 22})->setText("Records");
        const QRect free = window.screen()->availableGeometry();
        auto* result = make<QFrame>(&window, {407, 0, free.width() - 407, free.height()});
        result->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        result->setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(result);  // owned by the panel
        const int word = free.height() * 8 / 100;
        for (const auto& [text, pixels] :
             {std::pair{"WAITING FOR DEVICE", word},
              std::pair{"Lay the next device on the reader", word / 2},
              std::pair{"Next device: ModelA   350mA", word / 2}, std::pair{"", word / 2}}) {
            auto* part = new QLabel(QString::fromUtf8(text), result);  // owned by the panel
            QFont font(QStringLiteral("DejaVu Sans Condensed"));
            font.setStretch(QFont::Condensed);
            font.setPixelSize(pixels);
            font.setBold(true);
            part->setFont(font);
            part->setWordWrap(true);
            part->setAlignment(Qt::AlignCenter);
            layout->addWidget(part);
        }
        window.setGeometry(free);
        window.setWindowState(Qt::WindowMaximized);
    }

    window.show();
    return QApplication::exec();
}
