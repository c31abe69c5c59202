#include "pcsc_reader/reader_list.h"

namespace pcsc_reader {

std::vector<std::string> listReaders(SCARDCONTEXT context, LONG& result) {
    DWORD size = 0;
    result = SCardListReaders(context, nullptr, nullptr, &size);
    if (result != SCARD_S_SUCCESS || size == 0) {
        return {};
    }
    std::string buffer(size, '\0');
    result = SCardListReaders(context, nullptr, buffer.data(), &size);
    if (result != SCARD_S_SUCCESS) {
        return {};
    }
    std::vector<std::string> names;
    for (std::size_t at = 0; at < buffer.size() && buffer[at] != '\0';) {
        const std::size_t end = buffer.find('\0', at);
        names.push_back(buffer.substr(at, end - at));
        at = end + 1;
    }
    return names;
}

}  // namespace pcsc_reader
