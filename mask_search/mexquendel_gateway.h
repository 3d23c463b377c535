// Gateway of the mexquendel plug-in: the host's call, checked and converted, handed to its core.
// Its checks of the globals and of the four inputs are shared with the
// gateway of a search in parts, which checks the same inputs alike.
#ifndef TOOLBOX_MEXQUENDEL_GATEWAY_H
#define TOOLBOX_MEXQUENDEL_GATEWAY_H

#include <array>
#include <cstddef>
#include <cstdint>

#include "host/fault.h"
#include "mask_search/search_driver.h"
#include "mex.h"

namespace mask_search {

void mexquendel_gateway(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

// The globals as the search reads them: the switches truncated toward zero.
struct Globals {
  std::int32_t quality_switch = 0;
  ReportMode report_mode = ReportMode::none;
  std::int32_t method = 0;
  double miss_data = 0.0;
  std::size_t threads = 1;
  bool progress = true;
};

// The checked inputs and what the gateway derives from them.
struct CheckedCall {
  HostData host_data;
  CandidateCounts counts;
  std::size_t max_complexity = 0;
  std::size_t levels = 0;  // L = max_complexity - n_out
};

// The text of a search that does not fit in memory, in a buffer of the
// caller's scope: a plain array, so that nothing is left to destroy when the
// host ends the call at the raise.
struct FaultText {
  std::array<char, 256> text{};
};

// The globals qualms, repo, meth_search, miss_data, then search_threads and
// search_progress, each checked in that order.
host::Fault read_globals(Globals& globals);
// search_threads alone: the threads of a search.
host::Fault read_threads_global(std::size_t& threads);
// The mask candidate matrix, MAXCOMP, then CLASS and MEMBERSHIP, in mexquendel's order.
host::Fault check_mask(const mxArray* mask, CheckedCall& call);
host::Fault check_max_complexity(const mxArray* max_comp, CheckedCall& call);
host::Fault check_data(const mxArray* classes, const mxArray* memberships, CheckedCall& call);
// The bytes of the gateway's own blocks and of the five outputs.
std::uint64_t call_bytes(const CheckedCall& call);
// The nine call-long blocks of a search, and their release in the order they were obtained.
WorkStorage obtain_storage(const CheckedCall& call);
void release_storage(const WorkStorage& work);
// The message of a search that fits on no thread.
void describe_memory_shortage(const SearchPlan& plan, std::uint64_t budget, FaultText& text);

}  // namespace mask_search

#endif
