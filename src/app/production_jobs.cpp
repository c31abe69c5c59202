#include "app/production_jobs.h"

#include <stdexcept>

#include "app/production_host.h"
#include "app/production_worker.h"
#include "label/label_report.h"
#include "platform/files.h"
#include "production/result_view.h"
#include "records/record_store_factory.h"
#include "records/threaded_record_store.h"

namespace app {

std::unique_ptr<production::DeviceCycle> makeCycle(config::ProductionSettings settings,
                                                   const std::string& programDirectory,
                                                   ProductionHost& host, QObject& station) {
    std::unique_ptr<records::RecordStore> store;
    if (settings.records.empty()) {
        store = std::make_unique<records::MemoryRecordStore>();
    } else {
        store = std::make_unique<records::ThreadedRecordStore>(
            [setting = settings.records, programDirectory, &host, &station] {
                return records::makeRecordStore(
                    setting, programDirectory, [&host, &station](const std::string& line) {
                        QMetaObject::invokeMethod(
                            &station, [&host, line] { host.operatorView().log(line); },
                            Qt::QueuedConnection);
                    });
            });
    }
    return std::make_unique<production::DeviceCycle>(std::move(settings), std::move(store));
}

StoreAnswer askStore(production::DeviceCycle& cycle, production::StoreQuestion question) {
    StoreAnswer answer;
    try {
        if (question == production::StoreQuestion::Check) {
            cycle.store().checkWritable();
        } else {
            cycle.store().retry();
        }
    } catch (const std::exception&) {
        answer.done = false;
    }
    if (question == production::StoreQuestion::Retry) {
        try {
            cycle.counters().follow();
        } catch (const std::exception&) {
            // Asked again with the next retry or device.
        }
    }
    answer.figures = figuresOf(cycle);
    return answer;
}

OpenedStore openStore(production::DeviceCycle& cycle) {
    OpenedStore opened;
    try {
        cycle.store().open();
        cycle.counters().reload();
    } catch (const records::RecordError& error) {
        opened.refused = error.what();
        opened.storeAway = true;
    } catch (const std::exception& error) {
        opened.refused = error.what();
    }
    opened.figures = figuresOf(cycle);
    return opened;
}

WriteJob::QueuedView::QueuedView(ProductionHost& host, StationWorker& worker)
    : host_(host),
      worker_(worker),
      model_(host.operatorView().modelText()),
      current_(host.operatorView().currentText()),
      currentItems_(host.operatorView().currentItems()),
      code_(host.operatorView().codeText()) {}

void WriteJob::QueuedView::setText(reader::Field field, const std::string& text) {
    worker_.toWindow([&host = host_, field, text] { host.operatorView().setText(field, text); });
}

void WriteJob::QueuedView::setColor(reader::Field field, std::uint32_t colour) {
    worker_.toWindow(
        [&host = host_, field, colour] { host.operatorView().setColor(field, colour); });
}

void WriteJob::QueuedView::log(const std::string& message) {
    worker_.toWindow([&host = host_, message] { host.operatorView().log(message); });
}

WriteJob::WriteJob(ProductionHost& host, StationWorker& worker, production::Trigger trigger,
                   std::optional<reader::Inventory> found)
    : host_(host),
      worker_(worker),
      window_(host.writeHooks()),
      trigger_(trigger),
      found_(std::move(found)),
      view_(host, worker) {}

void WriteJob::run(production::DeviceCycle& cycle, reader::ReaderBinding& binding) {
    const production::CycleHooks cycleHooks = hooks(cycle.settings().label);
    try {
        end_.device = cycle.run(binding, view_, cycleHooks, trigger_, found_ ? &*found_ : nullptr);
    } catch (...) {
        end_.failed = std::current_exception();
    }
    end_.figures = figuresOf(cycle);
}

// Each hook runs on the worker's thread and reaches the window on its own.
production::CycleHooks WriteJob::hooks(bool printsLabels) {
    production::CycleHooks hooks;
    hooks.select = [this](const std::string& model, const std::string& current) {
        worker_.toWindow([select = window_.select, model, current] { select(model, current); });
    };
    // Device after device with the same selection leaves the memory as it is: the file already
    // holds it, so the save (and its wait for the disk) is skipped. The file itself is asked,
    // not the window's copy: the command line may have written another selection into it,
    // which a restart would show.
    hooks.remember = [this](const std::string& model, const std::string& current) {
        const bool ran = worker_.onWindow([&] {
            if (host_.selectionMemory().savedFirst(model, current, host_.memoryPath())) {
                return;
            }
            window_.remember(model, current);
        });
        if (!ran) {
            throw std::runtime_error("The window closed before the device was written.");
        }
    };
    // Production labels carry the device's DataMatrix code (drawn when [PRINT] asks for it);
    // a label that did not come out is the outcome's. Label=0: none, not even the window's
    // plain label.
    hooks.printLabel = nullptr;
    if (printsLabels) {
        // Handed over on the window, waited for here: a printer that takes seconds to say
        // whether the label came out holds the device, not the window.
        hooks.printDeviceLabel = [this](const std::string& text, const std::string& dataMatrix) {
            auto result = production::LabelResult::notPrinted(
                "No label was printed because the window closed.");
            std::unique_ptr<label::HandedLabel> handed;
            worker_.onWindow([&] {
                try {
                    handed = host_.handOverLabel(text, dataMatrix);
                } catch (const std::exception& error) {
                    // label::PrintError, or no label window: never a device left without its
                    // row for want of a label.
                    result = production::LabelResult::notPrinted(error.what());
                }
            });
            if (!handed) {
                return result;
            }
            try {
                handed->finish();
                return production::LabelResult::printed();
            } catch (const std::exception& error) {
                result = production::LabelResult::notPrinted(error.what());
                const std::string why = error.what();
                worker_.onWindow([&] { host_.labelNotPrinted(why); });
            }
            return result;
        };
    }
    if (trigger_ == production::Trigger::Button) {
        hooks.confirmRewrite = [this](const records::DeviceRecord& earlier) {
            bool again = false;
            worker_.onWindow([&] {
                again = host_.confirmRewrite(
                    "This device (UID " + earlier.uid + ") was already written on " +
                    production::localRecordTime(earlier.time) + " with model " + earlier.model +
                    " and current " + earlier.current + ".\nWrite it again?");
            });
            return again;
        };
    }
    // The work order: read and counted here, on the worker (its file is on the disk).
    hooks.holdOrder = [this] { return host_.holdOrder(); };
    hooks.holdBack = [this](const std::string& model, const std::string& current) {
        return host_.holdBack(model, current);
    };
    hooks.passed = [this](const reader::Outcome& outcome) { host_.devicePassed(outcome); };
    hooks.workOrder = [this] { return host_.workOrderNumber(); };
    hooks.recordError = [this](const std::string& message) {
        if (trigger_ == production::Trigger::Button) {
            worker_.onWindow([&] { host_.showError(message); });
        } else {
            end_.recordError = message;  // the box runs an event loop of its own: not now
        }
    };
    return hooks;
}

}  // namespace app
