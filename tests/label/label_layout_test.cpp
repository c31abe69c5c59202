#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>
#include <string>

#include "config/ini_file.h"
#include "label/label_report.h"
#include "pdf_probe.h"

namespace {

using label::LabelLayout;
using label_test::kPointsPerMm;
using label_test::pdfInfo;
using label_test::pdfWords;

// Qt keeps a custom page size in whole points: 70 mm (198.43 pt) comes out as 198 pt.
constexpr double kPageTolerancePt = 0.5;
// Qt writes coordinates with enough digits and pdftotext prints three decimals; what remains is
// rounding, far below a hundredth of a millimetre.
constexpr double kPositionTolerancePt = 0.05;
// Liberation Sans (Arial's metrics): ascent + descent per em, the height pdftotext gives a word.
constexpr double kLineHeightPerPt = (1854.0 + 434.0) / 2048.0;
// Arial advance widths per 1000 em of "350mA": 3 5 0 556 each, m 833, A 667.
constexpr double kWidth350mAPerPt = (3 * 556 + 833 + 667) / 1000.0;

TEST(ReadLabelLayout, EachKeyGoesToItsOwnFieldAndBadValuesGiveDefaults) {
    struct Case {
        const char* settings;
        LabelLayout expected;
    };
    const Case cases[] = {
        {"", LabelLayout{}},
        {"[PRINT]\nPage_Width=0x50\n",
         [] {
             LabelLayout l;
             l.pageWidth = 80;
             return l;
         }()},
        {"[PRINT]\nPage_Width=abc\nFont_Size=\nBand_Width=12mm\n", LabelLayout{}},
        {"[print]\nPage_BottomMargin=1\nPage_LeftMargin=2\nPage_Length=$33\nPage_RightMargin=4\n"
         "Page_TopMargin=0X5\nPage_Width=-6\nBand_Height=7\nBand_Width=8\nFont_Size=9\n",
         LabelLayout{1, 2, 0x33, 4, 5, -6, 7, 8, 9}},
        // Keys of another section do not count.
        {"[SYSTEM]\nFont_Size=30\n[PRINT]\n", LabelLayout{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        const LabelLayout got = label::readLabelLayout(config::IniFile::fromText(c.settings));
        EXPECT_EQ(got.pageBottomMargin, c.expected.pageBottomMargin);
        EXPECT_EQ(got.pageLeftMargin, c.expected.pageLeftMargin);
        EXPECT_EQ(got.pageLength, c.expected.pageLength);
        EXPECT_EQ(got.pageRightMargin, c.expected.pageRightMargin);
        EXPECT_EQ(got.pageTopMargin, c.expected.pageTopMargin);
        EXPECT_EQ(got.pageWidth, c.expected.pageWidth);
        EXPECT_EQ(got.bandHeight, c.expected.bandHeight);
        EXPECT_EQ(got.bandWidth, c.expected.bandWidth);
        EXPECT_EQ(got.fontSize, c.expected.fontSize);
    }
}

// The label form printing into a PDF file, as the main window drives it.
class LabelPdf : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        auto printer = std::make_unique<label::PdfLabelPrinter>(path_);
        form_ = std::make_unique<label::LabelForm>(std::move(printer));
    }

    void activate(const std::string& settings) {
        form_->applyLayout(config::IniFile::fromText(settings));
    }

    QTemporaryDir dir_;
    std::string path_ = dir_.filePath(QStringLiteral("label.pdf")).toStdString();
    std::unique_ptr<label::LabelForm> form_;
};

TEST_F(LabelPdf, PageSizeAndTextPositionFollowTheSettings) {
    struct Case {
        const char* settings;
        double widthMm, lengthMm, textLeftMm, textTopMm;
    };
    const Case cases[] = {
        {"", 70, 35, 5, 6.32},
        {"[PRINT]\nPage_Width=0x50\n", 80, 35, 5, 6.32},
        {"[PRINT]\nPage_Width=abc\n", 70, 35, 5, 6.32},
        {"[PRINT]\nPage_LeftMargin=12\nPage_TopMargin=0\nPage_Length=50\n", 70, 50, 12, 1.32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        activate(c.settings);
        form_->print("350mA");

        const auto info = pdfInfo(path_);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->pages, 1);
        EXPECT_NEAR(info->widthPt, c.widthMm * kPointsPerMm, kPageTolerancePt);
        EXPECT_NEAR(info->heightPt, c.lengthMm * kPointsPerMm, kPageTolerancePt);

        const auto words = pdfWords(path_);
        ASSERT_EQ(words.size(), 1u);
        EXPECT_EQ(words[0].text, "350mA");
        EXPECT_NEAR(words[0].xMin, c.textLeftMm * kPointsPerMm, kPositionTolerancePt);
        EXPECT_NEAR(words[0].yMin, c.textTopMm * kPointsPerMm, kPositionTolerancePt);
    }
}

TEST_F(LabelPdf, TextIsArialRegularAtTheFontSizeOfTheLastActivation) {
    activate("");
    form_->print("350mA");
    auto words = pdfWords(path_);
    ASSERT_EQ(words.size(), 1u);
    // Width checks family metrics and size at once; height checks the size alone.
    EXPECT_NEAR(words[0].xMax - words[0].xMin, 12 * kWidth350mAPerPt, 0.1);
    EXPECT_NEAR(words[0].yMax - words[0].yMin, 12 * kLineHeightPerPt, kPositionTolerancePt);
    EXPECT_EQ(label_test::pdfFontNames(path_), std::vector<std::string>{"LiberationSans"});

    // The settings changed while the program runs: the next activation picks them up.
    activate("[PRINT]\nFont_Size=20\n");
    form_->print("350mA");
    words = pdfWords(path_);
    ASSERT_EQ(words.size(), 1u);
    EXPECT_NEAR(words[0].xMax - words[0].xMin, 20 * kWidth350mAPerPt, 0.1);
    EXPECT_NEAR(words[0].yMax - words[0].yMin, 20 * kLineHeightPerPt, kPositionTolerancePt);
    EXPECT_NEAR(words[0].yMin, 6.32 * kPointsPerMm, kPositionTolerancePt);
}

TEST_F(LabelPdf, BlankTextPrintsABlankPage) {
    activate("");
    form_->print("");
    const auto info = pdfInfo(path_);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->pages, 1);
    EXPECT_NEAR(info->widthPt, 70 * kPointsPerMm, kPageTolerancePt);
    EXPECT_TRUE(pdfWords(path_).empty());
    EXPECT_EQ(form_->labelText(), "");
}

TEST_F(LabelPdf, TextWiderThanTheBandStaysOnOneLine) {
    activate("[PRINT]\nBand_Width=20\n");
    form_->print("Current 350mA written OK");
    const auto words = pdfWords(path_);
    ASSERT_EQ(words.size(), 4u);
    for (const auto& w : words) {
        EXPECT_NEAR(w.yMin, words[0].yMin, kPositionTolerancePt) << w.text;
    }
    EXPECT_GT(words.back().xMax, (5 + 20) * kPointsPerMm);
    EXPECT_EQ(pdfInfo(path_)->pages, 1);
}

// The label shows the text as the window does: UTF-8 as it is, other bytes as Windows-1252.
TEST_F(LabelPdf, NonAsciiTextIsPrintedAsShown) {
    activate("");
    for (const std::string text : {"350µA",
                                   "350\xB5"
                                   "A"}) {
        form_->print(text);
        const auto words = pdfWords(path_);
        ASSERT_EQ(words.size(), 1u);
        EXPECT_EQ(words[0].text, "350µA");
    }
}

TEST_F(LabelPdf, AnUnprintablePageSizeIsReportedWithTheText) {
    for (const char* settings : {"[PRINT]\nPage_Width=0\n", "[PRINT]\nPage_Length=-35\n"}) {
        SCOPED_TRACE(settings);
        activate(settings);
        try {
            form_->print("350mA");
            ADD_FAILURE() << "no error";
        } catch (const label::PrintError& e) {
            EXPECT_NE(std::string(e.what()).find("No label was printed"), std::string::npos);
            EXPECT_NE(std::string(e.what()).find("Label text: \"350mA\""), std::string::npos);
        }
    }
}

}  // namespace
