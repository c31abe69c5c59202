// A timing program: the cost of one block read through the PC/SC reader library against
// the virtual card on a private pcscd, in each profile, beside the same APDUs sent straight
// through SCardTransmit (the library's own cost is the difference) and beside the simulated
// board. Median and worst of 1,000 reads each.
// Run by hand as root (the private pcscd needs its own namespaces):
//   build/tests/pcsc/pcsc_bench

#include <PCSC/winscard.h>
#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using RequestCall = std::int32_t (*)(char*, char*);
using PlainCall = std::int32_t (*)();

constexpr int kReads = 1000;

struct Figures {
    double median;
    double worst;
};

Figures time(const std::function<bool()>& once) {
    std::vector<double> ms;
    ms.reserve(kReads);
    for (int i = 0; i < 20; ++i) {
        once();  // warm up: connections, caches
    }
    for (int i = 0; i < kReads; ++i) {
        const auto start = Clock::now();
        if (!once()) {
            std::fprintf(stderr, "a read failed\n");
            std::exit(1);
        }
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back()};
}

void print(const char* what, Figures f) {
    std::printf("%-48s median %7.3f ms   worst %7.3f ms\n", what, f.median, f.worst);
}

struct Loaded {
    void* handle;
    explicit Loaded(const std::string& path) : handle(::dlopen(path.c_str(), RTLD_NOW)) {
        if (handle == nullptr) {
            std::fprintf(stderr, "cannot load %s: %s\n", path.c_str(), ::dlerror());
            std::exit(1);
        }
    }
    ~Loaded() { ::dlclose(handle); }
    template <typename Fn>
    Fn entry(const char* name) const {
        return reinterpret_cast<Fn>(::dlsym(handle, name));
    }
};

// Detect as the tool does, then time "022000" reads.
Figures libraryReads(const std::string& path) {
    const Loaded lib(path);
    char select[] = "010D";
    char read[50] = "022000";
    std::array<char, 512> response{};
    if (lib.entry<PlainCall>("CR95HFDLL_USBconnect")() != 0 ||
        lib.entry<RequestCall>("CR95HFDll_Select")(select, response.data()) != 0) {
        std::fprintf(stderr, "%s: no reader\n", path.c_str());
        std::exit(1);
    }
    const auto sendReceive = lib.entry<RequestCall>("CR95HFDll_SendReceive");
    return time([&] {
        response.fill(0);
        sendReceive(read, response.data());
        return response[0] == '8' && response[1] == '0';
    });
}

// The same APDUs without the library: pcscd, vpcd and the card alone.
Figures directReads(const std::vector<std::vector<std::uint8_t>>& apdus) {
    SCARDCONTEXT context = 0;
    SCARDHANDLE card = 0;
    DWORD protocol = 0;
    if (SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &context) != SCARD_S_SUCCESS ||
        SCardConnect(context, "Virtual PCD 00 00", SCARD_SHARE_SHARED,
                     SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &card, &protocol) != SCARD_S_SUCCESS) {
        std::fprintf(stderr, "no card through pcscd\n");
        std::exit(1);
    }
    const SCARD_IO_REQUEST* pci = protocol == SCARD_PROTOCOL_T0 ? SCARD_PCI_T0 : SCARD_PCI_T1;
    const Figures figures = time([&] {
        for (const auto& apdu : apdus) {
            std::array<std::uint8_t, 258> answer{};
            DWORD length = answer.size();
            if (SCardTransmit(card, pci, apdu.data(), static_cast<DWORD>(apdu.size()), nullptr,
                              answer.data(), &length) != SCARD_S_SUCCESS ||
                length < 2 || answer[length - 2] != 0x90) {
                return false;
            }
        }
        return true;
    });
    SCardDisconnect(card, SCARD_LEAVE_CARD);
    SCardReleaseContext(context);
    return figures;
}

}  // namespace

int main() {
    const fs::path dir =
        fs::temp_directory_path() / ("cw-pcsc-bench-" + std::to_string(::getpid()));
    const std::string start = std::string("bash '") + PCSC_START + "' '" + dir.string() + "' '" +
                              PCSC_VIRTUAL_CARD + "' >/dev/null";
    if (std::system(start.c_str()) != 0) {
        std::fprintf(stderr, "the private pcscd did not start\n");
        return 1;
    }
    // pcscd-start.sh names the daemon's socket, in a short folder of its own, in pcscd.env.
    std::string socket;
    std::getline(std::ifstream(dir / "pcscd.env"), socket);
    const std::string key = "PCSCLITE_CSOCK_NAME='";
    socket = socket.substr(std::min(key.size(), socket.size()));
    if (!socket.empty()) {
        socket.pop_back();
    }
    ::setenv("PCSCLITE_CSOCK_NAME", socket.c_str(), 1);
    // The simulated board keeps its files in a folder of this run, not the program folder's.
    ::setenv("CR95HF_SIM_DIR", dir.c_str(), 1);

    // A copy of the library per profile, each with its settings file.
    const auto copyFor = [&](const std::string& profile) {
        const fs::path folder = dir / profile;
        fs::create_directories(folder);
        fs::copy_file(PCSC_LIBRARY, folder / "libCR95HF.so", fs::copy_options::overwrite_existing);
        std::ofstream(folder / "pcsc-reader.ini") << "[PCSC]\nProfile=" << profile << "\n";
        return (folder / "libCR95HF.so").string();
    };
    const auto mode = [&](const char* name) {
        const std::string line =
            std::string(PCSC_VIRTUAL_CARD) + " ctl '" + (dir / "card").string() + "' mode " + name;
        if (std::system(line.c_str()) != 0) {
            std::fprintf(stderr, "the card does not take mode %s\n", name);
            std::exit(1);
        }
    };

    std::printf("%d reads of block 0 each\n", kReads);
    const Figures storage = libraryReads(copyFor("storage"));
    const Figures storageDirect = directReads({{0xFF, 0xB0, 0x00, 0x00, 0x04}});
    print("storage: PC/SC library (library, pcscd, vpcd, card)", storage);
    print("storage: READ BINARY alone (pcscd, vpcd, card)", storageDirect);
    std::printf("storage: the library's own cost, median %.3f ms\n",
                storage.median - storageDirect.median);

    mode("transparent");
    const Figures transparent = libraryReads(copyFor("transparent"));
    const Figures transparentDirect =
        directReads({{0xFF, 0xC2, 0x00, 0x00, 0x02, 0x81, 0x00, 0x00},
                     {0xFF, 0xC2, 0x00, 0x02, 0x04, 0x8F, 0x02, 0x02, 0x03, 0x00},
                     {0xFF, 0xC2, 0x00, 0x01, 0x05, 0x95, 0x03, 0x02, 0x20, 0x00, 0x00},
                     {0xFF, 0xC2, 0x00, 0x00, 0x02, 0x82, 0x00, 0x00}});
    print("transparent: PC/SC library", transparent);
    print("transparent: the 4 FF C2 APDUs alone", transparentDirect);
    std::printf("transparent: the library's own cost, median %.3f ms\n",
                transparent.median - transparentDirect.median);
    mode("storage-block");

    print("simulated board library", libraryReads(SIM_LIBRARY));

    std::system((std::string("bash '") + PCSC_STOP + "' '" + dir.string() + "'").c_str());
    fs::remove_all(dir);
    return 0;
}
