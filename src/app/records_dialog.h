#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/records_questions.h"
#include "platform/files.h"
#include "records/record_reader.h"
#include "records/report_figures.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QTableWidget;
class QTimer;

namespace app {

class HourChart;

// Today's records of this station, read-only: a table (the newest first, filtered by part of
// the UID, the model and the result), the devices per hour as in the shift report, and
// "Save report..." for today's report as PDF or HTML. It reads through its own read-only
// connection in short questions, so a device is recorded while it is open.
class RecordsDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMostRows = 1000;
    // The station's own files at the moment of a save, which a report never replaces.
    using KeptFiles = std::function<std::vector<platform::KeptFile>()>;
    enum class Format { Pdf, Html };

    // How long a question may go unanswered before the summary says so.
    static constexpr int kSilenceMs = 2000;
    // A save's end: empty, or what went wrong.
    using Saved = std::function<void(const std::string& problem)>;

    // `makeReader` runs on the records' own thread, where every question is asked.
    RecordsDialog(RecordsQuestions::MakeReader makeReader, std::string station, KeptFiles keptFiles,
                  QWidget* parent);
    ~RecordsDialog() override;

    // Asks today's counts and rows again; they show when the records answer.
    void refresh();
    // Questions asked and not yet answered.
    int waiting() const { return questions_->waiting(); }
    // Writes today's report as PDF, or as HTML when the name ends in .html or .htm; a name
    // without an ending as `unnamed` (the type chosen in the file dialog). A link is followed;
    // one of the station's own files is refused. The figures are asked on the records' thread;
    // `saved` follows on the window's thread.
    void saveReport(const QString& path, Format unnamed, Saved saved);

private:
    void askAndSave();
    void showRows();
    void showDay(const records::DayFigures& day);
    void showTable(const std::vector<records::DeviceRecord>& rows);
    void showProblem(const std::string& message);
    // `question` runs on the records' thread; the function it returns shows its answer.
    void ask(std::function<std::function<void(RecordsDialog&)>(records::RecordReader&)> question);

    std::unique_ptr<RecordsQuestions> questions_;
    std::string station_;
    KeptFiles keptFiles_;
    QLabel* summary_;
    HourChart* chart_;
    QLineEdit* uid_;
    QLineEdit* model_;
    QLineEdit* order_;  // one work order's rows
    QComboBox* result_;
    QTableWidget* table_;
    QTimer* typing_;
    QTimer* silence_;
};

// Opens the dialog on `parent` (one at a time, brought to the front when open already) for the
// records that `records` names; the station's own rows of today.
void showRecordsDialog(QWidget& parent, const std::string& records, const std::string& station,
                       const std::string& programDirectory, RecordsDialog::KeptFiles keptFiles);

}  // namespace app
