#pragma once

#include <QObject>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "app/production_band.h"
#include "production/device_cycle.h"
#include "production/station_controller.h"
#include "reader/operator_view.h"
#include "reader/tag_exchange.h"
#include "reader/tag_write.h"

namespace app {

class ProductionHost;
class StationWorker;

// The station's device cycle and its record store. A Records store works on a thread of its own
// (a Qt SQL connection stays on the thread that made it); its log lines come back to the
// window's thread through `station`, in order with the device's own.
std::unique_ptr<production::DeviceCycle> makeCycle(config::ProductionSettings settings,
                                                   const std::string& programDirectory,
                                                   ProductionHost& host, QObject& station);

// The store's answer to a question between devices, and the band's figures after it.
struct StoreAnswer {
    bool done = true;  // the store could (store a row, reach its server)
    BandFigures figures;
};
// Asks the store on the worker's thread; a retry also loads the counters again when the store
// came back (the server's figures replace those counted meanwhile).
StoreAnswer askStore(production::DeviceCycle& cycle, production::StoreQuestion question);

// The store opened and the counters loaded, on the worker's thread.
struct OpenedStore {
    std::optional<std::string> refused;  // why the store cannot be used
    bool storeAway = false;              // refused by the store itself (it holds the line back)
    BandFigures figures;
};
OpenedStore openStore(production::DeviceCycle& cycle);

// One device's write as a job on the station's worker thread: production::DeviceCycle's run,
// with the operator's window and the write's hooks reached on the window's thread. The log lines
// and fields go there queued; the memory, the label, the operator's question and a button write's
// record error are waited for by the job.
class WriteJob {
public:
    // What the window learns once the job ended.
    struct End {
        production::DeviceOutcome device;
        std::exception_ptr failed;  // what ended the write (the window's boundary shows it)
        // An automatic write's record error, told once the write is over.
        std::optional<std::string> recordError;
        BandFigures figures;
    };

    // On the window's thread: the selection and code as the window shows them now.
    WriteJob(ProductionHost& host, StationWorker& worker, production::Trigger trigger,
             std::optional<reader::Inventory> found);

    // On the worker's thread.
    void run(production::DeviceCycle& cycle, reader::ReaderBinding& binding);
    // On the window's thread, once run() ended.
    End& end() { return end_; }

private:
    // The operator's window as the job sees it: the selection read when the job was made, the
    // fields and log lines queued to the window.
    class QueuedView : public reader::OperatorView {
    public:
        QueuedView(ProductionHost& host, StationWorker& worker);
        void setText(reader::Field field, const std::string& text) override;
        void setColor(reader::Field field, std::uint32_t colour) override;
        std::string modelText() const override { return model_; }
        std::string currentText() const override { return current_; }
        std::vector<std::string> currentItems() const override { return currentItems_; }
        std::string codeText() const override { return code_; }
        void log(const std::string& message) override;

    private:
        ProductionHost& host_;
        StationWorker& worker_;
        std::string model_;
        std::string current_;
        std::vector<std::string> currentItems_;
        std::string code_;
    };

    production::CycleHooks hooks(bool printsLabels);

    ProductionHost& host_;
    StationWorker& worker_;
    reader::WriteHooks window_;  // the window's own: select, remember
    production::Trigger trigger_;
    std::optional<reader::Inventory> found_;
    QueuedView view_;
    End end_;
};

}  // namespace app
