#include "report/report_layout.h"

#include <QString>
#include <algorithm>
#include <cmath>

#include "platform/text.h"

namespace report {
namespace {

constexpr double kMargin = 40;
constexpr double kRow = 14;
constexpr std::uint32_t kInk = 0x000000;
constexpr std::uint32_t kGrey = 0x666666;
constexpr std::uint32_t kRule = 0xcccccc;
constexpr std::uint32_t kShade = 0xf2f2f2;

std::string number(std::int64_t value) {
    return std::to_string(value);
}

std::string percent(const records::ResultCounts& counts) {
    if (counts.passes + counts.failures == 0) {
        return "-";
    }
    return QString::number(counts.yieldPercent(), 'f', 1).toStdString() + " %";
}

std::string firstPass(const records::DeviceCounts& devices) {
    if (devices.firstAttempts == 0) {
        return "-";
    }
    return QString::number(records::firstPassPercent(devices), 'f', 1).toStdString() + " %";
}

Shape text(double x, double y, double width, double height, std::string words, double size,
           std::uint32_t color = kInk, Align align = Align::Left, bool bold = false) {
    Shape shape;
    shape.kind = Shape::Kind::Text;
    shape.x = x;
    shape.y = y;
    shape.width = width;
    shape.height = height;
    shape.text = std::move(words);
    shape.size = size;
    shape.color = color;
    shape.align = align;
    shape.bold = bold;
    return shape;
}

Shape box(double x, double y, double width, double height, std::uint32_t color) {
    Shape shape;
    shape.kind = Shape::Kind::Box;
    shape.x = x;
    shape.y = y;
    shape.width = width;
    shape.height = height;
    shape.color = color;
    return shape;
}

Shape line(double x, double y, double dx, double dy, std::uint32_t color, double width = 0.5) {
    Shape shape = box(x, y, dx, dy, color);
    shape.kind = Shape::Kind::Line;
    shape.size = width;
    return shape;
}

// A round step for an axis up to `most`: 1, 2 or 5 times a power of ten, at most 5 steps.
std::int64_t axisStep(std::int64_t most) {
    std::int64_t power = 1;
    while (true) {
        for (const std::int64_t factor : {1, 2, 5}) {
            if (most <= factor * power * 5) {
                return factor * power;
            }
        }
        power *= 10;
    }
}

// The results' colours named, from `x` along a line at `y`.
void legend(std::vector<Shape>& out, double x, double y) {
    for (const auto& [label, color] : {std::pair{"Pass", kPassColor}, std::pair{"Fail", kFailColor},
                                       std::pair{"Duplicate", kDuplicateColor}}) {
        out.push_back(box(x, y + 3, 9, 9, color));
        out.push_back(text(x + 12, y, 56, 14, label, 8.5, kGrey));
        x += 70;
    }
}

void hourChart(std::vector<Shape>& out, const records::DayFigures& day, double x, double y,
               double width, double height) {
    const double axisWidth = 34;
    const double labelHeight = 14;
    const double plotX = x + axisWidth;
    const double plotWidth = width - axisWidth;
    const double plotHeight = height - labelHeight;
    std::int64_t most = 0;
    for (const records::HourFigures& hour : day.hours) {
        most = std::max(most, hour.counts.total());
    }
    const std::int64_t step = axisStep(std::max<std::int64_t>(most, 1));
    const std::int64_t top = std::max<std::int64_t>(1, (most + step - 1) / step) * step;
    for (std::int64_t tick = 0; tick <= top; tick += step) {
        const double tickY = y + plotHeight - plotHeight * static_cast<double>(tick) / top;
        out.push_back(line(plotX, tickY, plotWidth, 0, tick == 0 ? kGrey : kRule));
        out.push_back(text(x, tickY - 6, axisWidth - 4, 12, number(tick), 7, kGrey, Align::Right));
    }
    const double slot = plotWidth / static_cast<double>(std::max<std::size_t>(day.hours.size(), 1));
    // Over several days the hours are too narrow for every label: every 2nd, 3rd, ... hour's.
    std::size_t labelStep = 1;
    for (const std::size_t step : {1, 2, 3, 6, 12, 24, 48, 168}) {
        labelStep = step;
        if (slot * static_cast<double>(step) >= 14) {
            break;
        }
    }
    for (std::size_t i = 0; i < day.hours.size(); ++i) {
        const records::HourFigures& hour = day.hours[i];
        const double barX = plotX + slot * static_cast<double>(i) + slot * 0.15;
        double barTop = y + plotHeight;
        for (const auto& [count, color] : {std::pair{hour.counts.passes, kPassColor},
                                           std::pair{hour.counts.failures, kFailColor},
                                           std::pair{hour.counts.duplicates, kDuplicateColor}}) {
            if (count == 0) {
                continue;
            }
            const double barHeight = plotHeight * static_cast<double>(count) / top;
            barTop -= barHeight;
            out.push_back(box(barX, barTop, slot * 0.7, barHeight, color));
        }
        if (i % labelStep == 0) {
            out.push_back(text(plotX + slot * static_cast<double>(i), y + plotHeight + 2, slot,
                               labelHeight - 2, hour.label, 6.5, kGrey, Align::Center));
        }
    }
}

// Pages that continue when the next block would run off the page.
class PageWriter {
public:
    PageWriter(Drawing& drawing, std::string continued)
        : drawing_(drawing), continued_(std::move(continued)) {}

    std::vector<Shape>& shapes() { return drawing_.pages.back().shapes; }
    double y = kMargin;

    void start() {
        drawing_.pages.emplace_back();
        y = kMargin;
    }
    void need(double height) {
        if (y + height <= drawing_.height - kMargin) {
            return;
        }
        start();
        add(text(kMargin, y, width(), 16, continued_, 9, kGrey));
        y += 24;
    }
    void add(Shape shape) { shapes().push_back(std::move(shape)); }
    double width() const { return drawing_.width - 2 * kMargin; }

    void heading(const std::string& words, std::uint32_t color = kInk) {
        need(22 + kRow * 2);
        add(text(kMargin, y, width(), 18, words, 12, color, Align::Left, true));
        y += 22;
    }

    // A table row: the first column left, the others right-aligned, at the given widths.
    void row(const std::vector<std::string>& cells, const std::vector<double>& widths,
             std::uint32_t color, bool bold, bool shaded) {
        need(kRow);
        if (shaded) {
            add(box(kMargin, y, width(), kRow, kShade));
        }
        double x = kMargin + 4;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            add(text(x, y, widths[i] - 8, kRow, cells[i], 8.5, color,
                     i == 0 ? Align::Left : Align::Right, bold));
            x += widths[i];
        }
        y += kRow;
    }

private:
    Drawing& drawing_;
    std::string continued_;
};

std::string dayText(const QDate& day) {
    return day.toString("dddd d MMMM yyyy").toStdString();
}

// The page's time: a whole day as it always read; a shift, or a day cut by the range's
// bounds, from its first to its last local time.
std::string pageTime(const records::DayFigures& day) {
    const bool wholeDay =
        day.start.isValid() && day.end.isValid()
            ? day.start == day.day.startOfDay() && day.end == day.day.addDays(1).startOfDay()
            : true;
    if (day.shift.empty() && wholeDay) {
        return dayText(day.day) + ", 00:00 to 24:00 local time";
    }
    // From the page's first moment (a shift cut by the range starts later than the shift);
    // the end's day named when it is another, its year only when that is another too.
    const QDate startDay = day.start.date();
    const QDate endDay = day.end.date();
    const std::string end =
        (endDay == startDay                 ? std::string()
         : endDay.year() == startDay.year() ? endDay.toString("dddd d MMMM").toStdString() + " "
                                            : dayText(endDay) + " ") +
        day.end.toString("HH:mm").toStdString();
    return dayText(startDay) + " " + day.start.toString("HH:mm").toStdString() + " to " + end +
           " local time";
}

void dayPages(Drawing& drawing, const records::ReportFigures& report,
              const records::DayFigures& day) {
    const std::string stationText =
        (report.station.empty() ? std::string("all stations")
                                : "station " + platform::shownText(report.station)) +
        (report.order.empty() ? std::string() : ", order " + report.order);
    const std::string heading = "Shift report " + day.day.toString(Qt::ISODate).toStdString() +
                                (day.shift.empty() ? std::string() : " " + day.shift);
    PageWriter pages(drawing, heading + ", " + stationText + " (continued)");
    pages.start();
    const double width = pages.width();
    pages.add(text(kMargin, pages.y, width, 22, heading, 18, kInk, Align::Left, true));
    pages.add(text(kMargin, pages.y, width, 22, stationText, 11, kInk, Align::Right));
    pages.y += 24;
    const std::string when = pageTime(day) + ", " + day.zone + ".";
    if (day.shift.empty() && when.find("00:00 to 24:00") != std::string::npos) {
        pages.add(
            text(kMargin, pages.y, width, 12, when + " Made " + report.made + ".", 8.5, kGrey));
    } else {
        // Two days named: too long for one line with the time it was made.
        pages.add(text(kMargin, pages.y, width, 12, when, 8.5, kGrey));
        pages.y += 12;
        pages.add(text(kMargin, pages.y, width, 12, "Made " + report.made + ".", 8.5, kGrey));
    }
    pages.y += 16;
    pages.add(line(kMargin, pages.y, width, 0, kGrey, 0.8));
    pages.y += 10;

    // A tag written twice comes before anything else.
    if (!day.repeated.empty()) {
        const auto listed = static_cast<std::int64_t>(day.repeated.size());
        const std::int64_t total = std::max(day.repeatedTotal, listed);
        pages.heading("Tags passed more than once: " + number(total), kFailColor);
        const std::vector<double> widths = {140, 60, 157.5, 157.5};
        pages.row({"UID", "Passes", "First pass", "Last pass"}, widths, kFailColor, true, false);
        for (const records::RepeatedPass& repeated : day.repeated) {
            pages.row({repeated.uid, number(repeated.passes), repeated.first, repeated.last},
                      widths, kFailColor, false, false);
        }
        if (total > listed) {
            pages.row({"... and " + number(total - listed) + " more, not listed here: " +
                       "currentwriter-cli export-records FILE.csv --from " +
                       day.start.date().toString(Qt::ISODate).toStdString() + " --to " +
                       day.end.addMSecs(-1).date().toString(Qt::ISODate).toStdString() +
                       " writes every row."},
                      {pages.width()}, kFailColor, true, false);
        }
        pages.y += 10;
    }

    // The totals, one box each.
    // Attempts are rows (a retry and a refused duplicate each one), devices the UIDs among them.
    pages.need(72);
    const double gap = 6;
    const double boxWidth = (width - 6 * gap) / 7;
    const std::pair<std::string, std::pair<std::string, std::uint32_t>> totals[] = {
        {"Attempts", {number(day.totals.total()), kInk}},
        {"Devices (UIDs)", {number(day.devices.devices), kInk}},
        {"Pass", {number(day.totals.passes), kPassColor}},
        {"Fail", {number(day.totals.failures), kFailColor}},
        {"Duplicate", {number(day.totals.duplicates), kDuplicateText}},
        {"Yield", {percent(day.totals), kInk}},
        {"First-pass yield", {firstPass(day.devices), kInk}}};
    double x = kMargin;
    for (const auto& [label, value] : totals) {
        pages.add(box(x, pages.y, boxWidth, 48, kShade));
        pages.add(text(x + 5, pages.y + 4, boxWidth - 10, 12, label, 7.5, kGrey));
        pages.add(text(x + 5, pages.y + 18, boxWidth - 10, 26, value.first, 14, value.second,
                       Align::Right, true));
        x += boxWidth + gap;
    }
    pages.y += 50;
    pages.add(text(kMargin, pages.y, width, 10,
                   "Attempts: every row recorded, retries and refused duplicates included. "
                   "Devices: the distinct UIDs among them.",
                   6.5, kGrey));
    pages.y += 9;
    pages.add(text(kMargin, pages.y, width, 10,
                   "First-pass yield: of the devices first tried on this page (at any station), "
                   "those passed at that first attempt: " +
                       number(day.devices.firstPasses) + " of " +
                       number(day.devices.firstAttempts) + ".",
                   6.5, kGrey));
    pages.y += 19;

    // Devices per hour, by result.
    pages.need(22 + 190 + 30);
    pages.heading("Attempts per hour");
    legend(pages.shapes(), kMargin + width - 3 * 70, pages.y - 20);
    hourChart(pages.shapes(), day, kMargin, pages.y, width, 190);
    pages.y += 192;
    pages.add(
        text(kMargin, pages.y, width, 12,
             "Hours of local time, " + day.zone + "; a bar is the attempts recorded in that hour.",
             7.5, kGrey));
    pages.y += 12;
    if (!day.clockChange.empty()) {
        pages.add(text(kMargin, pages.y, width, 12, day.clockChange, 8.5, kInk, Align::Left, true));
        pages.y += 12;
    }
    pages.y += 12;

    // Stations.
    pages.heading("Stations");
    const std::vector<double> stationWidths = {175, 68, 68, 68, 68, 68};
    pages.row({"Station", "Pass", "Fail", "Duplicate", "Attempts", "Yield"}, stationWidths, kInk,
              true, false);
    bool shaded = true;
    for (const records::StationFigures& station : day.stations) {
        const records::ResultCounts& c = station.counts;
        pages.row({station.station.empty() ? "(none)" : station.station, number(c.passes),
                   number(c.failures), number(c.duplicates), number(c.total()), percent(c)},
                  stationWidths, kInk, false, shaded);
        shaded = !shaded;
    }
    pages.y += 12;

    // Work orders, in a report by orders.
    if (report.byOrders) {
        pages.heading("Work orders");
        pages.row({"Order", "Pass", "Fail", "Duplicate", "Attempts", "Yield"}, stationWidths, kInk,
                  true, false);
        shaded = true;
        for (const records::OrderFigures& order : day.orders) {
            const records::ResultCounts& c = order.counts;
            pages.row({order.order.empty() ? "(no order)" : order.order, number(c.passes),
                       number(c.failures), number(c.duplicates), number(c.total()), percent(c)},
                      stationWidths, kInk, false, shaded);
            shaded = !shaded;
        }
        pages.y += 12;
    }

    // Models and currents (and orders, in a report by orders).
    pages.heading("Models");
    const std::vector<double> modelWidths =
        report.byOrders ? std::vector<double>{95, 55, 70, 49, 49, 49, 49, 49, 50}
                        : std::vector<double>{120, 65, 55, 55, 55, 55, 55, 55};
    std::vector<std::string> header = {"Model", "Current"};
    if (report.byOrders) {
        header.push_back("Order");
    }
    for (const char* column : {"Pass", "Fail", "Duplicate", "Attempts", "Devices", "Yield"}) {
        header.push_back(column);
    }
    pages.row(header, modelWidths, kInk, true, false);
    shaded = true;
    for (const records::ModelFigures& model : day.models) {
        const records::ResultCounts& c = model.counts;
        std::vector<std::string> cells = {model.model, model.current};
        if (report.byOrders) {
            cells.push_back(model.order.empty() ? "(no order)" : model.order);
        }
        for (const std::string& cell : {number(c.passes), number(c.failures), number(c.duplicates),
                                        number(c.total()), number(model.devices), percent(c)}) {
            cells.push_back(cell);
        }
        pages.row(cells, modelWidths, kInk, false, shaded);
        shaded = !shaded;
    }
    pages.y += 12;

    // Failures by reason.
    pages.heading("Failures by reason");
    if (day.reasons.empty()) {
        pages.row({"No failures."}, {width}, kGrey, false, false);
    } else {
        const std::vector<double> reasonWidths = {415, 100};
        pages.row({"Reason", "Attempts"}, reasonWidths, kInk, true, false);
        shaded = true;
        for (const records::ReasonCount& reason : day.reasons) {
            pages.row(
                {reason.reason.empty() ? "(no reason given)" : reason.reason, number(reason.count)},
                reasonWidths, kFailColor, false, shaded);
            shaded = !shaded;
        }
    }
}

}  // namespace

Page layoutHourChart(const records::DayFigures& day, double width, double height) {
    Page page;
    // The legend above the bars, at the right.
    legend(page.shapes, std::max(0.0, width - 3 * 70), 0);
    hourChart(page.shapes, day, 0, 18, width, height - 18);
    return page;
}

Drawing layoutReport(const records::ReportFigures& report) {
    Drawing drawing;
    const std::string range = report.from == report.to
                                  ? report.from.toString(Qt::ISODate).toStdString()
                                  : report.from.toString(Qt::ISODate).toStdString() + " to " +
                                        report.to.toString(Qt::ISODate).toStdString();
    drawing.title = "Shift report " + range;
    // A range from or to a local time says its times.
    if (report.start.isValid() && report.end.isValid() &&
        (report.start != report.from.startOfDay() ||
         report.end != report.to.addDays(1).startOfDay())) {
        drawing.title = "Shift report " + report.start.toString("yyyy-MM-dd HH:mm").toStdString() +
                        " to " + report.end.toString("yyyy-MM-dd HH:mm").toStdString();
    }
    for (const records::DayFigures& day : report.days) {
        dayPages(drawing, report, day);
    }
    if (drawing.pages.empty()) {
        PageWriter pages(drawing, {});
        pages.start();
        pages.add(
            text(kMargin, pages.y, pages.width(), 22, drawing.title, 18, kInk, Align::Left, true));
        pages.y += 30;
        pages.add(
            text(kMargin, pages.y, pages.width(), 14,
                 "No records " +
                     std::string(report.station.empty()
                                     ? ""
                                     : "of station " + platform::shownText(report.station) + " ") +
                     std::string(report.order.empty() ? "" : "of order " + report.order + " ") +
                     "on these days (local time, " + report.zone + ").",
                 11, kInk));
        pages.y += 18;
        pages.add(
            text(kMargin, pages.y, pages.width(), 12, "Made " + report.made + ".", 8.5, kGrey));
    }
    return drawing;
}

}  // namespace report
