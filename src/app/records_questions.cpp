#include "app/records_questions.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <atomic>
#include <thread>

namespace app {

namespace {
std::atomic<int> runningThreads{0};  // question threads that have not finished yet
}  // namespace

// Holds the reader on the records' thread: made at the first question, closed with the asker.
class RecordsQuestions::Asker : public QObject {
public:
    explicit Asker(MakeReader makeReader) : makeReader_(std::move(makeReader)) {}

    std::function<void()> answer(const Question& question) {
        try {
            if (!reader_) {
                reader_ = makeReader_();
            }
            return question(*reader_);
        } catch (const std::exception& error) {
            // The questions catch the store's own errors; anything else is said, not thrown
            // across the thread.
            return [message = std::string(error.what())] { qWarning("%s", message.c_str()); };
        }
    }

private:
    MakeReader makeReader_;
    std::unique_ptr<records::RecordReader> reader_;
};

RecordsQuestions::RecordsQuestions(MakeReader makeReader, QObject* answersTo)
    : thread_(new QThread),  // deletes itself once finished (see the destructor)
      asker_(new Asker(std::move(makeReader))),  // deleted on its thread when it finishes
      answersTo_(answersTo),
      waiting_(std::make_shared<int>(0)) {
    thread_->setObjectName("RecordsQuestions");
    asker_->moveToThread(thread_);
    QObject::connect(thread_, &QThread::finished, asker_, &QObject::deleteLater);
    QObject::connect(thread_, &QThread::finished, thread_, &QObject::deleteLater);
    QObject::connect(
        thread_, &QThread::finished, thread_, [] { --runningThreads; }, Qt::DirectConnection);
    ++runningThreads;
    thread_->start();
}

bool RecordsQuestions::allEnded(std::chrono::milliseconds within) {
    const auto end = std::chrono::steady_clock::now() + within;
    while (runningThreads > 0 && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The finished threads' and askers' deleteLater.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return runningThreads == 0;
}

RecordsQuestions::~RecordsQuestions() {
    // Never waits: a question still on its way (a server that does not answer) ends on its own
    // within the store's bounds, then the thread ends and both go.
    thread_->quit();
}

void RecordsQuestions::ask(Question question) {
    ++*waiting_;
    QMetaObject::invokeMethod(
        asker_,
        [asker = asker_, question = std::move(question), answersTo = answersTo_,
         waiting = waiting_] {
            std::function<void()> shown = asker->answer(question);
            // Sent to the application, which outlives every window; whether the window that
            // asked is still there is seen on its own thread.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [shown = std::move(shown), answersTo, waiting] {
                    if (!answersTo.isNull()) {
                        --*waiting;
                        shown();
                    }
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

}  // namespace app
