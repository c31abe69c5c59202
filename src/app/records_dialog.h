#pragma once

#include <QDialog>
#include <QString>
#include <memory>
#include <string>

#include "records/record_reader.h"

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

    RecordsDialog(std::unique_ptr<records::RecordReader> reader, std::string station,
                  QWidget* parent);
    ~RecordsDialog() override;

    // Reads today's counts and rows again.
    void refresh();
    // Writes today's report as PDF, or as HTML when the name ends in .html or .htm. Throws
    // records::RecordError or std::runtime_error.
    void saveReport(const QString& path);

private:
    void askAndSave();
    void showRows();

    std::unique_ptr<records::RecordReader> reader_;
    std::string station_;
    QLabel* summary_;
    HourChart* chart_;
    QLineEdit* uid_;
    QLineEdit* model_;
    QComboBox* result_;
    QTableWidget* table_;
    QTimer* typing_;
};

// Opens the dialog on `parent` (one at a time, brought to the front when open already) for the
// records that `records` names; the station's own rows of today.
void showRecordsDialog(QWidget& parent, const std::string& records, const std::string& station,
                       const std::string& programDirectory);

}  // namespace app
