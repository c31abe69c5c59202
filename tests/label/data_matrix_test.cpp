// The label's DataMatrix code: its text, and the printed page read back as a scanner would
// (rasterised at a label printer's resolution, decoded with libdmtx's dmtxread).
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "label/cups_library.h"
#include "label/data_matrix.h"
#include "label/label_report.h"
#include "label/zint_library.h"

namespace {

std::string run(const std::string& command) {
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) {
            output += buffer;
        }
        ::pclose(pipe);
    }
    return output;
}

bool have(const char* tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(DataMatrix, DeviceCodeSeparatesItsFieldsWhateverTheNames) {
    EXPECT_EQ(label::deviceLabelCode("E004010012345678", "ModelA", "350mA", "0A0B0C0D"),
              "E004010012345678;ModelA;350mA;0A0B0C0D");
    // A name with the separator or the escape keeps its fields apart; file bytes become UTF-8.
    EXPECT_EQ(label::deviceLabelCode("", "A;B", "50%",
                                     "\xB5"
                                     "A"),
              ";A%3BB;50%25;\xC2\xB5"
              "A");
    EXPECT_THROW(label::encodeDataMatrix(std::string(4000, 'x')), label::PrintError);
}

TEST(DataMatrix, PrintedPageDecodesBackAtLabelPrinterResolution) {
    if (!have("pdftoppm") || !have("dmtxread")) {
        GTEST_SKIP() << "pdftoppm or dmtxread missing (scripts/setup.sh installs them)";
    }
    QTemporaryDir dir;
    const std::string pdf = dir.filePath("label.pdf").toStdString();
    label::LabelLayout layout;
    layout.dataMatrix = true;
    const std::string code = label::deviceLabelCode("E004010012345678", "Model\xC4", "350mA",
                                                    "0A0B0C0D");  // Windows-1252 "ModelÄ"
    label::PdfLabelPrinter(pdf).printWithCode(layout, "350mA", code);
    const std::string png = dir.filePath("label").toStdString();
    run("pdftoppm -r 203 -gray -png -singlefile '" + pdf + "' '" + png + "'");
    // The UID comes first and whole: the UTF-8 marker (ECI 26) stands where the name begins,
    // and dmtxread hands its designator on as a byte there; the name follows in UTF-8.
    EXPECT_EQ(run("dmtxread -N1 -m 5000 '" + png + ".png'"),
              "E004010012345678;\x1A"
              "Model\xC3\x84;350mA;0A0B0C0D");
    // Plain ASCII goes without the designator.
    label::PdfLabelPrinter(pdf).printWithCode(layout, "350mA", "E004010012345678;A;1;2");
    run("pdftoppm -r 203 -gray -png -singlefile '" + pdf + "' '" + png + "'");
    EXPECT_EQ(run("dmtxread -N1 -m 5000 '" + png + ".png'"), "E004010012345678;A;1;2");

    // Without DataMatrix=1 the page has no code.
    layout.dataMatrix = false;
    label::PdfLabelPrinter(pdf).printWithCode(layout, "350mA", code);
    run("pdftoppm -r 203 -gray -png -singlefile '" + pdf + "' '" + png + "'");
    EXPECT_EQ(run("dmtxread -N1 -m 2000 '" + png + ".png'"), "");
}

}  // namespace

namespace {

// What loading a label library came to.
struct Loaded {
    bool usable;
    std::string error;
};
template <typename Library, typename... FileName>
Loaded load(const FileName&... fileName) {
    const Library library(fileName...);
    return {library.usable(), library.error()};
}

}  // namespace

// The print system and the code's encoder are loaded when a label first needs them: the
// installed ones have every call the label makes, and a station without one is told which
// library and which Debian package it lacks.
TEST(DataMatrix, LabelLibrariesAreLoadedOnUseAndAMissingOneIsNamed) {
    const struct {
        const char* library;
        Loaded loaded;
        const char* package;  // nullptr: the installed library
    } cases[] = {
        {"libcups.so.2", load<label::CupsLibrary>(), nullptr},
        {"libzint", load<label::ZintLibrary>(), nullptr},
        {"libcups-missing.so.2", load<label::CupsLibrary>(std::string("libcups-missing.so.2")),
         "Debian package libcups2"},
        {"libzint-missing.so.2", load<label::ZintLibrary>(std::string("libzint-missing.so.2")),
         "Debian package libzint"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.library);
        if (c.package == nullptr) {
            EXPECT_TRUE(c.loaded.usable) << c.loaded.error;
            continue;
        }
        EXPECT_FALSE(c.loaded.usable);
        for (const char* named : {c.library, c.package, "could not be loaded"}) {
            EXPECT_NE(c.loaded.error.find(named), std::string::npos) << c.loaded.error;
        }
    }
}
