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

RecordsDialog::RecordsDialog(std::unique_ptr<records::RecordReader> reader, std::string station,
                             KeptFiles keptFiles, QWidget* parent)
    : QDialog(parent),
      reader_(std::move(reader)),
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
    filters->addWidget(result_, 1);
    filters->addStretch(1);
    filters->addWidget(save);
    layout->addLayout(filters);

    table_ = new QTableWidget(0, 8, this);
    table_->setObjectName("RecordsTable");
    table_->setHorizontalHeaderLabels(
        {"Time", "Station", "Model", "Current", "Code", "UID", "Result", "Detail"});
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
    connect(result_, &QComboBox::currentIndexChanged, this, [this] { showRows(); });
    connect(save, &QPushButton::clicked, this, [this] { askAndSave(); });
    refresh();
}

RecordsDialog::~RecordsDialog() = default;

void RecordsDialog::refresh() {
    const QDate today = QDate::currentDate();
    try {
        const records::DayFigures day = records::dayFigures(*reader_, today, station_);
        const records::ResultCounts& c = day.totals;
        summary_->setStyleSheet(QString());
        summary_->setText(
            QString("Station %1, %2 (%3): %4 devices, %5 pass, %6 fail, %7 duplicate, yield %8")
                .arg(text(station_), today.toString(Qt::ISODate), text(day.zone))
                .arg(c.total())
                .arg(c.passes)
                .arg(c.failures)
                .arg(c.duplicates)
                .arg(c.passes + c.failures == 0
                         ? QString("-")
                         : QString::number(c.yieldPercent(), 'f', 1) + " %"));
        chart_->setDay(day);
    } catch (const records::RecordError& error) {
        summary_->setStyleSheet("color: red");
        summary_->setText(text(error.what()));
        chart_->setDay({});
    }
    showRows();
}

void RecordsDialog::showRows() {
    const records::TimeRange today = records::localDayOf(QDateTime::currentDateTime());
    const records::RecordFilter filter{today.from,
                                       today.to,
                                       station_,
                                       uid_->text().trimmed().toStdString(),
                                       model_->text().toStdString(),
                                       result_->currentData().toString().toStdString()};
    std::vector<records::DeviceRecord> rows;
    try {
        rows = reader_->newestRows(filter, kMostRows);
    } catch (const records::RecordError& error) {
        summary_->setStyleSheet("color: red");
        summary_->setText(text(error.what()));
    }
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
                                     record.detail};
        for (int column = 0; column < 8; ++column) {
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

void RecordsDialog::saveReport(const QString& path, Format unnamed) {
    const std::string file = QFile::encodeName(path).toStdString();
    const std::vector<platform::KeptFile> kept =
        keptFiles_ ? keptFiles_() : std::vector<platform::KeptFile>();
    if (const platform::KeptFile* hit = platform::keptFileNamed(file, kept)) {
        throw std::runtime_error("The report cannot be written to " + file + ": it is " +
                                 hit->what + "; the report would destroy it: name another file");
    }
    const QDate today = QDate::currentDate();
    const records::ReportFigures figures =
        records::reportFigures(*reader_, today, today, station_, QDateTime::currentDateTime());
    const report::Drawing drawing = report::layoutReport(figures);
    const QString ending = QFileInfo(path).suffix();
    const bool html = ending.isEmpty() ? unnamed == Format::Html
                                       : ending.compare("html", Qt::CaseInsensitive) == 0 ||
                                             ending.compare("htm", Qt::CaseInsensitive) == 0;
    const QByteArray bytes =
        html ? QByteArray::fromStdString(report::htmlReport(drawing)) : report::pdfReport(drawing);
    try {
        platform::writeNamedFile(file, bytes.toStdString(), platform::InPlace::Refused);
    } catch (const std::runtime_error& error) {
        throw std::runtime_error("The report cannot be written to " + file + ": " + error.what());
    }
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
    try {
        saveReport(path, chosen == html ? Format::Html : Format::Pdf);
    } catch (const std::exception& error) {
        QMessageBox::warning(this, "Save report", text(error.what()));
    }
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
    auto* dialog = new RecordsDialog(records::makeRecordReader(records, programDirectory), station,
                                     std::move(keptFiles),
                                     &parent);  // owned by the window until closed
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

}  // namespace app
