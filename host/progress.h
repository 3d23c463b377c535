// One line of progress, shown through the host's print function and updated
// in place: each line returns to the start of the last and covers it.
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

}  // namespace host

#endif
