#include "pdf_probe.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

namespace label_test {

namespace {

std::optional<QString> run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        return std::nullopt;
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

}  // namespace

std::optional<PdfInfo> pdfInfo(const std::string& path) {
    const auto out = run(QStringLiteral("pdfinfo"), {QString::fromStdString(path)});
    if (!out) {
        return std::nullopt;
    }
    static const QRegularExpression pages(QStringLiteral(R"(^Pages:\s+(\d+))"),
                                          QRegularExpression::MultilineOption);
    static const QRegularExpression size(QStringLiteral(R"(^Page size:\s+([\d.]+) x ([\d.]+) pts)"),
                                         QRegularExpression::MultilineOption);
    const auto p = pages.match(*out);
    const auto s = size.match(*out);
    if (!p.hasMatch() || !s.hasMatch()) {
        return std::nullopt;
    }
    return PdfInfo{p.captured(1).toInt(), s.captured(1).toDouble(), s.captured(2).toDouble()};
}

std::vector<PdfWord> pdfWords(const std::string& path) {
    std::vector<PdfWord> words;
    const auto out =
        run(QStringLiteral("pdftotext"),
            {QStringLiteral("-bbox"), QString::fromStdString(path), QStringLiteral("-")});
    if (!out) {
        return words;
    }
    static const QRegularExpression word(QStringLiteral(
        R"re(<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="([-\d.]+)">([^<]*)</word>)re"));
    for (auto it = word.globalMatch(*out); it.hasNext();) {
        const auto m = it.next();
        words.push_back({m.captured(5).toStdString(), m.captured(1).toDouble(),
                         m.captured(2).toDouble(), m.captured(3).toDouble(),
                         m.captured(4).toDouble()});
    }
    return words;
}

std::vector<std::string> pdfFontNames(const std::string& path) {
    std::vector<std::string> names;
    const auto out = run(QStringLiteral("pdffonts"), {QString::fromStdString(path)});
    if (!out) {
        return names;
    }
    // Two header lines, then one font a line with its name first.
    const QStringList lines = out->split(u'\n', Qt::SkipEmptyParts);
    for (qsizetype i = 2; i < lines.size(); ++i) {
        names.push_back(lines[i].section(u' ', 0, 0, QString::SectionSkipEmpty).toStdString());
    }
    return names;
}

}  // namespace label_test
