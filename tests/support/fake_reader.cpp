// A scriptable stand-in for the reader library, built in several variants to
// test the binding and the sequences that use it. Each entry point records its
// call and answers what the test set for it.
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <string>

namespace {

struct Answer {
    std::int32_t result = 0;
    std::string response;
};

std::map<std::string, Answer>& answers() {
    static std::map<std::string, Answer> map;
    return map;
}
// Answers given once each, in order, before the standing one.
std::map<std::string, std::deque<Answer>>& queued() {
    static std::map<std::string, std::deque<Answer>> map;
    return map;
}
std::string& calls() {
    static std::string text;
    return text;
}
std::string& requests() {
    static std::string text;
    return text;
}
std::string& lastRequest() {
    static std::string text;
    return text;
}

std::int32_t answer(const char* name, char* response) {
    calls() += name;
    calls() += ';';
    Answer a = answers()[name];
    if (auto& queue = queued()[name]; !queue.empty()) {
        a = queue.front();
        queue.pop_front();
    }
    if (response != nullptr) {
        if (a.response == "@FILL") {
            std::memset(response, 'A', 512);  // no terminator at all
        } else {
            std::memcpy(response, a.response.c_str(), a.response.size() + 1);
        }
    }
    return a.result;
}

}  // namespace

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

FAKE_EXPORT void fake_set(const char* entry, std::int32_t result, const char* response) {
    answers()[entry] = Answer{result, response};
}
FAKE_EXPORT void fake_queue(const char* entry, std::int32_t result, const char* response) {
    queued()[entry].push_back(Answer{result, response});
}
FAKE_EXPORT void fake_reset() {
    answers().clear();
    queued().clear();
    calls().clear();
    lastRequest().clear();
    requests().clear();
}
FAKE_EXPORT const char* fake_calls() {
    return calls().c_str();
}
FAKE_EXPORT const char* fake_requests() {
    return requests().c_str();
}
FAKE_EXPORT const char* fake_last_request() {
    return lastRequest().c_str();
}

#ifdef FAKE_WRONG_CASE_ECHO
FAKE_EXPORT std::int32_t CR95HFDLL_Echo(char* r) {
    return answer("Echo", r);
}
#else
FAKE_EXPORT std::int32_t CR95HFDll_Echo(char* r) {
    return answer("Echo", r);
}
#endif
FAKE_EXPORT std::int32_t CR95HFDll_Select(char* q, char* r) {
    lastRequest() = q;
    return answer("Select", r);
}
FAKE_EXPORT std::int32_t CR95HFDll_SendReceive(char* q, char* r) {
    lastRequest() = q;
    requests() += std::string(q) + ";";
    return answer("SendReceive", r);
}
FAKE_EXPORT std::int32_t CR95HFDll_GetDLLrev(char* r) {
    return answer("GetDLLrev", r);
}
#ifndef FAKE_NO_GETMCUREV
FAKE_EXPORT std::int32_t CR95HFDLL_getMCUrev(char* r) {
    return answer("getMCUrev", r);
}
#endif
FAKE_EXPORT std::int32_t CR95HFDLL_USBconnect() {
    return answer("USBconnect", nullptr);
}
FAKE_EXPORT std::int32_t CR95HFDLL_USBhandlecheck() {
    return answer("USBhandlecheck", nullptr);
}
// Looked up but never called by the tool.
FAKE_EXPORT std::int32_t CR95HFDll_Idn(char* r) {
    return answer("Idn", r);
}
FAKE_EXPORT std::int32_t CR95HFDll_FieldOff(char* r) {
    return answer("FieldOff", r);
}
