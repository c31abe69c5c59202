#pragma once

#include <cups/cups.h>

#include <string>

#include "platform/library_functions.h"

namespace label {

// The CUPS library's run-time name and the Debian package that installs it.
inline constexpr const char* kCupsFileName = "libcups.so.2";
inline constexpr const char* kCupsPackage = "libcups2";

// The CUPS calls the default printer makes, loaded at run time: a start that prints nothing
// never maps the library and all it pulls in (Kerberos, TLS, Avahi).
class CupsLibrary : public platform::LoadedLibrary {
public:
    // `fileName`: another name only where a test needs a library that is missing.
    explicit CupsLibrary(const std::string& fileName = kCupsFileName);

    decltype(&::httpConnect2) connect = nullptr;
    decltype(&::httpSetTimeout) setTimeout = nullptr;
    decltype(&::httpClose) close = nullptr;
    decltype(&::cupsServer) server = nullptr;
    decltype(&::ippPort) port = nullptr;
    decltype(&::cupsEncryption) encryption = nullptr;
    decltype(&::cupsGetNamedDest) getNamedDest = nullptr;
    decltype(&::cupsFreeDests) freeDests = nullptr;
    decltype(&::cupsGetOption) getOption = nullptr;
    decltype(&::cupsAddOption) addOption = nullptr;
    decltype(&::cupsFreeOptions) freeOptions = nullptr;
    decltype(&::cupsLastErrorString) lastErrorString = nullptr;
    decltype(&::httpError) httpError = nullptr;
    decltype(&::cupsCreateJob) createJob = nullptr;
    decltype(&::cupsStartDocument) startDocument = nullptr;
    decltype(&::cupsWriteRequestData) writeRequestData = nullptr;
    decltype(&::cupsFinishDocument) finishDocument = nullptr;
    decltype(&::cupsCancelJob2) cancelJob = nullptr;
    // Asking how a sent job stands (Get-Job-Attributes).
    decltype(&::cupsUser) user = nullptr;
    decltype(&::ippNewRequest) newRequest = nullptr;
    decltype(&::ippAddString) addString = nullptr;
    decltype(&::ippAddStrings) addStrings = nullptr;
    decltype(&::cupsDoRequest) doRequest = nullptr;
    decltype(&::ippGetStatusCode) statusCode = nullptr;
    decltype(&::ippFindAttribute) findAttribute = nullptr;
    decltype(&::ippGetInteger) getInteger = nullptr;
    decltype(&::ippGetString) getString = nullptr;
    decltype(&::ippDelete) deleteIpp = nullptr;
};

// The program's one copy, loaded by the first call from any thread and kept to the end.
const CupsLibrary& cups();

}  // namespace label
