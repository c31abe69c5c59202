#include "label/cups_library.h"

namespace label {

CupsLibrary::CupsLibrary(const std::string& fileName) : LoadedLibrary(fileName) {
    platform::LibraryFunctions functions(library_, "the CUPS library " + fileName, kCupsPackage);
    functions.resolve("httpConnect2", connect);
    functions.resolve("httpSetTimeout", setTimeout);
    functions.resolve("httpClose", close);
    functions.resolve("cupsServer", server);
    functions.resolve("ippPort", port);
    functions.resolve("cupsEncryption", encryption);
    functions.resolve("cupsGetNamedDest", getNamedDest);
    functions.resolve("cupsFreeDests", freeDests);
    functions.resolve("cupsGetOption", getOption);
    functions.resolve("cupsAddOption", addOption);
    functions.resolve("cupsFreeOptions", freeOptions);
    functions.resolve("cupsLastErrorString", lastErrorString);
    functions.resolve("httpError", httpError);
    functions.resolve("cupsCreateJob", createJob);
    functions.resolve("cupsStartDocument", startDocument);
    functions.resolve("cupsWriteRequestData", writeRequestData);
    functions.resolve("cupsFinishDocument", finishDocument);
    functions.resolve("cupsCancelJob2", cancelJob);
    functions.resolve("cupsUser", user);
    functions.resolve("ippNewRequest", newRequest);
    functions.resolve("ippAddString", addString);
    functions.resolve("ippAddStrings", addStrings);
    functions.resolve("cupsDoRequest", doRequest);
    functions.resolve("ippGetStatusCode", statusCode);
    functions.resolve("ippFindAttribute", findAttribute);
    functions.resolve("ippGetInteger", getInteger);
    functions.resolve("ippGetString", getString);
    functions.resolve("ippDelete", deleteIpp);
    error_ = functions.error();
}

const CupsLibrary& cups() {
    static const CupsLibrary library;
    return library;
}

}  // namespace label
