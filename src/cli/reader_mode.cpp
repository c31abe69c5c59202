#include "cli/reader_mode.h"

#include <algorithm>
#include <iterator>

namespace cli {

std::string enterIso15693Mode(reader::ReaderBinding& binding, reader::OperatorPanel& panel) {
    if (binding.USBconnect() != 0) {
        panel.log("Error : DEMO-CR95HF-A is not ready to be used.");
        return "Error : DEMO-CR95HF-A not ready to be used";
    }
    reader::ResponseBuffer response{};
    panel.log("DEMO-CR95HF-A is connected and ready to be used:" + reader::textOf(response));

    reader::RequestBuffer request{};
    static constexpr char kSelectIso15693[] = "010D";
    std::copy(std::begin(kSelectIso15693), std::end(kSelectIso15693), request.begin());
    if (binding.Select(request, response) != 0) {
        const std::string line =
            "Error : ISO15693 protocol selected (Request=010D) Fail" + reader::textOf(response);
        panel.log(line);
        return line;
    }
    panel.log("ISO15693 protocol selected (Request=010D):" + reader::textOf(response));
    return {};
}

}  // namespace cli
