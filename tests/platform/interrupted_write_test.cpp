// A file written through a hidden temporary beside it, and the program ended by a signal
// half-way: the temporary goes with the program, the target keeps its old content, and the
// program ends as the signal ends it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <string>

#include "platform/files.h"

TEST(InterruptedWrite, TheTemporaryGoesWithTheProgram) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        QTemporaryDir folder;
        const std::string target = QDir(folder.path()).filePath("records.csv").toStdString();
        platform::writeFileAtomically(target, std::string("old\n"));

        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            try {
                platform::writeFileAtomically(
                    target, [signal](const std::function<void(const std::string&)>& write) {
                        write("time,station\n");
                        ::kill(::getpid(), signal);
                        write("never\n");
                    });
            } catch (...) {
            }
            ::_exit(0);  // the signal did not end it
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << signal;
        const QStringList left =
            QDir(folder.path())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        EXPECT_EQ(left.join(u' ').toStdString(), "records.csv") << signal;
        QFile file(QString::fromStdString(target));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), "old\n") << signal;
    }
}
