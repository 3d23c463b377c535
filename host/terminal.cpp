// Where a real host's output goes: the standard output of its process.
#include "common/system_resources.h"
#include "host/progress.h"

namespace host {

bool output_is_terminal() { return common::standard_output_is_terminal(); }

}  // namespace host
