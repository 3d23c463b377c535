// Several writers appending to one REPORT.DAT at once: what each writes, and
// the check that the file holds every writer's levels whole and in order.
#ifndef TOOLBOX_TESTS_REPORT_WRITERS_H
#define TOOLBOX_TESTS_REPORT_WRITERS_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "mask_search/report_file.h"

namespace testing_support {

// What writer `w` appends, written to the file when `to_file`: two reports of
// `levels` levels, level k of `base + k % 4` candidates whose first position
// names the writer; "a write failed" when the file could not be written.
inline std::string write_reports(int w, bool to_file, std::int64_t levels = 60, std::int64_t base = 1) {
  using mask_search::ReportSection;
  const std::vector<std::int32_t> positions{w + 1, 9};
  std::string text;
  for (int run = 0; run < 2; ++run) {
    mask_search::ReportFile report = to_file ? mask_search::open_report() : mask_search::ReportFile{};
    const auto add = [&](ReportSection section, const mask_search::SectionValues& values) {
      text += mask_search::format_report_section(section, values);
      write_report_section(report, section, values);
    };
    add(ReportSection::header, {});
    std::int64_t number = 0;
    for (std::int64_t level = 1; level <= levels; ++level) {
      for (std::int64_t i = 0; i < base + level % 4; ++i)
        add(ReportSection::candidate, {positions, level, 0.5f, 0.25f, ++number});
      add(ReportSection::level_summary, {{}, level, 0.0f, 0.25f, number});
    }
    if (to_file && close_report(report)) return "a write failed";
  }
  return text;
}

// "" when `text` is made of whole levels (the header goes with the first) of
// writers 0 to writers - 1 and, taken in the order of the file, each writer's
// levels are its reports; otherwise what is wrong.
inline std::string check_concurrent_reports(const std::string& text, int writers) {
  const std::string level_end =
      std::string(" ").append(70, '*').append(mask_search::report_line_end).append(mask_search::report_line_end);
  std::map<int, std::string> by_writer;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find(level_end, start)) != std::string::npos;) {
    const std::string level = text.substr(start, end + level_end.size() - start);
    start = end + level_end.size();
    const std::size_t line = level.find(" MASK #");
    if (line == std::string::npos || line + 59 > level.size()) return "a level without a candidate line";
    const int writer = std::stoi(level.substr(line + 55, 4)) - 1;
    if (writer < 0 || writer >= writers) return "a level of no writer";
    by_writer[writer] += level;
  }
  if (start != text.size()) return "text after the last whole level";
  for (int w = 0; w < writers; ++w)
    if (by_writer[w] != write_reports(w, false)) return "the levels of writer " + std::to_string(w) + " differ";
  return "";
}

}  // namespace testing_support

#endif
