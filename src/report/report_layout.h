#pragma once

#include "records/report_figures.h"
#include "report/drawing.h"

namespace report {

// The report's pages: per local day the repeated passes (first, in red, when there are any),
// the totals, the devices per hour by result, the stations and the failures by reason. A
// report without records is one page that says so.
Drawing layoutReport(const records::ReportFigures& figures);

// The chart of devices per hour alone, on a page of `width` by `height` points.
Page layoutHourChart(const records::DayFigures& day, double width, double height);

}  // namespace report
