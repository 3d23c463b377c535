// The search log REPORT.DAT: the text of its three sections and their appending
// after whatever the file already holds. The search never depends on it.
#ifndef TOOLBOX_REPORT_FILE_H
#define TOOLBOX_REPORT_FILE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace mask_search {

inline constexpr const char* report_file_name = "REPORT.DAT";

// The platform's text line end, written byte for byte.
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
// The same text appended to `text`, a candidate line composed in place: no
// memory is asked for where `text` has room for it, and no locale is read.
void append_report_section(std::string& text, ReportSection section, const SectionValues& values);

// What went wrong with the file and why, for the caller to tell the user.
struct ReportTrouble {
  enum Kind { none, cannot_open, cannot_write, cannot_close };

  Kind kind = none;
  int error = 0;  // the errno of the failing call

  ReportTrouble(Kind trouble = none, int reason = 0) : kind(trouble), error(reason) {}
  bool operator==(Kind other) const { return kind == other; }
  explicit operator bool() const { return kind != none; }
};

// The warning that tells the user of `trouble`: what failed, on which file, and
// the system's reason; empty when nothing went wrong.
std::string report_warning(const ReportTrouble& trouble);

// The most of a level's text that is held in memory until the level is
// written; what goes beyond it waits in a temporary file (`ReportFile`). It is
// also the size of each write to the report.
inline constexpr std::size_t report_memory_bytes = std::size_t{1} << 20;

// How the sections of a level come: as a search evaluates its candidates,
// spread over the level's time, or at once, as fast as they are made (the
// merge of a search in parts).
enum class ReportPace { as_searched, at_once };

class ReportLock;  // the lock on REPORT.DAT that every writer takes

// REPORT.DAT opened for appending, or the reason it is not. Closed by close_report,
// or at the latest when it goes out of scope.
//
// Sections are gathered and written a level at a time: the header with the first
// level, each level's candidate lines with its summary, all of a level under
// one advisory lock on the file. Searches that append to one file at the same
// time thus interleave only between levels, never inside a level or a line. A
// level longer than report_memory_bytes waits beyond that in a temporary file
// (an unnamed one beside REPORT.DAT where the system allows it, else one of
// the system's), which is copied to REPORT.DAT under the lock when the level
// ends, so that the lock is held only for the copy. A level told at once
// goes to REPORT.DAT in blocks of report_memory_bytes as it is made, under
// one lock taken with its first block and released at its end, without the
// temporary file. A level that a failed
// write cuts short is undone by cutting the file back to its length before the
// level; a search abandoned inside a level (an interrupt) writes nothing of it.
class ReportFile {
 public:
  ReportFile();
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;
  ReportFile(ReportFile&& other) noexcept;
  ReportFile& operator=(ReportFile&& other) noexcept;
  // Closes the file without writing what is still gathered: the search was abandoned.
  ~ReportFile();

 private:
  int descriptor_ = -1;             // opened for appending
  int reader_ = -1;                 // the same file opened for reading its last byte, or -1
  bool written_ = false;            // a write has been made, so the existing text's end is settled
  std::string gathered_;            // whole sections not written yet, after the staged ones
  std::FILE* stage_ = nullptr;      // the temporary file of the level's earlier text, once needed
  std::uint64_t staged_bytes_ = 0;  // the text waiting in stage_, from its start
  ReportTrouble trouble_;
  bool at_once_ = false;              // ReportPace::at_once
  std::unique_ptr<ReportLock> held_;  // the lock of the level under way, told at once
  long long level_start_ = -1;        // the file's length before that level, -1 when unknown

  void release() noexcept;
  void spill();
  void write_held();
  int end_existing_line(long long before);
  void fail_level(long long before, int error);
  void fail_held(int error);
  void gather(std::string_view text);
  void gather_section(ReportSection section, const SectionValues& values);
  // The memory of gathered_: report_memory_bytes and room for the line
  // that crosses it, so that a level's lines go in without growing it.
  static constexpr std::size_t gathered_room = report_memory_bytes + (std::size_t{1} << 16);
  void stage_gathered();
  void write_gathered();

  friend ReportFile open_report(ReportPace pace);
  friend void write_report_section(ReportFile& report, ReportSection section, const SectionValues& values);
  friend void write_report_text(ReportFile& report, std::string_view text, bool ends_level);
  friend ReportTrouble close_report(ReportFile& report);
};

// Opens REPORT.DAT in the current directory for appending, creating it empty when
// missing and keeping its text, so that every section is written after that text.
ReportFile open_report(ReportPace pace = ReportPace::as_searched);
// Adds one section. Does nothing when the file is not open or a write has already
// failed, so that the file never holds a section after a lost one.
void write_report_section(ReportFile& report, ReportSection section, const SectionValues& values);
// Adds text made elsewhere as write_report_section adds a section's: when
// `ends_level`, the level gathered so far is written.
void write_report_text(ReportFile& report, std::string_view text, bool ends_level);
// Writes what is still gathered (the header alone when no level ran), closes the
// file and tells whether opening, writing or closing failed.
ReportTrouble close_report(ReportFile& report);

}  // namespace mask_search

#endif
