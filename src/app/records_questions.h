#pragma once

#include <QObject>
#include <QPointer>
#include <chrono>
#include <functional>
#include <memory>

#include "records/record_reader.h"

class QThread;

namespace app {

// The Records window's questions, asked on a thread of their own so that a held lock, a server
// that does not answer or a year of rows never holds the window up. The reader is made, asked
// and closed on that thread (a Qt SQL connection stays on the thread that opened it). Answers
// come back to the window's thread in the order asked; once this object is gone they are
// dropped, and a question still on its way ends on its thread without anybody waiting for it.
class RecordsQuestions {
public:
    using MakeReader = std::function<std::unique_ptr<records::RecordReader>()>;
    // Runs on the records' thread; what it returns runs on the window's thread.
    using Question = std::function<std::function<void()>(records::RecordReader&)>;

    // `answersTo`: the object whose thread shows the answers; they are dropped once it is gone.
    RecordsQuestions(MakeReader makeReader, QObject* answersTo);
    ~RecordsQuestions();
    RecordsQuestions(const RecordsQuestions&) = delete;
    RecordsQuestions& operator=(const RecordsQuestions&) = delete;

    // Waits up to `within` for the threads of questions objects already gone (a question on a
    // server that stopped answering ends within the store's bounds) and deletes what they leave;
    // false if one is still running. For the program's end, where nothing may run on.
    static bool allEnded(std::chrono::milliseconds within);

    void ask(Question question);
    // Questions asked and not yet answered.
    int waiting() const { return *waiting_; }

private:
    class Asker;
    QThread* thread_;  // deletes itself once it has finished (see the destructor)
    Asker* asker_;     // lives on thread_, deleted there when it finishes
    QPointer<QObject> answersTo_;
    std::shared_ptr<int> waiting_;
};

}  // namespace app
