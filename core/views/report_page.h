// The report page: one HTML file that holds everything it shows (plots as
// inline SVG, no script, style sheet, font or image from anywhere): the
// summary's counts, the k-mer spectrum with the valley, the coverage peak
// and the max_cov cut, the neighbors per read, the overlap lengths and the
// mismatch rates.
#pragma once

#include "base/text_out.h"
#include "views/report_counts.h"

void writeReportPage(TextOut& out, const ReportInputs& in);
