#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "canned_answers.h"
#include "fake_reader.h"
#include "reader/reader_binding.h"

using reader::ReaderBinding;
using reader::RequestBuffer;
using reader::ResponseBuffer;

namespace {

RequestBuffer request(const char* text) {
    RequestBuffer buffer{};
    std::strcpy(buffer.data(), text);
    return buffer;
}

bool allZero(const ResponseBuffer& buffer) {
    return std::all_of(buffer.begin(), buffer.end(), [](char c) { return c == 0; });
}

}  // namespace

TEST(Binding, WithoutLibraryEveryOperationFailsAndLeavesBuffersAlone) {
    ReaderBinding binding("/nonexistent/libCR95HF.so");
    EXPECT_FALSE(binding.isLoaded());
    ResponseBuffer response{};
    const RequestBuffer req = request("022000");
    EXPECT_EQ(binding.Echo(response), -1);
    EXPECT_EQ(binding.Select(req, response), -1);
    EXPECT_EQ(binding.SendReceive(req, response), -1);
    EXPECT_EQ(binding.GetDLLrev(response), -1);
    EXPECT_EQ(binding.getMCUrev(response), -1);
    EXPECT_EQ(binding.USBconnect(), -1);
    EXPECT_EQ(binding.USBhandlecheck(), -1);
    EXPECT_TRUE(allZero(response));
}

TEST(Binding, BareNameMapsToThisPlatformsLibraryName) {
    EXPECT_EQ(platform::nativeLibraryName("CR95HF.dll"), "libCR95HF.so");
    EXPECT_EQ(platform::nativeLibraryName("/x/libfake.so"), "/x/libfake.so");
}

TEST(Binding, PassesRequestAndResultThroughUnchanged) {
    FakeReader fake(FAKE_FULL);
    ReaderBinding binding(FAKE_FULL);
    fake.set("SendReceive", 1, kNoTag);
    fake.set("USBconnect", 7);
    ResponseBuffer response{};
    EXPECT_EQ(binding.SendReceive(request("0221000A0B0C0D"), response), 1);
    EXPECT_EQ(fake.lastRequest(), "0221000A0B0C0D");
    EXPECT_EQ(reader::textOf(response), kNoTag);
    EXPECT_EQ(binding.USBconnect(), 7);
    EXPECT_EQ(fake.calls(), "SendReceive;USBconnect;");
}

TEST(Binding, MissingEntryPointFailsAloneOthersWork) {
    FakeReader fake(FAKE_NO_MCUREV);
    ReaderBinding binding(FAKE_NO_MCUREV);
    fake.set("Echo", 0, "5500");
    ResponseBuffer response{};
    EXPECT_EQ(binding.getMCUrev(response), -1);
    EXPECT_TRUE(allZero(response));
    EXPECT_EQ(binding.Echo(response), 0);
    EXPECT_EQ(reader::textOf(response), "5500");
}

TEST(Binding, ExportNamesAreMatchedWithTheirExactCase) {
    FakeReader fake(FAKE_WRONG_CASE_ECHO);
    ReaderBinding binding(FAKE_WRONG_CASE_ECHO);
    ResponseBuffer response{};
    EXPECT_EQ(binding.Echo(response), -1);
    EXPECT_EQ(fake.calls(), "");
}

TEST(Binding, ResponseFilledWithoutTerminatorIsCutInsideTheBuffer) {
    FakeReader fake(FAKE_FULL);
    ReaderBinding binding(FAKE_FULL);
    fake.set("GetDLLrev", 0, "@FILL");
    ResponseBuffer response{};
    EXPECT_EQ(binding.GetDLLrev(response), 0);
    EXPECT_EQ(response.back(), '\0');
    EXPECT_EQ(reader::textOf(response), std::string(511, 'A'));
}

TEST(Binding, LoadReportNamesTheFileAndTheMissingEntryPoints) {
    EXPECT_EQ(ReaderBinding(FAKE_NO_MCUREV).loadReport(),
              (std::vector<std::string>{
                  std::string("Reader library loaded: ") + FAKE_NO_MCUREV,
                  "Reader library entry points missing: CR95HFDll_STCmd, CR95HFDll_ResetSPI, "
                  "CR95HFDll_SendIRQPulse, CR95HFDLL_getMCUrev, CR95HFDLL_getInterfacePinState, "
                  "CR95HFDll_Polling_Reading, CR95HFDll_SendNSSPulse, "
                  "CR95HFDLL_getHardwareVersion"}));

    // Not loaded: the loader's own reason, naming the file.
    const std::vector<std::string> absent = ReaderBinding("/nonexistent/libCR95HF.so").loadReport();
    ASSERT_EQ(absent.size(), 1u);
    EXPECT_EQ(absent[0],
              "Reader library not loaded: /nonexistent/libCR95HF.so: cannot open shared object "
              "file: No such file or directory");
    const std::string text = ::testing::TempDir() + "not-a-library.so";
    std::ofstream(text) << std::string(4096, 'x');  // long enough to be looked at
    const std::vector<std::string> notElf = ReaderBinding(text).loadReport();
    ASSERT_EQ(notElf.size(), 1u);
    EXPECT_NE(notElf[0].find(text + ": invalid ELF header"), std::string::npos) << notElf[0];
}
