% A search split into parts over 2, 4 and 8 local Octave processes of one
% thread each, against one single-threaded mexquendel call on the same
% search, in one run. Each split search is timed from the data in memory to
% the merged outputs: the data saved once for the workers, the plan, the
% workers started (background octave-cli processes, each evaluating one
% part with search_threads = 1 and saving its result), waited for (with a
% deadline), their results loaded and merged. The outputs of every split
% search are asserted equal bit for bit to those of the one call. Not a
% test. Run from the project root after a release build:
%   cmake --preset release && cmake --build build-release -j8
%   octave-cli --eval "addpath(fullfile(pwd, 'build-release', 'mex')); run('bench/search_parts_bench.m')"
%
% Workload: R = 100,000, N = 10, depth 4, 39 candidate inputs and 1 output,
% MAXCOMP 6 (667,927 masks), 3 classes, the last variable following two
% others; memberships 0.5 to 1. About a minute on one thread.

1;  % a script, with functions defined before their use

function write_worker(folder)
  fid = fopen(fullfile(folder, "parts_worker.m"), "w");
  fputs(fid, strjoin({
    "function parts_worker(data_file, plan_file, k, out_file)"
    "  load(data_file);"
    "  load(plan_file);"
    "  global search_threads"
    "  search_threads = 1;"
    "  result = qualitative_search_part(class, membership, maskcand, maxcomp, parts{k});"
    "  save('-binary', [out_file '.part'], 'result');"
    "  rename([out_file '.part'], out_file);"
    "endfunction"
    ""}, "\n"));
  fclose(fid);
end

% Waits for every file of `names` until `deadline` (seconds of time()).
function ok = wait_for_files(names, deadline)
  ok = false;
  while (time() < deadline)
    if (all(cellfun(@(name) exist(name, "file") == 2, names)))
      ok = true;
      return;
    end
    pause(0.02);
  end
end

function bits = output_bits(outputs)
  bits = cellfun(@(v) typecast(v(:), "uint64"), outputs, "UniformOutput", false);
end

rand("state", 18);
rows = 100000;
variables = 10;
class = floor(rand(rows, variables) * 3);
class(:, end) = mod(class(:, 1) + [0; class(1:end - 1, 2)], 3);
membership = 0.5 + 0.5 * rand(rows, variables);
maskcand = -ones(4, variables);
maskcand(4, variables) = 1;
maxcomp = 6;

global qualms repo meth_search miss_data search_threads search_progress
qualms = 1; repo = 0; meth_search = 1; miss_data = -1; search_progress = 0;
search_threads = 1;

mex_dir = fileparts(which("qualitative_search_parts"));
octave = fullfile(OCTAVE_HOME(), "bin", "octave-cli");
work = tempname();
mkdir(work);
write_worker(work);
printf("split search bench: R = %d, N = %d, MAXCOMP %d, CPUs %d\n", rows, variables, maxcomp, nproc());

start = tic();
whole = cell(1, 5);
[whole{:}] = mexquendel(class, membership, maskcand, maxcomp);
single_seconds = toc(start);
printf("one mexquendel call, 1 thread: %8.2f s\n", single_seconds);

for processes = [2 4 8]
  pids = zeros(1, processes);
  outs = arrayfun(@(k) fullfile(work, sprintf("result_%d_%d.bin", processes, k)), 1:processes, "UniformOutput", false);
  start = tic();
  data_file = fullfile(work, "data.bin");
  save("-binary", data_file, "class", "membership", "maskcand", "maxcomp");
  plan_start = tic();
  parts = qualitative_search_plan(class, membership, maskcand, maxcomp, processes);
  plan_seconds = toc(plan_start);
  plan_file = fullfile(work, "plan.bin");
  save("-binary", plan_file, "parts");
  for k = 1:processes
    command = sprintf(["'%s' --no-history --norc --eval \"addpath('%s'); addpath('%s'); " ...
                       "parts_worker('%s', '%s', %d, '%s')\" > '%s.log' 2>&1 & echo $!"], ...
                      octave, mex_dir, work, data_file, plan_file, k, outs{k}, outs{k});
    [~, pid] = system(command);
    pids(k) = str2double(pid);
  end
  done = wait_for_files(outs, time() + 20 * single_seconds + 60);
  if (! done)
    for k = 1:processes
      kill(pids(k), 15);
    end
    error("search_parts_bench: the workers of %d processes did not finish in time", processes);
  end
  merge_start = tic();
  results = cell(1, processes);
  for k = 1:processes
    loaded = load(outs{k});
    results{k} = loaded.result;
  end
  split = cell(1, 5);
  [split{:}] = qualitative_search_merge(parts, results);
  merge_seconds = toc(merge_start);
  split_seconds = toc(start);
  assert(isequal(output_bits(split), output_bits(whole)));
  printf("%d processes of 1 thread:    %8.2f s  speed-up %5.2fx  (plan %.4f s, load and merge %.4f s)\n", ...
         processes, split_seconds, single_seconds / split_seconds, plan_seconds, merge_seconds);
end
confirm_recursive_rmdir(false, "local");
rmdir(work, "s");
