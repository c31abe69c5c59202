#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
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

// The records of this station, read-only, of a range chosen (today by default, or the running
// shift when the line has shifts): a table (the newest first, filtered by part of the UID, the
// model and the result), the attempts per hour as in the shift report, "Save report..." for
// the range's report as PDF or HTML and "Export CSV..." for its rows as export-records writes
// them. It reads through its own read-only connection in short questions on the records'
// thread, so a device is recorded while it is open, and asks again every few seconds while
// open so that rows stored meanwhile appear.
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

    // How often the open dialog asks again (only when no question is on its way).
    static constexpr int kRefreshMs = 3000;

    // The ranges to choose from, in the list's order; the shifts' two only with shifts.
    enum class Range { ThisShift, PreviousShift, Today, Yesterday, LastSevenDays };

    // `makeReader` runs on the records' own thread, where every question is asked. `shifts`:
    // the line's shifts' starts (minutes after local midnight), empty without shifts.
    RecordsDialog(RecordsQuestions::MakeReader makeReader, std::string station, KeptFiles keptFiles,
                  QWidget* parent, std::vector<int> shifts = {});
    ~RecordsDialog() override;

    // Asks the range's counts and rows again; they show when the records answer.
    void refresh();
    // Chooses the range shown (as the list does); one the list lacks is ignored.
    void chooseRange(Range range);
    // Every how many milliseconds the open dialog asks again.
    void setRefreshInterval(int ms);
    // Questions asked and not yet answered.
    int waiting() const { return questions_->waiting(); }
    // Writes today's report as PDF, or as HTML when the name ends in .html or .htm; a name
    // without an ending as `unnamed` (the type chosen in the file dialog). A link is followed;
    // one of the station's own files is refused. The figures are asked on the records' thread;
    // `saved` follows on the window's thread.
    void saveReport(const QString& path, Format unnamed, Saved saved);
    // Writes the rows the table selects (the range, this station, the filters; all of them, not
    // only those shown) as export-records writes its CSV, with the order's column when the
    // order filter is set (as its --order). Refused onto one of the station's own files; read
    // and written on the records' thread; `saved` follows on the window's thread.
    void exportCsv(const QString& path, Saved saved);

private:
    struct Shown {
        QDateTime start, end;
        std::string shift;  // the page's shift text, empty for days
        QString words;      // "today 2026-12-16", "the shift 22:00 to 06:00 of 2026-12-16"
    };
    Shown chosen() const;
    // The range in a file's name: "2026-12-16", "2026-12-16-2200", "2026-12-10-to-2026-12-16".
    QString rangeName() const;
    // Asks the range's newest row, and everything again when it changed.
    void poll();
    records::RecordFilter tableFilter() const;
    void askAndSave();
    void askAndExport();
    void showRows();
    void showDay(const records::DayFigures& day, const QString& words);
    void showTable(const std::vector<records::DeviceRecord>& rows);
    void showProblem(const std::string& message);
    // `question` runs on the records' thread; the function it returns shows its answer.
    void ask(std::function<std::function<void(RecordsDialog&)>(records::RecordReader&)> question);

    std::unique_ptr<RecordsQuestions> questions_;
    std::string station_;
    KeptFiles keptFiles_;
    std::vector<int> shifts_;
    std::vector<records::DeviceRecord> rows_;  // as shown: redrawn only when they change
    Shown asked_;                              // the range last asked
    // Its newest row at the last poll; none: not known (not yet asked, or the records failed).
    std::optional<std::vector<records::DeviceRecord>> newest_;
    QComboBox* range_;
    QTimer* refresh_;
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
// records that `records` names; the station's own rows of today, or of the running shift.
void showRecordsDialog(QWidget& parent, const std::string& records, const std::string& station,
                       const std::string& programDirectory, RecordsDialog::KeptFiles keptFiles,
                       std::vector<int> shifts = {});

}  // namespace app
