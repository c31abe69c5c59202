// A Qt program that only starts and exits: the floor beside which the command
// line's own start-up is measured.
#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    return 0;
}
