#include "host/progress.h"

#include <cstddef>
#include <string>

#include "mex.h"

namespace host {

namespace {

// The length of the line shown, which a shorter one must cover with blanks.
std::size_t shown_length = 0;
bool line_open = false;
// Whether the open line is updated in place, as chosen when it was opened.
bool in_place = false;

}  // namespace

void show_progress(std::string_view line) {
  if (!line_open) in_place = output_is_terminal();
  line_open = true;
  std::string text;
  if (in_place) {
    text = "\r";
    text.append(line);
    if (line.size() < shown_length) text.append(shown_length - line.size(), ' ');
    shown_length = line.size();
  } else {
    text = line;
    text += '\n';
  }
  mexPrintf("%s", text.c_str());
}

void end_progress() {
  if (!line_open) return;
  line_open = false;
  shown_length = 0;
  if (in_place) mexPrintf("\n");
}

}  // namespace host
