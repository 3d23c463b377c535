// libFuzzer target: a search in parts through the stand-in host, its plan,
// the evaluation of each part and the merge of the results, with the parts
// and results changed on the way as a faulty disk, network or worker would
// change them. The bytes are, in order:
//   flags: bit 0 a raw call (the decoded inputs handed to the entry after an
//          operation of the script's first byte, under any of the three
//          functions' identifiers), bits 1-2 the parts' threads (1 to 4);
//   the script's length in steps, then its steps of three bytes each
//          (what, which, value; fuzz_call.h's values of one byte);
//   the plan's call as fuzz_call.h decodes it (search_parts_shape).
// Every call must keep what every call promises (fuzz_call.h) under its own
// function's identifier; a search whose parts and results were only
// reordered must merge to the outputs of one mexquendel call, bit for bit.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fuzz/fuzz_call.h"
#include "fuzz/gateways.h"
#include "split_search/search_part.h"
#include "split_search/search_parts_gateway.h"

namespace {

using standin::Matrix;
using Column = std::vector<double>;

const std::string plan_function = "qualitative_search_plan";
const std::string part_function = "qualitative_search_part";
const std::string merge_function = "qualitative_search_merge";

// The most parts evaluated; a plan of more merges with results missing.
constexpr std::size_t most_evaluated = 12;

enum Step : std::uint8_t {
  CHANGE_PART,           // a value of a part, before it is evaluated
  RESEAL_PART,           // the same, sealed again
  CHANGE_RESULT,         // a value of a result
  RESEAL_RESULT,         // the same, sealed again
  DROP_RESULT,           //
  DUPLICATE_RESULT,      //
  SWAP_RESULTS,          // keeps the merge's outputs
  FOREIGN_RESULT,        // a result of the same data cut into another plan
  DROP_PART,             // a part of the plan left out of the merge
  SWAP_PARTS,            // keeps the merge's outputs
  FOREIGN_DATA_RESULT,   // a result of other data
  RESEAL_RESULT_NUMBER,  // a value of a result set to a nearby whole number, sealed again
  STEPS
};

struct ScriptStep {
  std::uint8_t what = 0;
  std::uint8_t which = 0;
  std::uint8_t value = 0;
};

[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "broken promise: %s\n", what);
  std::abort();
}

void reseal(Column& column) {
  if (column.size() < 2) return;
  split_search::WordHash hash;
  hash.add(std::span<const double>(column).first(column.size() - 2));
  const std::uint64_t sum = hash.value();
  column[column.size() - 2] = static_cast<double>(sum >> 32);
  column[column.size() - 1] = static_cast<double>(sum & 0xFFFF'FFFFu);
}

std::vector<Column> columns_of(const Matrix& m) {
  std::vector<Column> columns;
  for (std::size_t j = 0; j < m.cols; ++j)
    columns.emplace_back(m.values.begin() + static_cast<std::ptrdiff_t>(j * m.rows),
                         m.values.begin() + static_cast<std::ptrdiff_t>((j + 1) * m.rows));
  return columns;
}

Matrix column_matrix(const Column& values) { return standin::column(values); }

// Columns end to end, and their lengths.
std::vector<Matrix> end_to_end(const std::vector<Column>& columns) {
  Column values, lengths;
  for (const Column& c : columns) {
    values.insert(values.end(), c.begin(), c.end());
    lengths.push_back(static_cast<double>(c.size()));
  }
  return {column_matrix(values), column_matrix(lengths)};
}

bool same_bits(const Matrix& a, const Matrix& b) {
  if (a.rows != b.rows || a.cols != b.cols) return false;
  for (std::size_t i = 0; i < a.values.size(); ++i)
    if (std::bit_cast<std::uint64_t>(a.values[i]) != std::bit_cast<std::uint64_t>(b.values[i])) return false;
  return true;
}

class SplitRun {
 public:
  SplitRun(const fuzzing::Call& call, std::size_t threads) : call_(call), threads_(threads) {
    host_.set_function_name("qualitative_search_parts");
    fuzzing::set_call_globals(host_, call_, fuzzing::search_parts_shape());
  }

  // The call of one operation, checked against its function's promises.
  standin::CallResult call(double operation, int nlhs, const std::vector<Matrix>& after,
                           std::span<const std::string> functions) {
    std::vector<Matrix> inputs{standin::scalar(operation)};
    inputs.insert(inputs.end(), after.begin(), after.end());
    standin::CallResult result = host_.call(split_search::search_parts_gateway, nlhs, inputs);
    fuzzing::check_result(result, functions);
    return result;
  }

  // The plan of the call's data in `parts`; empty when it is refused.
  std::vector<Column> plan(const std::vector<Matrix>& inputs) {
    const standin::CallResult r = call(1, 1, inputs, std::span(&plan_function, 1));
    return r.ok() ? columns_of(r.output(0)) : std::vector<Column>{};
  }

  // The result of a part on `data` (the four inputs of a search), or nothing.
  std::optional<Column> evaluate(const std::vector<Matrix>& data, const Column& part) {
    std::vector<Matrix> inputs(data.begin(), data.begin() + 4);
    inputs.push_back(column_matrix(part));
    host_.set_global("search_threads", standin::scalar(static_cast<double>(threads_)));
    const standin::CallResult r = call(2, 1, inputs, std::span(&part_function, 1));
    host_.clear_global("search_threads");
    if (!r.ok()) return std::nullopt;
    return r.output(0).values;
  }

  standin::CallResult merge(const std::vector<Column>& parts, const std::vector<Column>& results) {
    const std::vector<Matrix> p = end_to_end(parts), r = end_to_end(results);
    return call(3, 5, {p[0], p[1], r[0], r[1]}, std::span(&merge_function, 1));
  }

  // The same search in one mexquendel call; its outputs, or nothing where it is refused.
  std::optional<std::vector<Matrix>> whole_search() {
    standin::Host host;
    host.set_function_name("mexquendel");
    fuzzing::set_call_globals(host, call_, fuzzing::search_parts_shape());
    host.set_global("search_threads", standin::scalar(static_cast<double>(threads_)));
    const std::vector<Matrix> inputs(call_.inputs.begin(), call_.inputs.begin() + 4);
    const standin::CallResult r = host.call(fuzzing::mexquendel, 5, inputs);
    if (!r.ok()) return std::nullopt;
    std::vector<Matrix> outputs;
    for (std::size_t slot = 0; slot < 5; ++slot) outputs.push_back(r.output(slot));
    return outputs;
  }

 private:
  const fuzzing::Call& call_;
  std::size_t threads_;
  standin::Host host_;
};

void change(Column& column, const ScriptStep& step, bool sealed) {
  if (column.empty()) return;
  const std::size_t at = (std::size_t{step.which} * 131 + step.value) % column.size();
  column[at] = fuzzing::value_of_byte(step.value);
  if (sealed) reseal(column);
}

// A value made a nearby whole number: the changes that pass every check of
// kind and reach the checks of range and of meaning.
void change_number(Column& column, const ScriptStep& step) {
  if (column.size() < 2) return;
  const std::size_t at = (std::size_t{step.which} * 37) % (column.size() - 2);
  const double delta = static_cast<double>(step.value % 7) - 3.0;
  column[at] = step.value >= 224 ? static_cast<double>(step.value - 224) * 1000.0 : column[at] + delta;
  reseal(column);
}

void run(std::span<const std::uint8_t> bytes) {
  const std::uint8_t flags = bytes.empty() ? 0 : bytes[0];
  const std::size_t steps = bytes.size() < 2 ? 0 : bytes[1] % 17u;
  std::vector<ScriptStep> script;
  std::size_t at = 2;
  for (std::size_t s = 0; s < steps; ++s, at += 3) {
    const auto byte = [&](std::size_t i) { return at + i < bytes.size() ? bytes[at + i] : std::uint8_t{0}; };
    script.push_back({static_cast<std::uint8_t>(byte(0) % STEPS), byte(1), byte(2)});
  }
  const fuzzing::Call call =
      fuzzing::decode_call(bytes.subspan(std::min(at, bytes.size())), fuzzing::search_parts_shape());
  SplitRun split(call, 1 + ((flags >> 1) & 3u));

  if ((flags & 1u) != 0) {
    // A raw call: any operation, inputs and outputs.
    const double operation = script.empty() ? 0.0 : fuzzing::value_of_byte(script[0].value);
    const std::string all[] = {plan_function, part_function, merge_function};
    split.call(operation, call.nlhs, call.inputs, all);
    return;
  }

  std::vector<Column> parts = split.plan(call.inputs);
  if (parts.empty()) return;
  // The plan asked for four inputs of a search and N.
  const std::vector<Matrix>& data = call.inputs;
  for (const ScriptStep& step : script)
    if (step.what == CHANGE_PART || step.what == RESEAL_PART)
      change(parts[step.which % parts.size()], step, step.what == RESEAL_PART);

  std::vector<Column> results;
  for (std::size_t i = 0; i < parts.size() && i < most_evaluated; ++i)
    if (std::optional<Column> result = split.evaluate(data, parts[i])) results.push_back(std::move(*result));

  bool reordered_only = parts.size() <= most_evaluated && results.size() == parts.size();
  std::vector<Column> merged_parts = parts;
  for (const ScriptStep& step : script) {
    const std::size_t which = results.empty() ? 0 : step.which % results.size();
    const std::size_t other = results.empty() ? 0 : step.value % results.size();
    switch (step.what) {
      case CHANGE_PART:
      case RESEAL_PART:
        reordered_only = false;
        break;
      case CHANGE_RESULT:
      case RESEAL_RESULT:
        if (!results.empty()) change(results[which], step, step.what == RESEAL_RESULT);
        reordered_only = false;
        break;
      case RESEAL_RESULT_NUMBER:
        if (!results.empty()) change_number(results[which], step);
        reordered_only = false;
        break;
      case DROP_RESULT:
        if (!results.empty()) results.erase(results.begin() + static_cast<std::ptrdiff_t>(which));
        reordered_only = false;
        break;
      case DUPLICATE_RESULT:
        if (!results.empty()) results.push_back(results[which]);
        reordered_only = false;
        break;
      case SWAP_RESULTS:
        if (!results.empty()) std::swap(results[which], results[other]);
        break;
      case FOREIGN_RESULT:
      case FOREIGN_DATA_RESULT: {
        std::vector<Matrix> other_inputs = call.inputs;
        if (step.what == FOREIGN_RESULT)
          other_inputs[4] = standin::scalar(static_cast<double>(parts.size() + 1 + step.value % 3));
        else if (!other_inputs[1].values.empty())
          other_inputs[1].values[step.value % other_inputs[1].values.size()] = 0.75;
        const std::vector<Column> other_parts = split.plan(other_inputs);
        if (!other_parts.empty())
          if (std::optional<Column> result = split.evaluate(other_inputs, other_parts[step.value % other_parts.size()]))
            results.insert(results.begin() + static_cast<std::ptrdiff_t>(results.empty() ? 0 : which),
                           std::move(*result));
        reordered_only = false;
        break;
      }
      case DROP_PART:
        merged_parts.erase(merged_parts.begin() + static_cast<std::ptrdiff_t>(step.which % merged_parts.size()));
        if (merged_parts.empty()) merged_parts.push_back({});
        reordered_only = false;
        break;
      case SWAP_PARTS:
        std::swap(merged_parts[step.which % merged_parts.size()], merged_parts[step.value % merged_parts.size()]);
        break;
      default:
        break;
    }
  }

  const standin::CallResult merged = split.merge(merged_parts, results);
  if (!reordered_only) return;
  // Parts and results as the plan and the parts made them, in any order:
  // the merge holds them, and gives one search's outputs.
  if (!merged.ok()) {
    std::fprintf(stderr, "%s: %s\n", merged.error_id.c_str(), merged.error.value_or("interrupted").c_str());
    broken("the merge refused whole, unchanged results");
  }
  if (const std::optional<std::vector<Matrix>> whole = split.whole_search())
    for (std::size_t slot = 0; slot < 5; ++slot)
      if (!same_bits(merged.output(slot), (*whole)[slot])) broken("the merge differs from one search");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzzing::ScratchFolder scratch;
  scratch.run([&] { run({data, size}); });
  return 0;
}
