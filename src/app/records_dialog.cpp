#include "app/records_dialog.h"

#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <stdexcept>

#include "platform/files.h"
#include "records/record_time.h"
#include "records/records_csv.h"
#include "records/report_figures.h"
#include "report/html_report.h"
#include "report/pdf_report.h"
#include "report/report_layout.h"

namespace app {

namespace {

// Icons and types told from names alone. Qt tells a file's type from its first bytes where its
// name does not, opening and closing it; where any close lets go of the process's locks on a
// file, the station's record file listed in the folder would lose the locks its SQLite holds,
// and the next program to open the records would take their journal for its own and remove it
// under the station, whose later rows would then be lost.
class IconsByName : public QFileIconProvider {
public:
    QIcon icon(IconType type) const override { return QFileIconProvider::icon(type); }
    QIcon icon(const QFileInfo& info) const override {
        return QFileIconProvider::icon(info.isDir() ? Folder : File);
    }
    QString type(const QFileInfo& info) const override {
        if (info.isDir()) {
            return QStringLiteral("Folder");
        }
        return QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension).comment();
    }
};

// The file name to save to, "name" offered; empty when the operator cancels.
QString askFileToSave(QWidget* parent, const QString& caption, const QString& name,
                      const QString& filters, QString* chosenFilter = nullptr) {
    IconsByName icons;  // outlives the dialog
    QFileDialog dialog(parent, caption, name, filters);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setIconProvider(&icons);
    if (platform::kAnyCloseDropsFileLocks) {
        // A desktop's own dialog runs in this process as well, and looks into what it lists.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    if (chosenFilter != nullptr) {
        *chosenFilter = dialog.selectedNameFilter();
    }
    return dialog.selectedFiles().constFirst();
}

}  // namespace

// The devices per hour, drawn by the report's own chart.
class HourChart : public QWidget {
public:
    explicit HourChart(QWidget* parent) : QWidget(parent) {
        setObjectName("RecordsChart");
        setMinimumHeight(150);
    }
    void setDay(records::DayFigures day) {
        day_ = std::move(day);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        // Drawn a little larger than the report's points, for the screen.
        constexpr double kScale = 1.5;
        report::paintPage(
            painter, report::layoutHourChart(day_, width() / kScale, height() / kScale), kScale);
    }

private:
    records::DayFigures day_;
};

namespace {

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

QString percentText(bool none, double percent) {
    return none ? QString("-") : QString::number(percent, 'f', 1) + " %";
}

}  // namespace

RecordsDialog::RecordsDialog(RecordsQuestions::MakeReader makeReader, std::string station,
                             KeptFiles keptFiles, QWidget* parent, std::vector<int> shifts)
    : QDialog(parent),
      questions_(std::make_unique<RecordsQuestions>(std::move(makeReader), this)),
      station_(std::move(station)),
      keptFiles_(std::move(keptFiles)),
      shifts_(std::move(shifts)) {
    setObjectName("RecordsDialog");
    setWindowTitle("Records of today");
    resize(820, 600);
    // All children are owned by the dialog through its layouts.
    auto* layout = new QVBoxLayout(this);
    summary_ = new QLabel(this);
    summary_->setObjectName("RecordsSummary");
    summary_->setWordWrap(true);
    layout->addWidget(summary_);
    chart_ = new HourChart(this);
    layout->addWidget(chart_, 1);

    auto* filters = new QHBoxLayout;
    range_ = new QComboBox(this);
    range_->setObjectName("RecordsRangeChoice");
    if (!shifts_.empty()) {
        range_->addItem("This shift", static_cast<int>(Range::ThisShift));
        range_->addItem("Previous shift", static_cast<int>(Range::PreviousShift));
    }
    range_->addItem("Today", static_cast<int>(Range::Today));
    range_->addItem("Yesterday", static_cast<int>(Range::Yesterday));
    range_->addItem("Last 7 days", static_cast<int>(Range::LastSevenDays));
    uid_ = new QLineEdit(this);
    uid_->setObjectName("RecordsUidFilter");
    uid_->setPlaceholderText("UID");
    model_ = new QLineEdit(this);
    model_->setObjectName("RecordsModelFilter");
    model_->setPlaceholderText("Model");
    order_ = new QLineEdit(this);
    order_->setObjectName("RecordsOrderFilter");
    order_->setPlaceholderText("Order");
    result_ = new QComboBox(this);
    result_->setObjectName("RecordsResultFilter");
    result_->addItem("All results", QString());
    for (const char* result : {records::kPass, records::kFail, records::kDuplicate}) {
        result_->addItem(result, QString(result));
    }
    auto* save = new QPushButton("Save report...", this);
    save->setObjectName("SaveReportButton");
    auto* exportCsv = new QPushButton("Export CSV...", this);
    exportCsv->setObjectName("ExportCsvButton");
    // The range and what is made of it on a line of their own: the dialog stays as narrow as
    // the column it is placed in.
    auto* range = new QHBoxLayout;
    range->addWidget(range_, 1);
    range->addStretch(1);
    range->addWidget(save);
    range->addWidget(exportCsv);
    layout->addLayout(range);
    filters->addWidget(uid_, 2);
    filters->addWidget(model_, 2);
    filters->addWidget(order_, 2);
    filters->addWidget(result_, 1);
    layout->addLayout(filters);

    table_ = new QTableWidget(0, 9, this);
    table_->setObjectName("RecordsTable");
    table_->setHorizontalHeaderLabels(
        {"Time", "Station", "Model", "Current", "Code", "UID", "Result", "Detail", "Order"});
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(table_, 2);

    // A filter is asked once typing pauses, not at every key.
    typing_ = new QTimer(this);
    typing_->setSingleShot(true);
    typing_->setInterval(250);
    connect(typing_, &QTimer::timeout, this, [this] { showRows(); });
    connect(uid_, &QLineEdit::textChanged, typing_, qOverload<>(&QTimer::start));
    connect(model_, &QLineEdit::textChanged, typing_, qOverload<>(&QTimer::start));
    connect(order_, &QLineEdit::textChanged, typing_, qOverload<>(&QTimer::start));
    connect(result_, &QComboBox::currentIndexChanged, this, [this] { showRows(); });
    connect(save, &QPushButton::clicked, this, [this] { askAndSave(); });
    connect(exportCsv, &QPushButton::clicked, this, [this] { askAndExport(); });
    connect(range_, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    // Rows stored while it is open appear: the range's newest row asked on the records'
    // thread, and everything again once it is another; nothing while an earlier question is
    // still on its way (a server that does not answer is not asked more and more).
    refresh_ = new QTimer(this);
    refresh_->setObjectName("RecordsRefresh");
    refresh_->setInterval(kRefreshMs);
    connect(refresh_, &QTimer::timeout, this, [this] {
        if (questions_->waiting() == 0) {
            poll();
        }
    });
    refresh_->start();
    // A question the records have not answered within this is said in the summary; the
    // window goes on meanwhile and the answer is shown when it comes.
    silence_ = new QTimer(this);
    silence_->setSingleShot(true);
    silence_->setInterval(kSilenceMs);
    connect(silence_, &QTimer::timeout, this, [this] {
        if (questions_->waiting() > 0) {
            summary_->setStyleSheet("color: red");
            summary_->setText(QString("The records have not answered for %1 s (a record file "
                                      "held by another program, or a server that does not "
                                      "answer); still waiting.")
                                  .arg(kSilenceMs / 1000));
        }
    });
    refresh();
}

RecordsDialog::~RecordsDialog() = default;

void RecordsDialog::chooseRange(Range range) {
    const int index = range_->findData(static_cast<int>(range));
    if (index >= 0) {
        range_->setCurrentIndex(index);
    }
}

void RecordsDialog::setRefreshInterval(int ms) {
    refresh_->setInterval(ms);
}

RecordsDialog::Shown RecordsDialog::chosen() const {
    const QDateTime now = QDateTime::currentDateTime();
    const auto range = static_cast<Range>(range_->currentData().toInt());
    // With shifts a day is the shifts that start on it, as in the report.
    const QDate today = records::shiftOf(now, shifts_).first.date();
    const auto shiftShown = [](const std::pair<QDateTime, QDateTime>& shift, const char* which) {
        const QString times =
            shift.first.toString("HH:mm") + " to " + shift.second.toString("HH:mm");
        return Shown{
            shift.first, shift.second, times.toStdString(),
            QString("%1 %2 of %3").arg(which, times, shift.first.date().toString(Qt::ISODate))};
    };
    switch (range) {
        case Range::ThisShift:
            return shiftShown(records::shiftOf(now, shifts_), "this shift,");
        case Range::PreviousShift:
            return shiftShown(
                records::shiftOf(records::shiftOf(now, shifts_).first.addSecs(-60), shifts_),
                "the previous shift,");
        case Range::Yesterday:
            return {records::dayStart(today.addDays(-1), shifts_),
                    records::dayStart(today, shifts_),
                    {},
                    "yesterday " + today.addDays(-1).toString(Qt::ISODate)};
        case Range::LastSevenDays:
            return {records::dayStart(today.addDays(-6), shifts_),
                    records::dayStart(today.addDays(1), shifts_),
                    {},
                    "the 7 days " + today.addDays(-6).toString(Qt::ISODate) + " to " +
                        today.toString(Qt::ISODate)};
        case Range::Today:
            break;
    }
    return {records::dayStart(today, shifts_),
            records::dayStart(today.addDays(1), shifts_),
            {},
            "today " + today.toString(Qt::ISODate)};
}

void RecordsDialog::poll() {
    const Shown shown = chosen();
    // The running shift or day has moved on: another range.
    if (shown.start != asked_.start || shown.end != asked_.end) {
        refresh();
        return;
    }
    const records::RecordFilter range{
        records::recordTime(shown.start), records::recordTime(shown.end), station_, {}, {}, {}};
    ask([range](records::RecordReader& reader) -> std::function<void(RecordsDialog&)> {
        try {
            return [newest = reader.newestRows(range, 1)](RecordsDialog& dialog) {
                if (newest != dialog.newest_) {
                    dialog.newest_ = newest;
                    dialog.refresh();
                }
            };
        } catch (const records::RecordError& error) {
            return [message = std::string(error.what())](RecordsDialog& dialog) {
                dialog.showProblem(message);
                dialog.newest_.reset();
            };
        }
    });
}

void RecordsDialog::refresh() {
    const Shown shown = chosen();
    asked_ = shown;
    setWindowTitle(range_->currentData().toInt() == static_cast<int>(Range::Today)
                       ? QString("Records of today")
                       : "Records of " + range_->currentText().toLower());
    ask([shown,
         station = station_](records::RecordReader& reader) -> std::function<void(RecordsDialog&)> {
        try {
            records::DayFigures page =
                records::pageFigures(reader, shown.start, shown.end, shown.shift, station);
            return [page = std::move(page), words = shown.words](RecordsDialog& dialog) {
                dialog.showDay(page, words);
            };
        } catch (const records::RecordError& error) {
            return [message = std::string(error.what())](RecordsDialog& dialog) {
                dialog.showProblem(message);
                dialog.chart_->setDay({});
            };
        }
    });
    showRows();
}

void RecordsDialog::showDay(const records::DayFigures& day, const QString& words) {
    const records::ResultCounts& c = day.totals;
    summary_->setStyleSheet(QString());
    // Attempts are the rows (retries and refused duplicates each one); devices the distinct
    // UIDs among them.
    summary_->setText(QString("Station %1, %2 (%3): %4 attempts, %5 devices, %6 pass, %7 fail, "
                              "%8 duplicate, yield %9, first-pass yield %10 (devices: distinct "
                              "UIDs; first-pass: passed at their first attempt)")
                          .arg(text(station_), words, text(day.zone))
                          .arg(c.total())
                          .arg(day.devices.devices)
                          .arg(c.passes)
                          .arg(c.failures)
                          .arg(c.duplicates)
                          .arg(percentText(c.passes + c.failures == 0, c.yieldPercent()))
                          .arg(percentText(day.devices.firstAttempts == 0,
                                           records::firstPassPercent(day.devices))));
    chart_->setDay(day);
}

void RecordsDialog::showProblem(const std::string& message) {
    summary_->setStyleSheet("color: red");
    summary_->setText(text(message));
}

void RecordsDialog::ask(
    std::function<std::function<void(RecordsDialog&)>(records::RecordReader&)> question) {
    silence_->start();
    questions_->ask([this, question = std::move(question)](records::RecordReader& reader) {
        // Runs on the records' thread; `this` is used only in the answer, on the window's
        // thread, and the answer is dropped once the dialog is gone.
        std::function<void(RecordsDialog&)> answer = question(reader);
        return std::function<void()>([this, answer = std::move(answer)] {
            answer(*this);
            // The silence is counted again for the questions still on their way.
            if (questions_->waiting() == 0) {
                silence_->stop();
            } else {
                silence_->start();
            }
        });
    });
}

records::RecordFilter RecordsDialog::tableFilter() const {
    const Shown shown = chosen();
    records::RecordFilter filter{records::recordTime(shown.start),
                                 records::recordTime(shown.end),
                                 station_,
                                 uid_->text().trimmed().toStdString(),
                                 model_->text().toStdString(),
                                 result_->currentData().toString().toStdString()};
    filter.order = order_->text().toStdString();
    return filter;
}

void RecordsDialog::showRows() {
    const records::RecordFilter filter = tableFilter();
    ask([filter](records::RecordReader& reader) -> std::function<void(RecordsDialog&)> {
        try {
            return [rows = reader.newestRows(filter, kMostRows)](RecordsDialog& dialog) {
                dialog.showTable(rows);
            };
        } catch (const records::RecordError& error) {
            return [message = std::string(error.what())](RecordsDialog& dialog) {
                dialog.showProblem(message);
                dialog.showTable({});
            };
        }
    });
}

void RecordsDialog::showTable(const std::vector<records::DeviceRecord>& rows) {
    // The same rows asked again keep the table as it is, its selection and scrolling too.
    if (rows == rows_ && table_->rowCount() == static_cast<int>(rows.size())) {
        return;
    }
    rows_ = rows;
    table_->setRowCount(static_cast<int>(rows.size()));
    for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
        const records::DeviceRecord& record = rows[static_cast<std::size_t>(row)];
        const std::string cells[] = {records::localTimeText(record.time),
                                     record.station,
                                     record.model,
                                     record.current,
                                     record.code,
                                     record.uid,
                                     record.result,
                                     record.detail,
                                     record.order};
        for (int column = 0; column < 9; ++column) {
            auto* item = new QTableWidgetItem(text(cells[column]));  // owned by the table
            if (column == 6 && record.result != records::kPass) {
                // The report's vermillion; the duplicate's yellow is too light for words.
                item->setForeground(record.result == records::kFail
                                        ? QColor(QRgb(report::kFailColor))
                                        : QColor(0x8a, 0x6d, 0x00));
            }
            table_->setItem(row, column, item);
        }
    }
    table_->resizeColumnsToContents();
}

void RecordsDialog::saveReport(const QString& path, Format unnamed, Saved saved) {
    const std::string file = QFile::encodeName(path).toStdString();
    const std::vector<platform::KeptFile> kept =
        keptFiles_ ? keptFiles_() : std::vector<platform::KeptFile>();
    if (const platform::KeptFile* hit = platform::keptFileNamed(file, kept)) {
        saved("The report cannot be written to " + file + ": it is " + hit->what +
              "; the report would destroy it: name another file");
        return;
    }
    const QString ending = QFileInfo(path).suffix();
    const bool html = ending.isEmpty() ? unnamed == Format::Html
                                       : ending.compare("html", Qt::CaseInsensitive) == 0 ||
                                             ending.compare("htm", Qt::CaseInsensitive) == 0;
    const Shown shown = chosen();
    const QDateTime now = QDateTime::currentDateTime();
    // The figures are asked on the records' thread; the file is written when they come.
    ask([=, station = station_,
         shifts = shifts_](records::RecordReader& reader) -> std::function<void(RecordsDialog&)> {
        try {
            const report::Drawing drawing = report::layoutReport(
                records::reportFigures(reader, shown.start, shown.end, shifts, station, now));
            const std::string bytes =
                html ? report::htmlReport(drawing) : report::pdfReport(drawing).toStdString();
            // Written here too: a slow disk holds up the records' thread, not the window.
            std::string problem;
            try {
                platform::writeNamedFile(file, bytes, platform::InPlace::Refused);
            } catch (const std::runtime_error& error) {
                problem = "The report cannot be written to " + file + ": " + error.what();
            }
            return [problem, saved](RecordsDialog&) { saved(problem); };
        } catch (const std::exception& error) {
            return [saved, message = std::string(error.what())](RecordsDialog&) { saved(message); };
        }
    });
}

void RecordsDialog::exportCsv(const QString& path, Saved saved) {
    const std::string file = QFile::encodeName(path).toStdString();
    const std::vector<platform::KeptFile> kept =
        keptFiles_ ? keptFiles_() : std::vector<platform::KeptFile>();
    if (const platform::KeptFile* hit = platform::keptFileNamed(file, kept)) {
        saved("The CSV cannot be written to " + file + ": it is " + hit->what +
              "; the CSV would destroy it: name another file");
        return;
    }
    const records::RecordFilter filter = tableFilter();
    const records::CsvOrder order =
        filter.order.empty() ? records::CsvOrder::None : records::CsvOrder::Column;
    // Read and written on the records' thread as the rows arrive; renamed into place whole,
    // so a failed export leaves an earlier CSV as it was.
    ask([file, filter, order,
         saved](records::RecordReader& reader) -> std::function<void(RecordsDialog&)> {
        std::string problem;
        try {
            platform::writeNamedFile(
                file,
                [&](const std::function<void(const std::string&)>& write) {
                    records::writeRecordsCsv(reader, filter, write, order);
                },
                platform::InPlace::Refused);
        } catch (const records::RecordError& error) {
            problem = error.what();
        } catch (const std::exception& error) {
            problem = "The CSV cannot be written to " + file + ": " + error.what();
        }
        return [saved, problem](RecordsDialog&) { saved(problem); };
    });
}

QString RecordsDialog::rangeName() const {
    const Shown shown = chosen();
    // A day's files keep their name; a shift's has its start, the week its first and last day.
    const QString first = shown.start.date().toString(Qt::ISODate);
    switch (static_cast<Range>(range_->currentData().toInt())) {
        case Range::ThisShift:
        case Range::PreviousShift:
            return shown.start.toString("yyyy-MM-dd-HHmm");
        case Range::LastSevenDays:
            return first + "-to-" + shown.start.date().addDays(6).toString(Qt::ISODate);
        case Range::Today:
        case Range::Yesterday:
            break;
    }
    return first;
}

void RecordsDialog::askAndExport() {
    const QString name = QString("records-%1.csv").arg(rangeName());
    const QString path = askFileToSave(this, "Export CSV...", name, "CSV (*.csv)");
    if (path.isEmpty()) {
        return;
    }
    exportCsv(path, [this](const std::string& problem) {
        if (!problem.empty()) {
            QMessageBox::warning(this, "Export CSV", text(problem));
        }
    });
}

void RecordsDialog::askAndSave() {
    const QString name = QString("report-%1.pdf").arg(rangeName());
    const QString html = "HTML (*.html)";
    QString chosen;
    const QString path =
        askFileToSave(this, "Save report...", name, "PDF (*.pdf);;" + html, &chosen);
    if (path.isEmpty()) {
        return;
    }
    saveReport(path, chosen == html ? Format::Html : Format::Pdf,
               [this](const std::string& problem) {
                   if (!problem.empty()) {
                       QMessageBox::warning(this, "Save report", text(problem));
                   }
               });
}

void showRecordsDialog(QWidget& parent, const std::string& records, const std::string& station,
                       const std::string& programDirectory, RecordsDialog::KeptFiles keptFiles,
                       std::vector<int> shifts) {
    if (auto* open = parent.findChild<RecordsDialog*>("RecordsDialog")) {
        open->refresh();
        open->raise();
        open->activateWindow();
        return;
    }
    // Not modal: the station goes on writing devices while it is open.
    auto* dialog = new RecordsDialog(
        [records, programDirectory] {
            return records::makeRecordReader(records, programDirectory);
        },
        station, std::move(keptFiles),
        &parent,  // owned by the window until closed
        std::move(shifts));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

}  // namespace app
