// The report's figures as MultiQC custom content (a file named
// *_mqc.json): a table row of the run's counts under the section "olapkit",
// one row per sample when MultiQC reads several such files, and, under the
// key "olapkit", every figure the page plots, for other programs to read.
#pragma once

#include <string>

#include "base/text_out.h"
#include "views/report_counts.h"

void writeReportMqc(TextOut& out, const ReportInputs& in);

// The MultiQC file's name beside a report page: NAME.html (or .htm) gives
// NAME_mqc.json, any other name NAME_mqc.json after it whole.
std::string mqcNameBeside(const std::string& page);
// The sample a report page names by default: its file's name less the
// folder and .html.
std::string sampleOfPage(const std::string& page);
