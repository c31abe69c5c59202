// cr95hf-pcsc: for the line engineer who puts a PC/SC reader on a station. Lists the
// readers, probes one with a tag laid on (reads only) and says which pcsc-reader.ini
// lines fit it, and switches the library's APDU trace.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "pcsc_probe/json.h"
#include "pcsc_probe/probe.h"
#include "pcsc_reader/settings.h"
#include "readers_common/hex.h"

#ifndef CW_VERSION
#define CW_VERSION "0"
#endif

namespace {

namespace fs = std::filesystem;
using namespace pcsc_probe;
using readers_common::toHex;

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

constexpr const char* kHelp = R"(usage: cr95hf-pcsc [--json] <command>
       cr95hf-pcsc --help | --version

Looks at PC/SC readers for the PC/SC reader library (libCR95HF-pcsc.so) beside
this program, and at its settings file pcsc-reader.ini: beside the library in a
program folder, /etc/currentwriter/pcsc-reader.ini on an installed station.

commands:
  list             the readers, their ATR (with a tag on), and the profile that
                   Profile=auto would choose for each, and why
  probe [READER]   with a tag laid on READER (a part of its name; default: the
                   Reader setting, else the first reader): GET DATA and reads
                   through each profile and addressing; prints which answer
                   consistently, the UID order found and the pcsc-reader.ini
                   lines to use. It never writes to the tag.
  trace on|off     Trace= in pcsc-reader.ini: from the next Detect Product the
                   library appends every APDU and answer, time-stamped, to
                   pcsc-trace.txt (beside the library, or in the station folder
                   /var/lib/currentwriter on an installed station)
  --help           this text
  --version        the program's version

exit status: 0 done, 1 failed (no pcscd, reader or tag; nothing reads the tag),
2 wrong use. With --json one JSON object on one line on standard output.
)";

fs::path programFolder(const char* argv0) {
    std::error_code error;
    fs::path path = fs::read_symlink("/proc/self/exe", error);
    if (error) {
        path = fs::absolute(argv0, error);
    }
    return path.parent_path();
}

struct Output {
    bool json = false;
    std::string command;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

    int finish(int status, JsonObject& object, const std::string& words,
               const std::string& detail) const {
        if (json) {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - start)
                                .count();
            JsonObject whole;
            whole.text("command", command).boolean("ok", status == kOk);
            std::string body = object.str();
            std::string head = whole.str();
            head.pop_back();
            if (body.size() > 2) {
                head += "," + body.substr(1, body.size() - 2);
            }
            JsonObject tail;
            tail.text("detail", detail).number("ms", ms);
            const std::string end = tail.str();
            std::cout << head << "," << end.substr(1) << "\n";
        } else if (!words.empty()) {
            std::cout << words;
        }
        if (!detail.empty()) {
            std::cerr << "cr95hf-pcsc: " << detail << "\n";
        }
        return status;
    }
};

// What every command opens first: the settings beside the library, the trace they ask for,
// and pcscd. Wrong settings are wrong use; a daemon that does not answer is a failure.
int withConnection(
    const Output& out, const pcsc_reader::Folders& folders,
    const std::function<int(const pcsc_reader::Settings&, ReaderConnection&)>& body) {
    JsonObject none;
    std::string error;
    const pcsc_reader::LoadedSettings loaded = pcsc_reader::loadSettings(folders.settings);
    if (!loaded.settings) {
        return out.finish(loaded.unreadable ? kFailed : kUsage, none, "", loaded.problem);
    }
    const pcsc_reader::Settings* settings = &*loaded.settings;
    pcsc_reader::ApduTrace trace;
    trace.open(settings->trace ? folders.trace / pcsc_reader::kTraceFileName : fs::path());
    ReaderConnection connection(trace);
    if (!connection.open(error)) {
        return out.finish(kFailed, none, "", error);
    }
    return body(*settings, connection);
}

int list(const Output& out, const pcsc_reader::Folders& folders) {
    return withConnection(
        out, folders, [&](const pcsc_reader::Settings&, ReaderConnection& connection) {
            JsonObject none;
            std::string error;
            const auto names = connection.readers(error);
            if (names.empty()) {
                return out.finish(kFailed, none, "", error.empty() ? "no reader listed" : error);
            }
            std::ostringstream words;
            std::string items;
            for (const std::string& name : names) {
                const auto atr = connection.atr(name);
                const AutoChoice choice = autoChoice(connection, name, atr.has_value());
                words << name << "\n  ATR: " << (atr ? toHex(*atr) : "(no tag)")
                      << "\n  Profile=auto: " << choice.profile << " - " << choice.why << "\n";
                JsonObject item;
                item.text("reader", name)
                    .text("atr", atr ? toHex(*atr) : "")
                    .text("profile", choice.profile)
                    .text("why", choice.why);
                items += (items.empty() ? "" : ",") + item.str();
            }
            JsonObject object;
            object.raw("readers", "[" + items + "]");
            return out.finish(kOk, object, words.str(), "");
        });
}

int probeReader(const Output& out, const pcsc_reader::Folders& folders, const std::string& wanted) {
    return withConnection(
        out, folders, [&](const pcsc_reader::Settings& settings, ReaderConnection& connection) {
            JsonObject none;
            std::string error;
            const std::string part = wanted.empty() ? settings.reader : wanted;
            std::string reader;
            for (const std::string& name : connection.readers(error)) {
                if (name.find(part) != std::string::npos) {
                    reader = name;
                    break;
                }
            }
            if (reader.empty()) {
                return out.finish(
                    kFailed, none, "",
                    "no reader " +
                        (part.empty() ? std::string("listed") : "named like \"" + part + "\"") +
                        (error.empty() ? "" : ": " + error));
            }
            const ProbeReport report = probe(connection, reader);
            if (!report.tagFound) {
                return out.finish(kFailed, none, "", report.detail);
            }
            const auto hexOr = [](const std::optional<readers_common::Bytes>& bytes) {
                return bytes ? toHex(*bytes) : std::string();
            };
            std::string uidShown;
            if (report.uidOnAir) {
                readers_common::Bytes msbFirst(report.uidOnAir->rbegin(), report.uidOnAir->rend());
                uidShown = toHex(msbFirst);
            }

            std::ostringstream words;
            std::string storageItems;
            words << "reader: " << reader << "\nATR: " << toHex(report.atr) << "\nGET DATA: "
                  << (report.getDataAnswer.empty() ? "(no answer)" : report.getDataAnswer)
                  << "\nUID: " << (uidShown.empty() ? "-" : uidShown)
                  << (report.uidOrder.empty() ? "" : " (GET DATA gives it " + report.uidOrder + ")")
                  << (report.uidProblem.empty() ? "" : " - " + report.uidProblem)
                  << "\ntransparent exchange: " << (report.transparentWorks ? "consistent" : "no")
                  << " - " << report.transparentDetail << "\nstorage-card reads (READ BINARY):\n";
            for (const StorageTry& attempt : report.storage) {
                const char* le = attempt.le == 0 ? "00" : "04";
                const std::uint8_t sw[] = {static_cast<std::uint8_t>(attempt.block0Status >> 8),
                                           static_cast<std::uint8_t>(attempt.block0Status & 0xFF)};
                words << "  Addressing=" << pcsc_reader::addressingName(attempt.addressing)
                      << " ReadLe=" << le << ": block 0 " << toHex(attempt.block0) << " "
                      << toHex(sw) << ", " << attempt.blocksRead << " blocks read in a row, "
                      << attempt.distinct << " different\n";
                JsonObject item;
                item.text("addressing", pcsc_reader::addressingName(attempt.addressing))
                    .text("read_le", le)
                    .text("block0", toHex(attempt.block0))
                    .text("status", toHex(sw))
                    .number("blocks", attempt.blocksRead)
                    .number("distinct", attempt.distinct);
                storageItems += (storageItems.empty() ? "" : ",") + item.str();
            }
            const std::string ini = report.iniLines();
            if (!ini.empty()) {
                words << "\nprofile: " << report.profile << "\nuse in pcsc-reader.ini:\n" << ini;
            }
            JsonObject object;
            object.text("reader", reader)
                .text("atr", toHex(report.atr))
                .text("get_data", report.getDataAnswer)
                .text("uid", uidShown)
                .text("uid_order", report.uidOrder)
                .boolean("transparent", report.transparentWorks)
                .text("transparent_detail", report.transparentDetail)
                .text("transparent_block0", hexOr(report.transparentBlock0))
                .raw("storage", "[" + storageItems + "]")
                .text("profile", report.profile)
                .text("addressing",
                      report.addressing ? pcsc_reader::addressingName(*report.addressing) : "")
                .text("read_le",
                      report.profile == "storage" ? (report.readLe == 0 ? "00" : "04") : "")
                .text("ini", ini);
            return out.finish(ini.empty() ? kFailed : kOk, object, words.str(), report.detail);
        });
}

int trace(const Output& out, const pcsc_reader::Folders& folders, const std::string& value) {
    JsonObject none;
    if (value != "on" && value != "off") {
        return out.finish(kUsage, none, "", "trace takes on or off");
    }
    std::error_code error;
    if (value == "on" && !fs::is_directory(folders.trace, error)) {
        return out.finish(kFailed, none, "",
                          "the trace's folder " + folders.trace.string() + " is not a folder");
    }
    const fs::path file = folders.settings / pcsc_reader::kSettingsFileName;
    // The settings there are kept, so a file that cannot be read is not rewritten from nothing.
    const pcsc_reader::LoadedSettings loaded = pcsc_reader::loadSettings(folders.settings);
    if (loaded.unreadable) {
        return out.finish(kFailed, none, "", loaded.problem);
    }
    std::string text;
    if (std::ifstream in(file, std::ios::binary); in) {
        std::ostringstream content;
        content << in.rdbuf();
        text = content.str();
    }
    const fs::path temporary = file.string() + ".new";
    const auto failed = [&](const std::string& why) {
        fs::remove(temporary, error);
        return out.finish(kFailed, none, "", why);
    };
    {
        std::ofstream outFile(temporary, std::ios::binary | std::ios::trunc);
        outFile << pcsc_reader::withSetting(text, "Trace", value);
        if (!outFile.flush()) {
            const int cause = errno;
            const bool denied = cause == EACCES || cause == EPERM;
            return failed(
                "cannot write " + temporary.string() + ": " + std::strerror(cause) +
                (denied ? " (the settings belong to root: sudo cr95hf-pcsc trace " + value + ")"
                        : ""));
        }
    }
    // The library reads the file in every operator's process: the new file keeps the old
    // one's mode, owner and group, and a first one is readable by all (the station's wrapper
    // sets umask 007).
    struct stat before {};
    const bool existed = ::stat(file.c_str(), &before) == 0;
    if (existed) {
        if (::chown(temporary.c_str(), before.st_uid, before.st_gid) != 0 && ::geteuid() == 0) {
            return failed("cannot give " + temporary.string() + " the owner of " + file.string());
        }
        ::chmod(temporary.c_str(), before.st_mode & 07777);
    } else {
        ::chmod(temporary.c_str(), 0644);
    }
    fs::rename(temporary, file, error);
    if (error) {
        return failed("cannot replace " + file.string() + ": " + error.message());
    }
    const fs::path traceFile = folders.trace / pcsc_reader::kTraceFileName;
    JsonObject object;
    object.text("trace", value).text("file", traceFile.string());
    return out.finish(kOk, object,
                      "trace " + value + (value == "on" ? " into " + traceFile.string() : "") +
                          ": from the next Detect Product\n",
                      "");
}

}  // namespace

int main(int argc, char** argv) {
    Output out;
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args.front() == "--json") {
        out.json = true;
        args.erase(args.begin());
    }
    if (args.empty() || args.front() == "--help" || args.front() == "-h") {
        std::cout << kHelp;
        return args.empty() ? kUsage : kOk;
    }
    if (args.front() == "--version") {
        std::cout << "cr95hf-pcsc " << CW_VERSION << "\n";
        return kOk;
    }
    out.command = args.front();
    const fs::path programDirectory = programFolder(argv[0]);
    const auto found = pcsc_reader::findFolders(programDirectory);
    JsonObject none;
    if (!found) {
        return out.finish(kFailed, none, "",
                          "cannot read " +
                              (programDirectory / pcsc_reader::kPathsFileName).string() +
                              ": where the settings are is unknown");
    }
    const pcsc_reader::Folders& folders = *found;
    if (out.command == "list" && args.size() == 1) {
        return list(out, folders);
    }
    if (out.command == "probe" && args.size() <= 2) {
        return probeReader(out, folders, args.size() == 2 ? args[1] : "");
    }
    if (out.command == "trace" && args.size() == 2) {
        return trace(out, folders, args[1]);
    }
    return out.finish(kUsage, none, "", "unknown command or arguments; see cr95hf-pcsc --help");
}
