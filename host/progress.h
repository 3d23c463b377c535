// One line of progress, shown through the host's print function. Where the
// host's output is a terminal the line is updated in place: each line returns
// to the start of the last ("\r") and covers it, and the line is ended once.
// Elsewhere (a log file, a pipe) each line is printed as a line of its own,
// so that no "\r" is written where nothing goes back.
//
// Only the gateway's thread may show or end it.
#ifndef TOOLBOX_PROGRESS_H
#define TOOLBOX_PROGRESS_H

#include <string_view>

namespace host {

// Shows `line` in place of the line shown before, if any.
void show_progress(std::string_view line);
// Ends the line shown, so that what is printed next starts on a line of its
// own; nothing when no line is shown.
void end_progress();

// Whether the host's output is a terminal; asked as a line starts. Each host
// defines it: a real host by its process's standard output (host/terminal.cpp),
// the stand-in host as a test sets it.
bool output_is_terminal();

}  // namespace host

#endif
