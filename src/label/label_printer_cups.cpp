// The default printer through the CUPS library: the label goes to the print server as one PDF
// job; the server's answer tells a refused job, and the job's state then a printed one.
#include <QBuffer>
#include <QByteArray>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "label/cups_library.h"
#include "label/label_print_p.h"
#include "label/label_report.h"

namespace label {
namespace {

using detail::quoted;
using detail::withLabelText;

// The print server answers within milliseconds unless it hangs.
constexpr int kConnectTimeoutMs = 5000;
constexpr double kAnswerTimeoutSeconds = 5.0;
// A taken job is not yet a label: a printer that cannot be reached leaves it processing while
// the backend retries. A label printer's job completes in a second or two (a socket printer
// without SNMP about 4 s later: the backend asks for supplies first); what has not printed by
// then is cancelled, so that it does not come out later behind the operator's back.
constexpr auto kPrintedWithin = std::chrono::seconds(10);
// A fast queue completes the job within about 150 ms: asked often at first, so that the caller
// waits little beyond it, then less often.
constexpr auto kJobFirstPolls = std::chrono::seconds(1);
constexpr auto kJobFirstPollInterval = std::chrono::milliseconds(20);
constexpr auto kJobPollInterval = std::chrono::milliseconds(100);
// Once the job is in, each question about it is small: a server that stalls here must not
// stretch the wait much beyond its bound.
constexpr double kJobAnswerTimeoutSeconds = 5.0;

struct HttpCloser {
    void operator()(http_t* http) const noexcept { cups().close(http); }
};
struct DestFree {
    void operator()(cups_dest_t* dest) const noexcept { cups().freeDests(1, dest); }
};
struct IppDelete {
    void operator()(ipp_t* ipp) const noexcept { cups().deleteIpp(ipp); }
};

class Options {
public:
    void add(const char* name, const std::string& value) {
        count_ = cups().addOption(name, value.c_str(), count_, &options_);
    }
    ~Options() { cups().freeOptions(count_, options_); }
    int count() const { return count_; }
    cups_option_t* get() const { return options_; }

private:
    int count_ = 0;
    cups_option_t* options_ = nullptr;
};

// "Destination "X" is not accepting jobs." -> the reason alone, without the final dot.
std::string lastReason() {
    const char* last = cups().lastErrorString();
    std::string reason = last != nullptr ? last : "";
    while (!reason.empty() && (reason.back() == '.' || reason.back() == ' ')) {
        reason.pop_back();
    }
    return reason;
}

std::string destOption(const cups_dest_t& dest, const char* name) {
    const char* value = cups().getOption(name, dest.num_options, dest.options);
    return value != nullptr ? value : "";
}

// A stopped queue takes the job and holds it: the label would count as printed while none
// comes out. The server's answer for the destination says how it stands now.
std::string notReady(const cups_dest_t& dest) {
    if (destOption(dest, "printer-state") == std::to_string(IPP_PSTATE_STOPPED)) {
        return "is stopped";
    }
    if (destOption(dest, "printer-is-accepting-jobs") == "false") {
        return "refused the label (not accepting jobs)";
    }
    return {};
}

// How the print server says a job stands; state 0 when it did not answer.
struct JobState {
    int state = 0;
    std::string printerMessage;
    // A server without job history (PreserveJobHistory No) forgets a job once it ends, printed
    // or not.
    bool forgotten = false;
};

JobState jobState(http_t* http, int job) {
    const CupsLibrary& library = cups();
    const std::string uri = "ipp://localhost/jobs/" + std::to_string(job);
    ipp_t* request = library.newRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    library.addString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
    library.addString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                      library.user());
    static const char* const wanted[] = {"job-state", "job-printer-state-message"};
    library.addStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2,
                       nullptr, wanted);
    // cupsDoRequest frees the request.
    const std::unique_ptr<ipp_t, IppDelete> answer(library.doRequest(http, request, "/jobs/"));
    JobState result;
    if (!answer) {
        return result;
    }
    result.forgotten = library.statusCode(answer.get()) == IPP_STATUS_ERROR_NOT_FOUND;
    if (ipp_attribute_t* state = library.findAttribute(answer.get(), "job-state", IPP_TAG_ENUM)) {
        result.state = library.getInteger(state, 0);
    }
    if (ipp_attribute_t* message =
            library.findAttribute(answer.get(), "job-printer-state-message", IPP_TAG_TEXT)) {
        const char* text = library.getString(message, 0, nullptr);
        result.printerMessage = text != nullptr ? text : "";
    }
    while (!result.printerMessage.empty() &&
           (result.printerMessage.back() == '.' || result.printerMessage.back() == ' ')) {
        result.printerMessage.pop_back();
    }
    return result;
}

// Waits until the job is printed; otherwise says why not ("did not print the label within
// 10 s (...)"), with the job cancelled where it could still print.
std::string unprinted(http_t* http, const std::string& name, int job) {
    const CupsLibrary& library = cups();
    library.setTimeout(
        http, kJobAnswerTimeoutSeconds, [](http_t*, void*) { return 0; }, nullptr);
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + kPrintedWithin;
    JobState now = jobState(http, job);
    while (now.state != IPP_JSTATE_COMPLETED) {
        std::string why;
        if (now.state == IPP_JSTATE_CANCELED) {
            why = "did not print the label: its job was canceled";
        } else if (now.state == IPP_JSTATE_ABORTED) {
            why = "did not print the label: its job was aborted";
        } else if (now.state == IPP_JSTATE_STOPPED) {
            why = "did not print the label: its job was stopped";
        } else if (now.forgotten) {
            return "did not say that it printed the label: the print server forgot its job " +
                   std::to_string(job) + " (it must keep the job history, PreserveJobHistory Yes)";
        } else if (std::chrono::steady_clock::now() >= end) {
            why = "did not print the label within " +
                  std::to_string(std::chrono::seconds(kPrintedWithin).count()) + " s";
        }
        if (!why.empty()) {
            if (!now.printerMessage.empty()) {
                why += " (" + now.printerMessage + ")";
            }
            const bool over = now.state == IPP_JSTATE_CANCELED || now.state == IPP_JSTATE_ABORTED;
            if (!over && library.cancelJob(http, name.c_str(), job, 0) >=
                             IPP_STATUS_REDIRECTION_OTHER_SITE) {
                why += "; its job " + std::to_string(job) +
                       " could not be cancelled and may still print";
                if (const std::string reason = lastReason(); !reason.empty()) {
                    why += " (" + reason + ")";
                }
            }
            return why;
        }
        std::this_thread::sleep_for(std::chrono::steady_clock::now() - start < kJobFirstPolls
                                        ? kJobFirstPollInterval
                                        : kJobPollInterval);
        now = jobState(http, job);
    }
    return {};
}

// A label drawn on the window's thread and handed to the print server where it is waited for:
// printed once the server says its job completed.
class CupsHandedLabel : public HandedLabel {
public:
    CupsHandedLabel(const LabelLayout& layout, std::string text, QByteArray pdf)
        : pageWidth_(layout.pageWidth),
          pageLength_(layout.pageLength),
          text_(std::move(text)),
          pdf_(std::move(pdf)) {}

    void finish() override {
        const CupsLibrary& library = cups();
        // A server that stops answering ends the wait instead of holding the device.
        std::unique_ptr<http_t, HttpCloser> http(
            library.connect(library.server(), library.port(), nullptr, AF_UNSPEC,
                            library.encryption(), 1, kConnectTimeoutMs, nullptr));
        // No print server to reach is no printer, as a station without CUPS has always said.
        if (!http) {
            fail("No label was printed because no default printer is set", {});
        }
        library.setTimeout(
            http.get(), kAnswerTimeoutSeconds, [](http_t*, void*) { return 0; }, nullptr);
        std::unique_ptr<cups_dest_t, DestFree> dest(
            library.getNamedDest(http.get(), nullptr, nullptr));
        if (!dest) {
            // The connection's own error tells a server that stopped answering from one that
            // answered that no printer is the default.
            if (const int error = library.httpError(http.get()); error != 0) {
                fail("No label was printed: the print server did not answer", std::strerror(error));
            }
            fail("No label was printed because no default printer is set", {});
        }
        const std::string name = dest->name;
        const std::string shown = quoted(QString::fromLocal8Bit(dest->name));
        if (const std::string why = notReady(*dest); !why.empty()) {
            fail("No label was printed: the printer " + shown + " " + why, {});
        }

        // One copy, one-sided, portrait, on media of the page's own size in millimetres
        // (without it the queue's default paper is used; in points it gets rounded).
        Options options;
        options.add("copies", "1");
        options.add("media", "Custom." + std::to_string(pageWidth_) + "x" +
                                 std::to_string(pageLength_) + "mm");
        options.add("sides", "one-sided");
        options.add("orientation-requested", "3");

        const auto refused = [&] {
            fail("No label was printed: the printer " + shown + " refused the label", lastReason());
        };
        const int job =
            library.createJob(http.get(), name.c_str(), "Label", options.count(), options.get());
        if (job == 0) {
            refused();
        }
        const bool sent =
            library.startDocument(http.get(), name.c_str(), job, "Label", CUPS_FORMAT_PDF, 1) ==
                HTTP_STATUS_CONTINUE &&
            library.writeRequestData(http.get(), pdf_.constData(),
                                     static_cast<size_t>(pdf_.size())) == HTTP_STATUS_CONTINUE;
        if (!sent) {
            const std::string reason = lastReason();
            library.finishDocument(http.get(), name.c_str());
            library.cancelJob(http.get(), name.c_str(), job, 0);
            fail("No label was printed: the printer " + shown + " refused the label", reason);
        }
        if (library.finishDocument(http.get(), name.c_str()) != IPP_STATUS_OK) {
            const std::string reason = lastReason();
            library.cancelJob(http.get(), name.c_str(), job, 0);
            fail("No label was printed: the printer " + shown + " refused the label", reason);
        }
        if (const std::string why = unprinted(http.get(), name, job); !why.empty()) {
            fail("No label was printed: the printer " + shown + " " + why, {});
        }
    }

private:
    // `message` with the server's reason in brackets, and the label's text.
    [[noreturn]] void fail(const std::string& message, const std::string& reason) const {
        throw PrintError(
            withLabelText(message + (reason.empty() ? "" : " (" + reason + ")") + ".", text_));
    }

    int pageWidth_;
    int pageLength_;
    std::string text_;
    QByteArray pdf_;
};

class CupsLabelPrinter : public LabelPrinter {
public:
    void print(const LabelLayout& layout, const std::string& text) override {
        printWithCode(layout, text, {});
    }

    void printWithCode(const LabelLayout& layout, const std::string& text,
                       const std::string& dataMatrix) override {
        handOver(layout, text, dataMatrix)->finish();
    }

    // Draws the page here (Qt's painting, on the caller's thread); all that asks the print
    // server is left to finish().
    std::unique_ptr<HandedLabel> handOver(const LabelLayout& layout, const std::string& text,
                                          const std::string& dataMatrix) override {
        // The first label loads the CUPS library; without it no label can reach the printer.
        const CupsLibrary& library = cups();
        if (!library.usable()) {
            throw PrintError(withLabelText("No label was printed: " + library.error() + ".", text));
        }
        QByteArray pdf;
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        detail::writeLabelPdf(buffer, layout, text, dataMatrix);
        buffer.close();
        return std::make_unique<CupsHandedLabel>(layout, text, std::move(pdf));
    }
};

}  // namespace

std::unique_ptr<LabelPrinter> makeDefaultPrinter() {
    return std::make_unique<CupsLabelPrinter>();
}

}  // namespace label
