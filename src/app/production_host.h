#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/selection_memory.h"
#include "label/label_report.h"
#include "platform/files.h"
#include "reader/operator_view.h"
#include "reader/outcome.h"
#include "reader/reader_binding.h"
#include "reader/tag_write.h"
#include "sound/result_sound.h"

class QWidget;

namespace app {

// What production mode needs of the window it lives in; the main window
// implements it.
class ProductionHost {
public:
    virtual ~ProductionHost() = default;

    // The window itself: the band's parent, grown by the band's height. Its first
    // showing starts continuous mode.
    virtual QWidget& hostWidget() = 0;
    // The fields the device cycle fills, and the operation log.
    virtual reader::OperatorView& operatorView() = 0;
    // The reader's binding; null once the window is closing.
    virtual reader::ReaderBinding* binding() = 0;
    // "Detect Product", as its button runs it.
    virtual void detect() = 0;

    // The write's hooks into the window's state, the memory and the label.
    virtual reader::WriteHooks writeHooks() = 0;
    // The remembered selections, and the file that keeps them.
    virtual const config::SelectionMemory& selectionMemory() const = 0;
    virtual const std::string& memoryPath() const = 0;
    // The station's own files now (today's day log among them) with the store `records`
    // names: what a saved report must never replace.
    virtual std::vector<platform::KeptFile> keptFiles(const std::string& records) const = 0;

    // Holds the model and current lists while a device is written (`held`), and frees them.
    virtual void holdSelection(bool held) = 0;
    // A device's write has ended and its result is shown: a close asked meanwhile goes on.
    virtual void deviceDone() {}

    // The error boundary: runs a handler and shows whatever escapes it.
    virtual void guarded(const std::function<void()>& handler) = 0;
    // Handlers running now.
    virtual int handlerDepth() const = 0;
    virtual void showError(const std::string& message) = 0;
    // Asks the operator whether to write a device again.
    virtual bool confirmRewrite(const std::string& question) = 0;

    // The result panel's needs. Reads the label's layout, as the window's activation does.
    virtual void readLabelLayout() = 0;
    // Hands a device's label with its DataMatrix code to the printer; what it returns is
    // waited for on the station's worker, off the window's thread. Throws label::PrintError when
    // none can come out.
    virtual std::unique_ptr<label::HandedLabel> handOverLabel(const std::string& text,
                                                              const std::string& dataMatrix) = 0;
    // A label handed over that did not come out: the log says why.
    virtual void labelNotPrinted(const std::string& why) = 0;
    // Continuous mode paused for the printer: returns once the operator confirms.
    virtual void confirmPause(const std::string& message) = 0;
    // What plays the result's sounds.
    virtual std::unique_ptr<sound::CuePlayer> makeSoundPlayer() = 0;

    // The work order's, asked on the station's worker: why the next device, with this model and
    // current, must not be written (empty: write it), and a passed device to count.
    // The running work order held for one device (null without one); may throw.
    virtual std::shared_ptr<void> holdOrder() { return nullptr; }
    virtual std::string holdBack(const std::string& model, const std::string& current) {
        static_cast<void>(model);
        static_cast<void>(current);
        return {};
    }
    virtual void devicePassed(const reader::Outcome& outcome) { static_cast<void>(outcome); }
    // The running work order's number, which the device's row carries; empty without one.
    virtual std::string workOrderNumber() { return {}; }
};

}  // namespace app
