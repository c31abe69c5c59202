#include "reader/detection.h"

#include <algorithm>
#include <iterator>

namespace reader {
namespace {

constexpr const char* kNotReadyShown = "Error : DEMO-CR95HF-A not ready to be used";
constexpr const char* kNotReadyLogged = "Error : DEMO-CR95HF-A is not ready to be used.";
// The response still holds the library's version, read just before.
std::string connectedLine(const ResponseBuffer& response) {
    return "DEMO-CR95HF-A is connected and ready to be used:" + textOf(response);
}

RequestBuffer selectIso15693Request() {
    static constexpr char kSelectIso15693[] = "010D";
    RequestBuffer request{};
    std::copy(std::begin(kSelectIso15693), std::end(kSelectIso15693), request.begin());
    return request;
}

std::string selectFailedLine(const ResponseBuffer& response) {
    return "Error : ISO15693 protocol selected (Request=010D) Fail" + textOf(response);
}

std::string selectedLine(const ResponseBuffer& response) {
    return "ISO15693 protocol selected (Request=010D):" + textOf(response);
}

}  // namespace

std::string enterIso15693Mode(ReaderBinding& binding, OperatorView& view) {
    ResponseBuffer response{};
    if (binding.GetDLLrev(response) != 0) {
        response.fill('\0');
    }
    if (binding.USBconnect() != 0) {
        view.log(kNotReadyLogged);
        return kNotReadyShown;
    }
    view.log(connectedLine(response));
    RequestBuffer request = selectIso15693Request();
    response.fill('\0');
    if (binding.Select(request, response) != 0) {
        const std::string line = selectFailedLine(response);
        view.log(line);
        return line;
    }
    view.log(selectedLine(response));
    return {};
}

Outcome runDetection(OperatorView& view, const DetectionHooks& hooks) {
    RequestBuffer request = selectIso15693Request();
    ResponseBuffer response{};
    Outcome outcome;
    const auto show = [&](const std::string& text) {
        view.setText(Field::Detect, text);
        outcome.status = text;
    };
    const auto fail = [&](const std::string& shown, const std::string& logged) {
        show(shown);
        view.setColor(Field::Detect, kRed);
        view.log(logged);
        outcome.colour = kRed;
        outcome.reason = logged;
        outcome.answer = textOf(response);
        return outcome;
    };
    // Between steps the window runs its events; afterwards the binding may be gone.
    ReaderBinding* reader = nullptr;
    const auto letEventsRun = [&] {
        hooks.processEvents();
        reader = hooks.binding();
        return reader != nullptr;
    };
    const auto stopped = [&] {
        outcome.reason = "The reader was released during the detection.";
        return outcome;
    };

    response.fill('\0');
    view.log("Detect Button Click");
    reader = hooks.binding();
    if (reader == nullptr) {
        return stopped();
    }

    if (reader->GetDLLrev(response) != 0) {
        return fail("DLL version Error : no communication with MCU:" + textOf(response),
                    "Get DLL version Error.");
    }
    show("DLL version:" + textOf(response));
    view.log("Get DLL version:" + textOf(response));
    if (!letEventsRun())
        return stopped();

    if (reader->USBconnect() != 0) {
        return fail(kNotReadyShown, kNotReadyLogged);
    }
    show("DEMO-CR95HF-A is connected and ready to be used");
    view.log(connectedLine(response));
    if (!letEventsRun())
        return stopped();

    if (reader->USBhandlecheck() != 0) {
        return fail("Error : DEMO-CR95HF-A not connected (use CR95HFDLL_USBConnect)",
                    "Error : DEMO-CR95HF-A is not connected (use CR95HFDLL_USBConnect)");
    }
    show("DEMO-CR95HF-A is well connected");
    view.log("DEMO-CR95HF-A is connected and USBhandle check OK.");
    if (!letEventsRun())
        return stopped();
    response.fill('\0');

    if (reader->getMCUrev(response) != 0) {
        return fail("Error : no communication with MCU:" + textOf(response),
                    "Error : no communication with MCU:" + textOf(response));
    }
    show("MCU version:" + textOf(response));
    view.log("MCU version:" + textOf(response));
    if (!letEventsRun())
        return stopped();
    hooks.sleep(500);
    response.fill('\0');

    if (reader->Echo(response) != 0) {
        return fail("No answer from MCU:" + textOf(response),
                    "No answer from MCU:" + textOf(response));
    }
    show("Echo command answer:" + textOf(response));
    view.log("Echo command answer:" + textOf(response));
    response.fill('\0');

    if (reader->Select(request, response) != 0) {
        return fail("Detect Fail", selectFailedLine(response));
    }
    show("Detect Successful");
    view.setColor(Field::Detect, kGreen);
    view.log(selectedLine(response));
    outcome.passed = true;
    outcome.colour = kGreen;
    outcome.answer = textOf(response);
    return outcome;
}

}  // namespace reader
