// The search log REPORT.DAT: the text of its three sections and their appending
// after whatever the file already holds. The search never depends on it.
#ifndef TOOLBOX_REPORT_FILE_H
#define TOOLBOX_REPORT_FILE_H

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

namespace mask_search {

inline constexpr const char* report_file_name = "REPORT.DAT";

// The platform's text line end, written byte for byte (the file is opened in binary mode).
#ifdef _WIN32
inline constexpr std::string_view report_line_end = "\r\n";
#else
inline constexpr std::string_view report_line_end = "\n";
#endif

enum class ReportSection { header = 1, candidate = 2, level_summary = 3 };

// What a section may show: a candidate line shows all of it, a level summary the
// number and the quality, the header nothing.
struct SectionValues {
  std::span<const std::int32_t> candidate;  // mask positions, inputs then outputs
  std::int64_t level = 0;                   // k; a candidate line shows k + 1 as its complexity
  float entropy = 0.0f;                     // H(M)
  float quality = 0.0f;                     // Q(M), or the level's best quality in a summary
  std::int64_t number = 0;                  // evaluation_number, or best_evaluation_number in a summary
};

// `value` right-justified in `width` columns, or `width` asterisks when it does not fit.
std::string integer_field(std::int64_t value, std::size_t width);
// `value` rounded to 4 decimals as printf("%.4f") rounds it, in 6 columns: a negative
// value below 1 in magnitude drops its leading 0, one that rounds to zero prints as
// 0.0000, and what still does not fit (infinities and NaN included) is 6 asterisks.
std::string real_field(float value);

// The whole text of one section, every line ended by report_line_end.
std::string format_report_section(ReportSection section, const SectionValues& values);

// What went wrong with the file, for the caller to tell the user.
enum class ReportTrouble { none, cannot_open, cannot_write };

// REPORT.DAT opened for appending, or the reason it is not. Closed by close_report,
// or at the latest when it goes out of scope.
class ReportFile {
 public:
  ReportFile() = default;
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;
  ReportFile(ReportFile&& other) noexcept;
  ReportFile& operator=(ReportFile&& other) noexcept;
  ~ReportFile();

 private:
  std::FILE* file_ = nullptr;
  bool needs_line_end_ = false;  // the existing text ends in a line without its line end
  ReportTrouble trouble_ = ReportTrouble::none;

  friend ReportFile open_report();
  friend void write_report_section(ReportFile& report, ReportSection section, const SectionValues& values);
  friend ReportTrouble close_report(ReportFile& report);
};

// Opens REPORT.DAT in the current directory, creating it empty when missing and
// keeping its text, so that every section is written after that text.
ReportFile open_report();
// Appends one section. Does nothing when the file is not open or a write has
// already failed, so that the file never holds a section after a lost one.
void write_report_section(ReportFile& report, ReportSection section, const SectionValues& values);
// Closes the file and tells whether opening, writing or closing failed.
ReportTrouble close_report(ReportFile& report);

}  // namespace mask_search

#endif
