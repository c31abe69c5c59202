/*
 * Runs a library that this process cannot load in a child process and carries each call over two
 * pipes. The factory probes the library, starts the child and waits for its hello; after that a
 * call writes one fixed-size frame and waits for one reply. A reader thread moves bytes from the
 * pipe into a buffer shared under a mutex, which lets the caller wait with a timeout that a
 * blocking ReadFile would not give. A failed exchange stops the child for good, and later calls
 * return -1.
 */
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/text_win.h"
#include "reader/bridge_client.h"
#include "reader/bridge_protocol.h"

namespace reader {
namespace {

namespace protocol = reader::bridge;

struct HandleCloser {
    void operator()(HANDLE handle) const noexcept {
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
            ::CloseHandle(handle);
        }
    }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// The bridge program's default place: the tool's own folder.
std::string defaultBridgeProgram() {
    std::string path = platform::programFilePath();
    const auto slash = path.find_last_of("\\/");
    path.resize(slash == std::string::npos ? 0 : slash);
    return path + "\\" + platform::narrow(protocol::kProgramName);
}

// One argument as CommandLineToArgvW reads it back: quotes, and backslashes doubled where
// they precede a quote.
void appendArgument(std::wstring& line, const std::wstring& argument) {
    if (!line.empty()) {
        line += L' ';
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Before a quote the run is doubled, plus one to escape the quote: one backslash and a
        // quote become three backslashes and a quote. Before other characters the run stays as it
        // is.
        line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    // The closing quote follows, so a trailing run is doubled: a folder ending in one backslash is
    // written with two, otherwise the quote would be read as part of the argument.
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

// Finds out by trying to load the library here, with the system's error boxes held back. A missing
// file gives another error and so does not count as foreign.
bool isForeignLibrary(const std::wstring& library) {
    const UINT previous = ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE module = ::LoadLibraryW(library.c_str());
    // Read before the error mode is restored, since a later API call may overwrite it.
    const DWORD error = ::GetLastError();
    ::SetErrorMode(previous);
    if (module != nullptr) {
        ::FreeLibrary(module);
        return false;
    }
    return error == ERROR_BAD_EXE_FORMAT;
}

class PipeBridge : public BridgeClient {
public:
    PipeBridge(std::string program, int timeoutMs)
        : program_(std::move(program)), timeout_(std::chrono::milliseconds(timeoutMs)) {}

    ~PipeBridge() override { stop(false); }

    // Starts the bridge and waits for its hello. False when it did not start, did not answer,
    // or could not load the library.
    bool start(const std::wstring& library) {
        // Both ends of each pipe are created inheritable; the tool's own ends lose that below. A
        // child holding a copy of toChild would never see its input end.
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE childIn = nullptr;
        HANDLE toChild = nullptr;
        HANDLE fromChild = nullptr;
        HANDLE childOut = nullptr;
        constexpr DWORD kPipeBytes = 64 * 1024;
        if (!::CreatePipe(&childIn, &toChild, &inherit, kPipeBytes)) {
            return false;
        }
        Handle childInGuard(childIn);
        toChild_.reset(toChild);
        if (!::CreatePipe(&fromChild, &childOut, &inherit, kPipeBytes)) {
            return false;
        }
        Handle childOutGuard(childOut);
        fromChild_.reset(fromChild);
        // Only the child's ends are inherited.
        ::SetHandleInformation(toChild, HANDLE_FLAG_INHERIT, 0);
        ::SetHandleInformation(fromChild, HANDLE_FLAG_INHERIT, 0);
        Handle nul(::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 &inherit, OPEN_EXISTING, 0, nullptr));

        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = childIn;
        startup.hStdOutput = childOut;
        startup.hStdError = nul.get() != INVALID_HANDLE_VALUE ? nul.get() : nullptr;

        const std::wstring program = platform::widenUtf8(program_);
        std::wstring commandLine;
        appendArgument(commandLine, program);
        appendArgument(commandLine, library);
        PROCESS_INFORMATION info{};
        if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                              CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info)) {
            return false;
        }
        process_.reset(info.hProcess);
        ::CloseHandle(info.hThread);

        // The bridge ends with the tool, even when the tool is killed.
        job_.reset(::CreateJobObjectW(nullptr, nullptr));
        if (job_) {
            JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
            limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
            ::SetInformationJobObject(job_.get(), JobObjectExtendedLimitInformation, &limits,
                                      sizeof limits);
            ::AssignProcessToJobObject(job_.get(), process_.get());
        }

        // The tool must drop its copies of the child's ends. While it held the output end open,
        // ReadFile would not report the end when the bridge dies, and readLoop() could not be
        // joined.
        childInGuard.reset();
        childOutGuard.reset();
        reader_ = std::thread([this] { readLoop(); });

        std::vector<unsigned char> hello;
        // The size is checked first, so the bytes compared exist: four of magic, the load flag at
        // index 4, the export mask at 5 to 8.
        if (!receive(protocol::kHelloSize, hello) ||
            std::memcmp(hello.data(), protocol::kMagic.data(), protocol::kMagic.size()) != 0 ||
            hello[4] != 1) {
            stop(true);
            return false;
        }
        exported_ = protocol::getInt32(hello.data() + 5);
        return true;
    }

    // Trades one frame for one reply, so calls must come one at a time. Whole buffers are copied:
    // a request, when given, needs 50 readable bytes, a response 512.
    std::int32_t call(std::size_t slot, const char* request, char* response) override {
        if (!running_ || !exports(slot)) {
            return -1;
        }
        unsigned char frame[protocol::kCallSize] = {};
        frame[0] = static_cast<unsigned char>(slot);
        if (request != nullptr) {
            std::memcpy(frame + 1, request, protocol::kRequestSize);
        }
        if (response != nullptr) {
            std::memcpy(frame + 1 + protocol::kRequestSize, response, protocol::kResponseSize);
        }
        std::vector<unsigned char> reply;
        if (!send(frame, sizeof frame) || !receive(protocol::kReplySize, reply)) {
            // A late reply would be taken for the answer to the next call, so a timeout ends the
            // bridge as well.
            stop(true);
            return -1;
        }
        if (response != nullptr) {
            std::memcpy(response, reply.data() + 4, protocol::kResponseSize);
        }
        return static_cast<std::int32_t>(protocol::getInt32(reply.data()));
    }

    bool exports(std::size_t slot) const override {
        // The bound comes first and keeps the shift below 16. A mask of 0x0809 means slots 0, 3
        // and 11. The mask outlives stop(), so a bridge that is gone still answers here.
        return slot < protocol::kEntryPointNames.size() && (exported_ & (1u << slot)) != 0;
    }
    const std::string& program() const override { return program_; }

private:
    bool send(const unsigned char* data, std::size_t size) {
        while (size > 0) {
            DWORD written = 0;
            if (!::WriteFile(toChild_.get(), data, static_cast<DWORD>(size), &written, nullptr)) {
                return false;
            }
            data += written;
            size -= written;
        }
        return true;
    }

    // Waits at most the call timeout for `size` bytes.
    bool receive(std::size_t size, std::vector<unsigned char>& out) {
        std::unique_lock lock(mutex_);
        const bool arrived =
            arrived_.wait_for(lock, timeout_, [&] { return received_.size() >= size || closed_; });
        // Bytes that came before the pipe closed still count if there are enough of them. On
        // failure nothing is taken out; on success any surplus stays for the next receive.
        if (!arrived || received_.size() < size) {
            return false;
        }
        out.assign(received_.begin(), received_.begin() + static_cast<std::ptrdiff_t>(size));
        received_.erase(received_.begin(), received_.begin() + static_cast<std::ptrdiff_t>(size));
        return true;
    }

    void readLoop() {
        unsigned char buffer[4096];
        for (;;) {
            DWORD got = 0;
            // Blocks outside the lock, so receive() can wait and take bytes meanwhile.
            const BOOL ok = ::ReadFile(fromChild_.get(), buffer, sizeof buffer, &got, nullptr);
            const std::lock_guard lock(mutex_);
            if (!ok || got == 0) {
                closed_ = true;
                arrived_.notify_all();
                return;
            }
            received_.insert(received_.end(), buffer, buffer + got);
            arrived_.notify_all();
        }
    }

    // Ends the bridge: at once when it failed, otherwise by closing its input and giving it the
    // call timeout to unload the library.
    void stop(bool failed) {
        // May run twice: after a failed call the destructor comes here again and finds no process
        // and no thread left.
        running_ = false;
        toChild_.reset();
        if (process_) {
            // With 0 the wait just asks whether the process has already ended. TerminateProcess
            // does not wait for the end itself, so a second wait follows it.
            const DWORD wait = failed ? 0 : static_cast<DWORD>(timeout_.count());
            if (::WaitForSingleObject(process_.get(), wait) != WAIT_OBJECT_0) {
                ::TerminateProcess(process_.get(), 1);
                ::WaitForSingleObject(process_.get(), INFINITE);
            }
        }
        // The bridge is gone, so its end of the pipe is closed and the reader returns.
        if (reader_.joinable()) {
            reader_.join();
        }
        // Closed after the join, because readLoop() reads through this handle.
        fromChild_.reset();
        process_.reset();
        job_.reset();
    }

    std::string program_;
    std::chrono::milliseconds timeout_;
    Handle toChild_;
    Handle fromChild_;
    Handle process_;
    Handle job_;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    // Filled by readLoop() and drained by receive(), both under mutex_, which guards closed_ too.
    std::vector<unsigned char> received_;
    bool closed_ = false;
    bool running_ = true;
    std::uint32_t exported_ = 0;
};

}  // namespace

std::unique_ptr<BridgeClient> startBridgeForForeignLibrary(const std::string& library,
                                                           const BridgeSettings& settings) {
    const std::wstring name = platform::widenUtf8(library);
    if (!isForeignLibrary(name)) {
        return nullptr;
    }
    std::string program = settings.program;
    if (program.empty()) {
        program = defaultBridgeProgram();
    }
    auto bridge = std::make_unique<PipeBridge>(std::move(program), settings.callTimeoutMs);
    if (!bridge->start(name)) {
        return nullptr;
    }
    return bridge;
}

}  // namespace reader
