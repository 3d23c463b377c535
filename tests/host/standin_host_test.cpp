// The stand-in host behaves as the plug-ins rely on a host to behave.
#include "standin_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "host/progress.h"
#include "host/raise_fault.h"
#include "host/work_memory.h"

namespace {

using standin::Host;
using standin::Matrix;

// A gateway that exercises the host: it copies a global into output 1 and the
// first input, doubled, into output 2, and ends with an error when asked to.
void exercising_gateway(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  void* kept = host::obtain_block(3, 4);
  void* released = host::obtain_block(2, 8);
  host::release_block(released);
  mxArray* global = mexGetVariable("global", "g");
  if (global == nullptr) {
    mexErrMsgTxt("no g");
    return;
  }
  plhs[0] = mxCreateDoubleMatrix(mxGetM(global), mxGetN(global), mxREAL);
  for (std::size_t i = 0; i < mxGetNumberOfElements(global); ++i) mxGetPr(plhs[0])[i] = mxGetPr(global)[i];
  mxDestroyArray(global);
  if (nlhs > 1 && nrhs > 0) {
    plhs[1] = mxCreateDoubleMatrix(mxGetM(prhs[0]), mxGetN(prhs[0]), mxREAL);
    for (std::size_t i = 0; i < mxGetNumberOfElements(prhs[0]); ++i) mxGetPr(plhs[1])[i] = 2 * mxGetPr(prhs[0])[i];
  }
  mexWarnMsgTxt("done");
  host::release_block(kept);
}

TEST(StandinHost, RunsACallAndRecordsItsBlocks) {
  Host host;
  host.set_global("g", standin::matrix(1, 2, {1, 2}));
  auto result = host.call(exercising_gateway, 2, {standin::matrix(2, 1, {3, 4})});
  ASSERT_TRUE(result.ok()) << *result.error;
  EXPECT_EQ(result.output(0), standin::matrix(1, 2, {1, 2}));
  EXPECT_EQ(result.output(1), standin::matrix(2, 1, {6, 8}));
  EXPECT_EQ(result.warnings, (std::vector<standin::Message>{{"", "done"}}));
  using Sizes = std::vector<std::pair<std::size_t, std::size_t>>;
  EXPECT_EQ(result.obtained(), (Sizes{{3, 4}, {2, 8}}));
  EXPECT_EQ(result.released(), (Sizes{{2, 8}, {3, 4}}));
  EXPECT_EQ(result.released_blocks(), (std::vector<std::size_t>{1, 0}));
  EXPECT_EQ(result.blocks_left, 0u);
  EXPECT_EQ(result.arrays_left, 0u);
}

TEST(StandinHost, AnErrorEndsTheCallAndReclaimsEverything) {
  Host host;
  auto result = host.call(exercising_gateway, 1, {});
  EXPECT_EQ(result.error, "no g");
  EXPECT_EQ(result.error_id, "");
  EXPECT_FALSE(result.outputs.at(0).has_value());
  EXPECT_EQ(result.blocks_left, 1u);
}

// A plain host refuses the block with null, and the work memory seam ends the
// call under the name of the plug-in that is running; Octave ends it itself.
TEST(StandinHost, OutOfMemoryEndsTheCall) {
  {
    const standin::ScopedBlockMode plain(standin::BlockMode::plain);
    Host host;
    host.set_global("g", standin::scalar(1));
    host.limit_block_bytes(8);
    EXPECT_EQ(host.call(exercising_gateway, 1, {}).raised(),
              (standin::Message{"standin:outOfMemory", "Out of memory."}));
    host.set_function_name("brastow");
    EXPECT_EQ(host.call(exercising_gateway, 1, {}).raised(),
              (standin::Message{"brastow:outOfMemory", "Out of memory."}));
  }
  const standin::ScopedBlockMode octave(standin::BlockMode::octave);
  Host host;
  host.set_global("g", standin::scalar(1));
  host.limit_block_bytes(8);
  EXPECT_EQ(host.call(exercising_gateway, 1, {}).raised(),
            (standin::Message{"", "failed to allocate 12 bytes of memory"}));
}

// The mode of a test binary is the one STANDIN_BLOCK_MODE names, plain without it.
TEST(StandinHost, BlockModeComesFromTheEnvironment) {
  const char* named = std::getenv("STANDIN_BLOCK_MODE");
  const bool octave = named != nullptr && std::string_view(named) == "octave";
  EXPECT_EQ(standin::block_mode(), octave ? standin::BlockMode::octave : standin::BlockMode::plain);
}

// What every byte of a block holds, or -1 when they differ.
int common_byte(const void* block, std::size_t bytes) {
  const auto* at = static_cast<const unsigned char*>(block);
  for (std::size_t i = 1; i < bytes; ++i)
    if (at[i] != at[0]) return -1;
  return at[0];
}

// mxCalloc zero-fills in both modes; a plain host's mxMalloc gives the
// uninitialised pattern, so that a reliance on zeros shows. A block is dirtied
// and released first, so that a recycled one would show what it held.
TEST(StandinHost, BlocksHoldWhatTheModeGives) {
  for (const standin::BlockMode mode : {standin::BlockMode::plain, standin::BlockMode::octave}) {
    const standin::ScopedBlockMode scoped(mode);
    Host host;
    int calloc_byte = -2;
    int malloc_byte = -2;
    const auto result = host.run([&] {
      for (const std::size_t bytes : {std::size_t{64}, std::size_t{1} << 22}) {
        void* dirty = mxMalloc(bytes);
        std::memset(dirty, 0x5A, bytes);
        mxFree(dirty);
        void* zeroed = mxCalloc(bytes / 4, 4);
        calloc_byte = std::max(calloc_byte, common_byte(zeroed, bytes));
        void* raw = mxMalloc(bytes);
        if (mode == standin::BlockMode::plain) malloc_byte = common_byte(raw, bytes);
        mxFree(zeroed);
        mxFree(raw);
      }
    });
    ASSERT_TRUE(result.ok()) << *result.error;
    EXPECT_EQ(calloc_byte, 0);
    if (mode == standin::BlockMode::plain) {
      EXPECT_EQ(malloc_byte, standin::uninitialised_byte);
    }
    using Sizes = std::vector<std::pair<std::size_t, std::size_t>>;
    EXPECT_EQ(result.obtained(), (Sizes{{64, 1}, {16, 4}, {64, 1}, {1 << 22, 1}, {1 << 20, 4}, {1 << 22, 1}}));
    EXPECT_EQ(result.blocks_left, 0u);
  }
}

// Octave refuses a block by ending the call with its own error, thrown through
// the plug-in's frames: blocks obtained before are reclaimed, destructors run,
// and even a block the plug-in may go without (try_obtain_block) is never null.
// Each refusal hook, and a request past the address space, is such a refusal.
TEST(StandinHost, OctaveModeEndsTheCallWhereABlockIsRefused) {
  const standin::ScopedBlockMode octave(standin::BlockMode::octave);
  struct RefusalCase {
    const char* name;
    std::function<void(Host&)> set_up;
    std::size_t count;
    std::size_t size;
    std::string message;
  };
  const std::vector<RefusalCase> cases = {
      {"ByteLimit", [](Host& h) { h.limit_block_bytes(100); }, 26, 4, "failed to allocate 104 bytes of memory"},
      {"RefusedRequest", [](Host& h) { h.refuse_block_request(1); }, 3, 8, "failed to allocate 24 bytes of memory"},
      {"Overflow", [](Host&) {}, SIZE_MAX / 2, 4,
       "failed to allocate " + std::to_string(SIZE_MAX / 2) + " x 4 bytes of memory"},
  };
  for (const RefusalCase& c : cases) {
    Host host;
    c.set_up(host);
    bool unwound = false;
    bool returned = false;
    const auto result = host.run([&] {
      struct Unwinding {
        bool& flag;
        ~Unwinding() { flag = true; }
      } unwinding{unwound};
      host::obtain_block(1, 4);
      returned = host::try_obtain_block(c.count, c.size) != nullptr;
    });
    EXPECT_EQ(result.raised(), (standin::Message{"", c.message})) << c.name;
    EXPECT_TRUE(unwound) << c.name;
    EXPECT_FALSE(returned) << c.name;
    EXPECT_EQ(result.blocks_left, 1u) << c.name;
  }
}

// Messages with identifiers, formatted as printf formats them; the first error ends the call.
void identifying_gateway(int /*nlhs*/, mxArray* /*plhs*/[], int nrhs, const mxArray* /*prhs*/[]) {
  mexWarnMsgIdAndTxt("test:first", "%s", "100% sure");
  mexWarnMsgIdAndTxt("test:second", "%d of %s", 2, "two");
  mexWarnMsgTxt("plain");
  if (nrhs == 0) mexErrMsgIdAndTxt("test:fault", "%s: %d%%", "ended", 50);
  mexErrMsgIdAndTxt("test:never", "%s", "not reached");
}

TEST(StandinHost, RecordsIdentifiersOfWarningsAndErrors) {
  Host host;
  const auto result = host.call(identifying_gateway, 0, {});
  EXPECT_EQ(result.warnings,
            (std::vector<standin::Message>{{"test:first", "100% sure"}, {"test:second", "2 of two"}, {"", "plain"}}));
  EXPECT_EQ(result.raised(), (standin::Message{"test:fault", "ended: 50%"}));
  EXPECT_EQ(result.error, "ended: 50%");
  EXPECT_EQ(result.error_id, "test:fault");
  EXPECT_EQ(host.call(exercising_gateway, 0, {}).raised(), (standin::Message{"", "no g"}));
  host.set_global("g", standin::scalar(1));
  EXPECT_EQ(host.call(exercising_gateway, 1, {}).raised(), std::nullopt);
}

// The raise of the plug-ins hands the message over as data: a "%" in it stays as it stands.
TEST(StandinHost, RaisedFaultsKeepTheirPercentSigns) {
  Host host;
  const auto gateway = [](int, mxArray*[], int, const mxArray*[]) {
    host::raise_warning("plugin", "warned", "50% %s %d");
    host::raise_fault("plugin", {"faulty", "%n%s 100%"});
  };
  const auto result = host.call(gateway, 0, {});
  EXPECT_EQ(result.warnings, (std::vector<standin::Message>{{"plugin:warned", "50% %s %d"}}));
  EXPECT_EQ(result.raised(), (standin::Message{"plugin:faulty", "%n%s 100%"}));
}

TEST(StandinHost, GivesNoDoublesOfOtherKinds) {
  Host host;
  host.set_global("g", standin::as_kind(standin::scalar(1), standin::Kind::int32));
  auto result = host.call(exercising_gateway, 1, {});
  ASSERT_TRUE(result.error.has_value());
  EXPECT_NE(result.error->find("not a real double"), std::string::npos);
}

// An uninitialised matrix holds the unwritten pattern wherever the gateway
// wrote nothing, so that a test sees such cells; a written cell holds its value.
void unfilled_gateway(int, mxArray* plhs[], int, const mxArray*[]) {
  plhs[0] = mxCreateUninitNumericMatrix(2, 2, mxDOUBLE_CLASS, mxREAL);
  mxGetPr(plhs[0])[1] = 5;
}

TEST(StandinHost, UninitialisedMatricesHoldTheUnwrittenPattern) {
  Host host;
  const auto result = host.call(unfilled_gateway, 1, {});
  ASSERT_TRUE(result.ok()) << *result.error;
  const Matrix& out = result.output(0);
  EXPECT_EQ(out.rows, 2u);
  EXPECT_EQ(out.cols, 2u);
  EXPECT_EQ(out.values[1], 5);
  for (const std::size_t i : {0u, 2u, 3u}) EXPECT_TRUE(standin::is_unwritten(out.values[i])) << i;
  EXPECT_FALSE(standin::is_unwritten(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_FALSE(standin::is_unwritten(std::numeric_limits<double>::signaling_NaN()));
}

// The progress line goes through the host's print function: each line back at
// the start of the last, covering what was longer, and one line end at its end.
TEST(StandinHost, ProgressIsOneLineUpdatedInPlace) {
  Host host;
  const auto result = host.run([] {
    host::end_progress();
    host::show_progress("level 1 of 2, 10 of 20");
    host::show_progress("level 2 of 2, 3 of 9");
    host::show_progress("level 2 of 2, 9 of 9 masks");
    host::end_progress();
    host::end_progress();
    mexPrintf("%d%%\n", 100);
  });
  ASSERT_TRUE(result.ok()) << *result.error;
  EXPECT_EQ(result.printed, "\rlevel 1 of 2, 10 of 20\rlevel 2 of 2, 3 of 9  \rlevel 2 of 2, 9 of 9 masks\n100%\n");
}

// Where the output is no terminal, each line is printed as a line of its own
// and the end adds nothing; the choice is made as a line starts.
TEST(StandinHost, ProgressOffATerminalIsALineForEachShowing) {
  Host host;
  host.set_output_terminal(false);
  const auto shown = [] {
    host::show_progress("level 1 of 2, 10 of 20");
    host::show_progress("level 2 of 2, 3 of 9");
    host::end_progress();
    host::end_progress();
    mexPrintf("%d%%\n", 100);
  };
  const auto off = host.run(shown);
  ASSERT_TRUE(off.ok()) << *off.error;
  EXPECT_EQ(off.printed, "level 1 of 2, 10 of 20\nlevel 2 of 2, 3 of 9\n100%\n");
  host.set_output_terminal(true);
  const auto on = host.run(shown);
  ASSERT_TRUE(on.ok()) << *on.error;
  EXPECT_EQ(on.printed, "\rlevel 1 of 2, 10 of 20\rlevel 2 of 2, 3 of 9  \n100%\n");
}

TEST(StandinHost, MatricesAreWrittenByRowsAndStoredByColumns) {
  Matrix m = standin::matrix(2, 3, {1, 2, 3, 4, 5, 6});
  EXPECT_EQ(m.values, (std::vector<double>{1, 4, 2, 5, 3, 6}));
  EXPECT_EQ(m.at(1, 2), 6);
}

}  // namespace
