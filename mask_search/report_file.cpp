// Layout and appending of the search log REPORT.DAT.
#include "mask_search/report_file.h"

#include <array>
#include <charconv>
#include <cmath>
#include <utility>

namespace mask_search {

namespace {

constexpr std::size_t real_width = 6;
constexpr std::size_t first_line_positions = 11;
constexpr std::size_t continuation_positions = 10;

std::string right_justified(std::string_view text, std::size_t width) {
  if (text.size() > width) return std::string(width, '*');
  return std::string(width - text.size(), ' ').append(text);
}

void add_line(std::string& text, std::string_view line) { text.append(line).append(report_line_end); }

std::string search_header() {
  std::string text;
  add_line(text, "");
  add_line(text, "");
  add_line(text, " OPTIMAL MASK SELECTION:");
  add_line(text, " =======================");
  add_line(text, "");
  add_line(text, " ----------    ENTROPY       QUALITY   COMPLEXITY    MASK CONFIGURATION");
  add_line(text, "");
  return text;
}

// The first line holds up to 11 positions, each continuation line up to 10; every
// position but the very first is preceded by a comma, and a comma follows the last
// one unless its line is full.
void add_positions(std::string& text, std::span<const std::int32_t> positions) {
  std::size_t on_line = 0;
  std::size_t capacity = first_line_positions;
  for (std::size_t i = 0; i < positions.size(); ++i) {
    if (on_line == capacity) {
      text.append(report_line_end);
      on_line = 0;
      capacity = continuation_positions;
    }
    if (i > 0) text += ',';
    text += integer_field(positions[i], 4);
    ++on_line;
  }
  if (on_line < capacity) text += ',';
  text.append(report_line_end);
}

std::string candidate_line(const SectionValues& values) {
  std::string text = " MASK # ";
  text += integer_field(values.number, 5);
  text += " H(M)=  ";
  text += real_field(values.entropy);
  text += " Q(M)= ";
  text += real_field(values.quality);
  text += "  !C!=";
  text += integer_field(values.level + 1, 5);
  text += "    ";
  add_positions(text, values.candidate);
  return text;
}

std::string level_summary(const SectionValues& values) {
  const std::string indent(15, ' ');
  std::string text;
  add_line(text, "");
  add_line(text, indent + "BEST MASK FOR THIS LEVEL OF COMPLEXITY IS MASK #" + integer_field(values.number, 5));
  add_line(text, indent + "WHICH HAS A QUALITY OF   " + real_field(values.quality));
  add_line(text, " " + std::string(70, '*'));
  add_line(text, "");
  return text;
}

bool write_text(std::FILE* file, std::string_view text) {
  return std::fwrite(text.data(), 1, text.size(), file) == text.size();
}

}  // namespace

std::string integer_field(std::int64_t value, std::size_t width) {
  return right_justified(std::to_string(value), width);
}

std::string real_field(float value) {
  if (!std::isfinite(value)) return std::string(real_width, '*');
  // to_chars rounds the exact binary value as printf("%.4f") does in the C locale,
  // whatever locale the host has set.
  std::array<char, 64> buffer{};
  const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), static_cast<double>(value),
                                     std::chars_format::fixed, 4);
  std::string text(buffer.data(), written.ptr);
  if (text == "-0.0000") text = "0.0000";
  if (text.starts_with("-0.")) text.erase(1, 1);
  return right_justified(text, real_width);
}

std::string format_report_section(ReportSection section, const SectionValues& values) {
  switch (section) {
    case ReportSection::header:
      return search_header();
    case ReportSection::candidate:
      return candidate_line(values);
    case ReportSection::level_summary:
      return level_summary(values);
  }
  return {};
}

ReportFile::ReportFile(ReportFile&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)),
      needs_line_end_(other.needs_line_end_),
      trouble_(other.trouble_) {}

ReportFile& ReportFile::operator=(ReportFile&& other) noexcept {
  if (this != &other) {
    if (file_ != nullptr) std::fclose(file_);
    file_ = std::exchange(other.file_, nullptr);
    needs_line_end_ = other.needs_line_end_;
    trouble_ = other.trouble_;
  }
  return *this;
}

ReportFile::~ReportFile() {
  if (file_ != nullptr) std::fclose(file_);
}

ReportFile open_report() {
  ReportFile report;
  // Update mode creates a missing file and keeps an existing one; every write
  // then goes to the end of the file, after the existing text.
  report.file_ = std::fopen(report_file_name, "a+b");
  if (report.file_ == nullptr) {
    report.trouble_ = ReportTrouble::cannot_open;
    return report;
  }
  // Only the last byte of the existing text matters: whether its last line is ended.
  // A seek one byte before the end fails on an empty file.
  if (std::fseek(report.file_, -1, SEEK_END) == 0) {
    const int last = std::fgetc(report.file_);
    if (last == EOF && std::ferror(report.file_)) {
      std::fclose(std::exchange(report.file_, nullptr));
      report.trouble_ = ReportTrouble::cannot_open;
      return report;
    }
    report.needs_line_end_ = last != EOF && last != '\n';
  }
  // An update stream must be positioned between a read and a write.
  std::fseek(report.file_, 0, SEEK_END);
  return report;
}

void write_report_section(ReportFile& report, ReportSection section, const SectionValues& values) {
  if (report.file_ == nullptr || report.trouble_ != ReportTrouble::none) return;
  bool written = true;
  if (report.needs_line_end_) {
    written = write_text(report.file_, report_line_end);
    report.needs_line_end_ = false;
  }
  written = written && write_text(report.file_, format_report_section(section, values));
  if (!written) report.trouble_ = ReportTrouble::cannot_write;
}

ReportTrouble close_report(ReportFile& report) {
  if (report.file_ != nullptr && std::fclose(std::exchange(report.file_, nullptr)) != 0 &&
      report.trouble_ == ReportTrouble::none)
    report.trouble_ = ReportTrouble::cannot_write;
  return report.trouble_;
}

}  // namespace mask_search
