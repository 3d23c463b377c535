#include "host/progress.h"

#include <cstddef>
#include <string>

#include "mex.h"

namespace host {

namespace {

// The length of the line shown, which a shorter one must cover with blanks.
std::size_t shown_length = 0;
bool line_open = false;

}  // namespace

void show_progress(std::string_view line) {
  std::string text = "\r";
  text.append(line);
  if (line.size() < shown_length) text.append(shown_length - line.size(), ' ');
  shown_length = line.size();
  line_open = true;
  mexPrintf("%s", text.c_str());
}

void end_progress() {
  if (!line_open) return;
  line_open = false;
  shown_length = 0;
  mexPrintf("\n");
}

}  // namespace host
