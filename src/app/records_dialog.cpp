#include "app/records_dialog.h"

#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <stdexcept>

#include "records/record_time.h"
#include "records/report_figures.h"
#include "report/html_report.h"
#include "report/pdf_report.h"
#include "report/report_layout.h"

namespace app {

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

}  // namespace

RecordsDialog::RecordsDialog(RecordsQuestions::MakeReader makeReader, std::string station,
                             KeptFiles keptFiles, QWidget* parent)
    : QDialog(parent),
      questions_(std::make_unique<RecordsQuestions>(std::move(makeReader), this)),
      station_(std::move(station)),
      keptFiles_(std::move(keptFiles)) {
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
    filters->addWidget(uid_, 2);
    filters->addWidget(model_, 2);
    filters->addWidget(order_, 2);
    filters->addWidget(result_, 1);
    filters->addStretch(1);
    filters->addWidget(save);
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

void RecordsDialog::refresh() {
    const QDate today = QDate::currentDate();
    ask([today,
         station = station_](records::RecordReader& reader) -> std::function<void(RecordsDialog&)> {
        try {
            return [day = records::dayFigures(reader, today, station)](RecordsDialog& dialog) {
                dialog.showDay(day);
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

void RecordsDialog::showDay(const records::DayFigures& day) {
    const records::ResultCounts& c = day.totals;
    summary_->setStyleSheet(QString());
    summary_->setText(
        QString("Station %1, %2 (%3): %4 devices, %5 pass, %6 fail, %7 duplicate, yield %8")
            .arg(text(station_), day.day.toString(Qt::ISODate), text(day.zone))
            .arg(c.total())
            .arg(c.passes)
            .arg(c.failures)
            .arg(c.duplicates)
            .arg(c.passes + c.failures == 0 ? QString("-")
                                            : QString::number(c.yieldPercent(), 'f', 1) + " %"));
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

void RecordsDialog::showRows() {
    const records::TimeRange today = records::localDayOf(QDateTime::currentDateTime());
    records::RecordFilter filter{today.from,
                                 today.to,
                                 station_,
                                 uid_->text().trimmed().toStdString(),
                                 model_->text().toStdString(),
                                 result_->currentData().toString().toStdString()};
    filter.order = order_->text().toStdString();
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
                item->setForeground(record.result == records::kFail ? QColor(0xc6, 0x28, 0x28)
                                                                    : QColor(0x9a, 0x6a, 0x00));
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
    const QDate today = QDate::currentDate();
    const QDateTime now = QDateTime::currentDateTime();
    // The figures are asked on the records' thread; the file is written when they come.
    ask([=,
         station = station_](records::RecordReader& reader) -> std::function<void(RecordsDialog&)> {
        try {
            const report::Drawing drawing =
                report::layoutReport(records::reportFigures(reader, today, today, station, now));
            const std::string bytes =
                html ? report::htmlReport(drawing) : report::pdfReport(drawing).toStdString();
            return [file, bytes, saved](RecordsDialog&) {
                try {
                    platform::writeNamedFile(file, bytes, platform::InPlace::Refused);
                } catch (const std::runtime_error& error) {
                    saved("The report cannot be written to " + file + ": " + error.what());
                    return;
                }
                saved({});
            };
        } catch (const std::exception& error) {
            return [saved, message = std::string(error.what())](RecordsDialog&) { saved(message); };
        }
    });
}

void RecordsDialog::askAndSave() {
    const QString name = QString("report-%1.pdf").arg(QDate::currentDate().toString(Qt::ISODate));
    const QString html = "HTML (*.html)";
    QString chosen;
    const QString path =
        QFileDialog::getSaveFileName(this, "Save report...", name, "PDF (*.pdf);;" + html, &chosen);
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
                       const std::string& programDirectory, RecordsDialog::KeptFiles keptFiles) {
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
        &parent);  // owned by the window until closed
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

}  // namespace app
