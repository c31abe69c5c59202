#pragma once

#include <PCSC/winscard.h>

#include <string>
#include <vector>

namespace pcsc_reader {

// The readers pcscd lists now, by name; `result` is PC/SC's answer (success with no names
// when the list is empty).
std::vector<std::string> listReaders(SCARDCONTEXT context, LONG& result);

}  // namespace pcsc_reader
