// Layout and appending of the search log REPORT.DAT.
#include "mask_search/report_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "common/int_conversion.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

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

// The file system, reached through descriptors: an append to a descriptor opened
// for appending goes to the end of the file whatever other writers have done.
using Length = long long;  // a file's length in bytes, -1 when unknown

struct Opened {
  int appending = -1;  // the file opened for appending, or -1
  int reading = -1;    // the same file opened for reading, or -1
  int error = 0;       // why it could not be opened for appending
};

#ifdef _WIN32

// The C runtime's descriptors, whose appends go to the end of the file.
Opened open_for_appending() {
  Opened opened;
  if (_sopen_s(&opened.appending, report_file_name, _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY | _O_NOINHERIT,
               _SH_DENYNO, _S_IREAD | _S_IWRITE) != 0) {
    opened.error = errno;
    opened.appending = -1;
    return opened;
  }
  if (_sopen_s(&opened.reading, report_file_name, _O_RDONLY | _O_BINARY | _O_NOINHERIT, _SH_DENYNO, 0) != 0)
    opened.reading = -1;
  return opened;
}

Length file_length(int descriptor) {
  struct _stat64 status;
  return _fstat64(descriptor, &status) == 0 ? static_cast<Length>(status.st_size) : -1;
}

bool ends_with_line_end(int reader, Length length) {
  char last = '\n';
  if (reader < 0 || _lseeki64(reader, length - 1, SEEK_SET) < 0 || _read(reader, &last, 1) != 1) return true;
  return last == '\n';
}

int write_all(int descriptor, std::string_view text) {
  while (!text.empty()) {
    const unsigned count = static_cast<unsigned>(std::min<std::size_t>(text.size(), 1u << 30));
    const int written = _write(descriptor, text.data(), count);
    if (written < 0) return errno;
    if (written == 0) return EIO;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

void cut_back(int descriptor, Length length) { _chsize_s(descriptor, length); }

int close_file(int descriptor) { return _close(descriptor) == 0 ? 0 : errno; }

// A lock that every search appending to the file takes for the length of one
// write, waiting for it while another holds it. Windows locks are mandatory:
// a read or write of a locked range through any other handle (this search's
// reading descriptor included) fails at once instead of waiting. So the lock
// is taken on the last byte a file offset can name, far past any end, which
// nothing reads or writes: it orders the writers and keeps out no one else.
// Where it cannot be taken the write goes ahead unlocked.
class FileLock {
 public:
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the C runtime hands out the handle as an integer
  explicit FileLock(int descriptor) : handle_(reinterpret_cast<HANDLE>(_get_osfhandle(descriptor))) {
    OVERLAPPED region = lock_region();
    locked_ = handle_ != INVALID_HANDLE_VALUE && LockFileEx(handle_, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &region) != 0;
  }
  ~FileLock() {
    if (!locked_) return;
    OVERLAPPED region = lock_region();
    UnlockFileEx(handle_, 0, 1, 0, &region);
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  // The byte at offset 2^63 - 1.
  static OVERLAPPED lock_region() {
    OVERLAPPED region{};
    region.Offset = 0xFFFF'FFFFu;
    region.OffsetHigh = 0x7FFF'FFFFu;
    return region;
  }

  HANDLE handle_;
  bool locked_ = false;
};

#else

// Opening does not wait: a FIFO of that name without a reader is refused at once.
Opened open_for_appending() {
  Opened opened;
  opened.appending = ::open(report_file_name, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
  if (opened.appending < 0) {
    opened.error = errno;
    return opened;
  }
  ::fcntl(opened.appending, F_SETFL, O_APPEND);
  // The reading descriptor stays open until the file is closed: closing any
  // descriptor of a file would release this process's lock on it.
  struct stat appending;
  struct stat reading;
  if (::fstat(opened.appending, &appending) != 0 || !S_ISREG(appending.st_mode)) return opened;
  opened.reading = ::open(report_file_name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (opened.reading >= 0 && (::fstat(opened.reading, &reading) != 0 || reading.st_dev != appending.st_dev ||
                              reading.st_ino != appending.st_ino)) {
    ::close(opened.reading);
    opened.reading = -1;
  }
  return opened;
}

Length file_length(int descriptor) {
  struct stat status;
  return ::fstat(descriptor, &status) == 0 ? static_cast<Length>(status.st_size) : -1;
}

// Whether the text of `length` bytes ends in a line end. A file that cannot be
// read (one the user may write but not read) is taken as ended.
bool ends_with_line_end(int reader, Length length) {
  char last = '\n';
  if (reader < 0 || ::pread(reader, &last, 1, static_cast<off_t>(length - 1)) != 1) return true;
  return last == '\n';
}

// 0 when all of `text` is written, or the errno of the write that failed.
int write_all(int descriptor, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(descriptor, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    if (written == 0) return EIO;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

// Undoes a failed write. A file that cannot be cut (a device) holds nothing to undo.
void cut_back(int descriptor, Length length) {
  while (::ftruncate(descriptor, static_cast<off_t>(length)) != 0 && errno == EINTR) {
  }
}

int close_file(int descriptor) { return ::close(descriptor) == 0 ? 0 : errno; }

// An advisory lock on the whole file for the length of one write, which every
// search that appends to the file takes. Where locks are not available (some
// network file systems) the write goes ahead unlocked, as it would without this.
class FileLock {
 public:
  explicit FileLock(int descriptor) : descriptor_(descriptor) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    int result;
    while ((result = ::fcntl(descriptor_, F_SETLKW, &lock)) != 0 && errno == EINTR) {
    }
    locked_ = result == 0;
  }
  ~FileLock() {
    if (!locked_) return;
    struct flock lock {};
    lock.l_type = F_UNLCK;
    lock.l_whence = SEEK_SET;
    ::fcntl(descriptor_, F_SETLK, &lock);
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int descriptor_;
  bool locked_ = false;
};

#endif

// A temporary file for the text of a level, gone when it is closed or the
// process ends: an unnamed one in the folder of REPORT.DAT (on its file
// system, so that it needs no room elsewhere) where the system makes such
// files, else one of std::tmpfile's.
std::FILE* open_stage_file() {
#if defined(O_TMPFILE)
  const int unnamed = ::open(".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (unnamed >= 0) {
    if (std::FILE* stage = ::fdopen(unnamed, "w+b")) return stage;
    ::close(unnamed);
  }
#endif
  return std::tmpfile();
}

// Copies the first `bytes` of the stage to `descriptor`; 0, or the errno of
// the read or write that failed.
int copy_stage(std::FILE* stage, std::uint64_t bytes, int descriptor) {
  if (std::fflush(stage) != 0) return errno != 0 ? errno : EIO;
  std::rewind(stage);
  std::string buffer(static_cast<std::size_t>(std::min<std::uint64_t>(bytes, report_memory_bytes)), '\0');
  while (bytes > 0) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, buffer.size()));
    if (std::fread(buffer.data(), 1, want, stage) != want) return std::ferror(stage) != 0 && errno != 0 ? errno : EIO;
    if (const int error = write_all(descriptor, std::string_view(buffer.data(), want)); error != 0) return error;
    bytes -= want;
  }
  return 0;
}

// The two decimal digits of 0 .. 99.
constexpr std::array<char, 200> digit_pairs = [] {
  std::array<char, 200> pairs{};
  for (std::size_t i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();
const char* digit_pair(std::uint32_t value) { return digit_pairs.data() + std::size_t{2} * value; }

// A candidate line composed in a buffer on the stack, in pieces appended
// to a string: the fields written in place by plain integer arithmetic.
class LineComposer {
 public:
  explicit LineComposer(std::string& text) : text_(text) {}
  LineComposer(const LineComposer&) = delete;
  LineComposer& operator=(const LineComposer&) = delete;
  ~LineComposer() = default;

  // Appends what is still in the buffer.
  void finish() { flush(); }

  void literal(std::string_view piece) {
    make_room(piece.size());
    std::memcpy(buffer_.data() + used_, piece.data(), piece.size());
    used_ += piece.size();
  }
  void character(char c) {
    make_room(1);
    buffer_[used_++] = c;
  }
  // As integer_field(value, width) writes it: the digits from the right,
  // the sign before them, the columns left blank; asterisks where they do
  // not fit.
  void integer(std::int64_t value, std::size_t width) {
    make_room(width);
    char* out = buffer_.data() + used_;
    used_ += width;
    const bool negative = value < 0;
    // The magnitude in unsigned arithmetic, defined for the smallest value too.
    std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    std::size_t at = width;
    // The usual numbers in 32-bit arithmetic, which divides faster.
    for (; magnitude > UINT32_MAX; magnitude /= 10) {
      if (at == 0) return overflow(out, width);
      out[--at] = static_cast<char>('0' + magnitude % 10);
    }
    // Then two digits at a time.
    auto small = static_cast<std::uint32_t>(magnitude);
    for (; small >= 100; small /= 100) {
      if (at < 2) return overflow(out, width);
      at -= 2;
      std::memcpy(out + at, digit_pair(small % 100), 2);
    }
    if (small >= 10) {
      if (at < 2) return overflow(out, width);
      at -= 2;
      std::memcpy(out + at, digit_pair(small), 2);
    } else {
      if (at == 0) return overflow(out, width);
      out[--at] = static_cast<char>('0' + small);
    }
    if (negative) {
      if (at == 0) return overflow(out, width);
      out[--at] = '-';
    }
    std::memset(out, ' ', at);
  }
  // A mask position as integer(position, 4) writes it, those of 0 to 9999
  // (every position of a mask of up to 9999 entries) without a loop.
  void position(std::int32_t value) {
    if (value < 0 || value > 9999) return integer(value, 4);
    make_room(4);
    char* out = buffer_.data() + used_;
    used_ += 4;
    const char* high = digit_pair(static_cast<std::uint32_t>(value / 100));
    const char* low = digit_pair(static_cast<std::uint32_t>(value % 100));
    out[0] = value >= 1000 ? high[0] : ' ';
    out[1] = value >= 100 ? high[1] : ' ';
    out[2] = value >= 10 ? low[0] : ' ';
    out[3] = low[1];
  }
  // As real_field(value) writes it: every value that fits takes all six
  // columns, W.FFFF or, below 1 in magnitude and negative, -.FFFF.
  void real(float value) {
    make_room(real_width);
    char* out = buffer_.data() + used_;
    used_ += real_width;
    if (!std::isfinite(value) || std::fabs(value) >= 10.0f) {
      std::memset(out, '*', real_width);
      return;
    }
    const double scaled = std::fabs(static_cast<double>(value)) * 10000.0;  // exact: 24 + 14 bits
    // Truncation is the floor of a value of 0 or more, and exact here.
    std::int32_t units = common::truncate_to_int32(scaled);  // below 100,000
    const double rest = scaled - static_cast<double>(units);
    // Half to even, without a branch on the data's digits.
    const unsigned odd = static_cast<unsigned>(units) & 1u;
    units += static_cast<std::int32_t>(static_cast<unsigned>(rest > 0.5) | (static_cast<unsigned>(rest == 0.5) & odd));
    const std::int32_t whole = units / 10000;
    const std::int32_t fraction = units % 10000;
    const bool negative = std::signbit(value) && units != 0;
    if (whole >= 10 || (negative && whole != 0)) {
      std::memset(out, '*', real_width);
      return;
    }
    out[0] = negative ? '-' : static_cast<char>('0' + whole);
    out[1] = '.';
    std::memcpy(out + 2, digit_pair(static_cast<std::uint32_t>(fraction / 100)), 2);
    std::memcpy(out + 4, digit_pair(static_cast<std::uint32_t>(fraction % 100)), 2);
  }

 private:
  static void overflow(char* out, std::size_t width) { std::memset(out, '*', width); }

  void make_room(std::size_t bytes) {
    if (used_ + bytes > buffer_.size()) flush();
  }
  void flush() {
    text_.append(buffer_.data(), used_);
    used_ = 0;
  }

  std::string& text_;
  std::array<char, 256> buffer_;  // NOLINT(cppcoreguidelines-pro-type-member-init): written before it is read
  std::size_t used_ = 0;
};

void compose_candidate_line(std::string& text, const SectionValues& values) {
  LineComposer line(text);
  line.literal(" MASK # ");
  line.integer(values.number, 5);
  line.literal(" H(M)=  ");
  line.real(values.entropy);
  line.literal(" Q(M)= ");
  line.real(values.quality);
  line.literal("  !C!=");
  line.integer(values.level + 1, 5);
  line.literal("    ");
  std::size_t on_line = 0;
  std::size_t capacity = first_line_positions;
  const std::span<const std::int32_t> positions = values.candidate;
  for (std::size_t i = 0; i < positions.size(); ++i) {
    if (on_line == capacity) {
      line.literal(report_line_end);
      on_line = 0;
      capacity = continuation_positions;
    }
    if (i > 0) line.character(',');
    line.position(positions[i]);
    ++on_line;
  }
  if (on_line < capacity) line.character(',');
  line.literal(report_line_end);
  line.finish();
}

}  // namespace

class ReportLock : public FileLock {
 public:
  using FileLock::FileLock;
};

std::string integer_field(std::int64_t value, std::size_t width) {
  return right_justified(std::to_string(value), width);
}

std::string real_field(float value) {
  // Four decimals of the exact value, as printf("%.4f") writes them in the C
  // locale: rounded half to even, whatever locale or rounding mode the host has
  // set. Six columns hold no value of 10 or more.
  if (!std::isfinite(value) || std::fabs(value) >= 10.0f) return std::string(real_width, '*');
  const double scaled = std::fabs(static_cast<double>(value)) * 10000.0;  // exact: 24 + 14 bits
  double units = std::floor(scaled);
  const double rest = scaled - units;
  if (rest > 0.5 || (rest == 0.5 && std::fmod(units, 2.0) != 0.0)) units += 1.0;
  const std::int64_t ten_thousandths = common::truncate_to_int32(units);  // at most 100,000
  const std::string fraction = std::to_string(ten_thousandths % 10000);
  std::string text = std::to_string(ten_thousandths / 10000);
  text.append(".").append(4 - fraction.size(), '0').append(fraction);
  // A negative value loses its leading zero, and one that rounds to zero its sign.
  // (The sign is put in place in the text itself: GCC 12 warns of a
  // false overlap in a character literal added to a string.)
  if (std::signbit(value) && ten_thousandths != 0) {
    if (text.starts_with("0.")) text.erase(0, 1);
    text.insert(text.begin(), '-');
  }
  return right_justified(text, real_width);
}

void append_report_section(std::string& text, ReportSection section, const SectionValues& values) {
  if (section == ReportSection::candidate)
    compose_candidate_line(text, values);
  else
    text.append(format_report_section(section, values));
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

std::string report_warning(const ReportTrouble& trouble) {
  const std::string reason = trouble.error != 0 ? std::strerror(trouble.error) : "unknown error";
  switch (trouble.kind) {
    case ReportTrouble::none:
      return {};
    case ReportTrouble::cannot_open:
      return "Cannot open REPORT.DAT (" + reason + "); no report is written";
    case ReportTrouble::cannot_write:
      return "Cannot write REPORT.DAT (" + reason + "); the report is incomplete";
    case ReportTrouble::cannot_close:
      return "Cannot close REPORT.DAT (" + reason + "); the report may be incomplete";
  }
  return {};
}

ReportFile::ReportFile() = default;

ReportFile::ReportFile(ReportFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)),
      reader_(std::exchange(other.reader_, -1)),
      written_(other.written_),
      gathered_(std::move(other.gathered_)),
      stage_(std::exchange(other.stage_, nullptr)),
      staged_bytes_(std::exchange(other.staged_bytes_, 0)),
      trouble_(other.trouble_),
      at_once_(other.at_once_),
      held_(std::move(other.held_)),
      level_start_(std::exchange(other.level_start_, -1)) {}

ReportFile& ReportFile::operator=(ReportFile&& other) noexcept {
  if (this != &other) {
    release();
    descriptor_ = std::exchange(other.descriptor_, -1);
    reader_ = std::exchange(other.reader_, -1);
    written_ = other.written_;
    gathered_ = std::move(other.gathered_);
    stage_ = std::exchange(other.stage_, nullptr);
    staged_bytes_ = std::exchange(other.staged_bytes_, 0);
    trouble_ = other.trouble_;
    at_once_ = other.at_once_;
    held_ = std::move(other.held_);
    level_start_ = std::exchange(other.level_start_, -1);
  }
  return *this;
}

ReportFile::~ReportFile() { release(); }

void ReportFile::release() noexcept {
  // A level told at once and abandoned: what of it is written is undone.
  if (held_ != nullptr && level_start_ >= 0) cut_back(descriptor_, level_start_);
  held_.reset();
  if (stage_ != nullptr) std::fclose(std::exchange(stage_, nullptr));
  staged_bytes_ = 0;
  if (reader_ >= 0) close_file(std::exchange(reader_, -1));
  if (descriptor_ >= 0) close_file(std::exchange(descriptor_, -1));
}

// Adds text to the level under way. Memory that cannot be had ends the
// report as a failed write would.
void ReportFile::gather(std::string_view text) {
  try {
    gathered_.append(text);
  } catch (const std::bad_alloc&) {
    fail_held(ENOMEM);
  }
  if (!trouble_ && gathered_.size() > report_memory_bytes) spill();
}

// Adds a section to the level under way, composed in the gathered text,
// which holds room for a level's text in memory from the first section on.
void ReportFile::gather_section(ReportSection section, const SectionValues& values) {
  try {
    if (gathered_.capacity() < gathered_room) gathered_.reserve(gathered_room);
    append_report_section(gathered_, section, values);
  } catch (const std::bad_alloc&) {
    fail_held(ENOMEM);
  }
  if (!trouble_ && gathered_.size() > report_memory_bytes) spill();
}

// What does not stay in memory: written at once under the level's lock, or
// staged until the level ends.
void ReportFile::spill() {
  if (at_once_)
    write_held();
  else
    stage_gathered();
}

// The line end that the existing text lacks, written before the first
// level; 0, or the errno of the failed write.
int ReportFile::end_existing_line(Length before) {
  if (!std::exchange(written_, true) && before > 0 && !ends_with_line_end(reader_, before))
    return write_all(descriptor_, report_line_end);
  return 0;
}

// A write of a level failed: the file is cut back to its length before it.
void ReportFile::fail_level(Length before, int error) {
  if (before >= 0) cut_back(descriptor_, before);
  trouble_ = {ReportTrouble::cannot_write, error};
}

// The report ends with a failure: a level told at once is undone, and its
// lock released.
void ReportFile::fail_held(int error) {
  if (held_ != nullptr) {
    fail_level(level_start_, error);
    held_.reset();
    level_start_ = -1;
    return;
  }
  trouble_ = {ReportTrouble::cannot_write, error};
}

// Writes the gathered text of a level told at once, taking the lock with
// its first block; a write that fails undoes the level and releases it.
void ReportFile::write_held() {
  int error = 0;
  if (held_ == nullptr) {
    try {
      held_ = std::make_unique<ReportLock>(descriptor_);
    } catch (const std::bad_alloc&) {
      trouble_ = {ReportTrouble::cannot_write, ENOMEM};
      return;
    }
    level_start_ = file_length(descriptor_);
    error = end_existing_line(level_start_);
  }
  if (error == 0) error = write_all(descriptor_, gathered_);
  gathered_.clear();
  if (error != 0) fail_held(error);
}

// Moves the gathered text to the end of the stage, opened when first needed.
// Where no temporary file can be had, the level stays in memory.
void ReportFile::stage_gathered() {
  if (stage_ == nullptr) stage_ = open_stage_file();
  if (stage_ == nullptr) return;
  if (std::fwrite(gathered_.data(), 1, gathered_.size(), stage_) != gathered_.size()) {
    trouble_ = {ReportTrouble::cannot_write, errno != 0 ? errno : EIO};
    return;
  }
  staged_bytes_ += gathered_.size();
  gathered_.clear();
}

// Writes the level gathered so far, staged text first, under one lock. The
// line end that the existing text lacks goes first, decided under the lock,
// since another search may have appended in the meantime. A write that fails
// is undone whole: the file is cut back to its length before the level.
void ReportFile::write_gathered() {
  if (held_ != nullptr) {
    if (!trouble_ && !gathered_.empty()) write_held();
    held_.reset();
    level_start_ = -1;
    return;
  }
  if (trouble_ || (staged_bytes_ == 0 && gathered_.empty())) {
    gathered_.clear();
    return;
  }
  const FileLock lock(descriptor_);
  const Length before = file_length(descriptor_);
  int error = end_existing_line(before);
  if (error == 0 && staged_bytes_ > 0) error = copy_stage(stage_, staged_bytes_, descriptor_);
  if (error == 0) error = write_all(descriptor_, gathered_);
  if (error != 0) fail_level(before, error);
  gathered_.clear();
  staged_bytes_ = 0;
  if (stage_ != nullptr) std::rewind(stage_);
}

ReportFile open_report(ReportPace pace) {
  ReportFile report;
  report.at_once_ = pace == ReportPace::at_once;
  const Opened opened = open_for_appending();
  report.descriptor_ = opened.appending;
  report.reader_ = opened.reading;
  if (opened.appending < 0) report.trouble_ = {ReportTrouble::cannot_open, opened.error};
  return report;
}

void write_report_section(ReportFile& report, ReportSection section, const SectionValues& values) {
  if (report.descriptor_ < 0 || report.trouble_) return;
  report.gather_section(section, values);
  // A level's lines go together: its summary ends them.
  if (section == ReportSection::level_summary) report.write_gathered();
}

void write_report_text(ReportFile& report, std::string_view text, bool ends_level) {
  if (report.descriptor_ < 0 || report.trouble_) return;
  report.gather(text);
  if (ends_level) report.write_gathered();
}

ReportTrouble close_report(ReportFile& report) {
  if (report.descriptor_ < 0) return report.trouble_;
  if (!report.trouble_) report.write_gathered();
  report.gathered_.clear();
  if (report.stage_ != nullptr) std::fclose(std::exchange(report.stage_, nullptr));
  if (report.reader_ >= 0) close_file(std::exchange(report.reader_, -1));
  if (const int error = close_file(std::exchange(report.descriptor_, -1)); error != 0 && !report.trouble_)
    report.trouble_ = {ReportTrouble::cannot_close, error};
  return report.trouble_;
}

}  // namespace mask_search
