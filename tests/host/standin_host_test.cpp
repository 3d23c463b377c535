// The stand-in host behaves as the plug-ins rely on a host to behave.
#include "standin_host.h"

#include <gtest/gtest.h>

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
  EXPECT_EQ(result.warnings, std::vector<std::string>{"done"});
  using Sizes = std::vector<std::pair<std::size_t, std::size_t>>;
  EXPECT_EQ(result.obtained(), (Sizes{{3, 4}, {2, 8}}));
  EXPECT_EQ(result.released(), (Sizes{{2, 8}, {3, 4}}));
  EXPECT_EQ(result.blocks_left, 0u);
  EXPECT_EQ(result.arrays_left, 0u);
}

TEST(StandinHost, AnErrorEndsTheCallAndReclaimsEverything) {
  Host host;
  auto result = host.call(exercising_gateway, 1, {});
  EXPECT_EQ(result.error, "no g");
  EXPECT_FALSE(result.outputs.at(0).has_value());
  EXPECT_EQ(result.blocks_left, 1u);
}

// The stand-in refuses the block with null; the work memory seam ends the call.
TEST(StandinHost, OutOfMemoryEndsTheCall) {
  Host host;
  host.set_global("g", standin::scalar(1));
  host.limit_block_bytes(8);
  EXPECT_EQ(host.call(exercising_gateway, 1, {}).error, "Out of memory.");
}

TEST(StandinHost, GivesNoDoublesOfOtherKinds) {
  Host host;
  host.set_global("g", standin::as_kind(standin::scalar(1), standin::Kind::int32));
  auto result = host.call(exercising_gateway, 1, {});
  ASSERT_TRUE(result.error.has_value());
  EXPECT_NE(result.error->find("not a real double"), std::string::npos);
}

TEST(StandinHost, MatricesAreWrittenByRowsAndStoredByColumns) {
  Matrix m = standin::matrix(2, 3, {1, 2, 3, 4, 5, 6});
  EXPECT_EQ(m.values, (std::vector<double>{1, 4, 2, 5, 3, 6}));
  EXPECT_EQ(m.at(1, 2), 6);
}

}  // namespace
