% Whole searches of mexquendel in Octave on 1, 2, 4 and 8 threads and on
% the default thread count (search_threads not declared), and the same
% search split into parts on 4 local processes of the parallel package
% (qualitative_search_parallel, "parcellfun", "threads" 1; where the package
% is installed; for the workload of some seconds alone, since the processes
% take longer to start than the others take to search), with the peak
% resident memory of each: every configuration runs in an octave-cli process of its
% own, so that its peak (VmHWM of /proc/self/status, Linux) is its own. Each
% process loads the workload's data, searches `repeats` times and keeps the
% best time; the outputs of every configuration are asserted equal bit for
% bit to those of one thread. A process that only loads the data gives the
% memory that Octave and the data take before any search. The split
% search's peak is that of its calling process (the workers are processes
% of their own), and the threads its workers ran are read back from them
% (its sixth output). The plan's balance follows: the same search planned
% in 4 parts, evaluated one after another on one thread in one process,
% each part timed (their results merged and asserted equal to one
% thread's). A closing table gives every figure side by side. Not
% a test. Run from the project root after a release build:
%   cmake --preset release && cmake --build build-release -j8
%   octave-cli --eval "addpath(fullfile(pwd, 'toolbox')); addpath(fullfile(pwd, 'build-release', 'mex')); run('bench/search_threads_bench.m')"
% Under taskset (taskset -c 0-3 octave-cli ...) the children inherit the CPUs
% allowed, and so does the default thread count.
%
% Workloads (the names of the README's Performance section; classes from a
% fixed seed, the last variable following two others with 20 % noise,
% memberships 0.5 to 1):
%   (a)     R = 20,000, N = 6, depth 3, 17 candidate inputs and 1 output,
%           MAXCOMP 5 (3,213 masks), 3 to 5 classes;
%   (c)     R = 10^6, N = 4, depth 2, MAXCOMP 4 (63 masks), 3 to 5 classes;
%   (d)     R = 10^6, N = 3, depth 2, MAXCOMP 3 (15 masks), 10^6 distinct
%           classes in every column;
%   small   (a) on R = 1,000;
%   (s)     R = 2,000, N = 11, depth 4, 43 candidate inputs and 1 output,
%           MAXCOMP 6 (1,099,295 masks), 3 to 5 classes: a search of some
%           seconds, the one that is also split into parts.

1;  % a script, with functions defined before their use

function [class, membership] = workload_data(rows, variables, fewest, most, distinct)
  rand("state", 2026);
  counts = fewest + floor(rand(1, variables) * (most - fewest + 1));
  class = floor(rand(rows, variables) .* counts);
  if (distinct)
    class = mod((0:rows - 1)' * 7919 + (0:variables - 1) * 13, rows);
  else
    follows = [false; rand(rows - 1, 1) >= 0.2];
    previous = [0; class(1:end - 1, 1)];
    class(follows, end) = mod(previous(follows) + class(follows, 2), counts(end));
  end
  membership = 0.5 + 0.5 * rand(rows, variables);
end

function write_child(folder)
  fid = fopen(fullfile(folder, "search_child.m"), "w");
  fputs(fid, strjoin({
    "function search_child(data_file, threads, repeats, out_file)"
    "  % threads: the search_threads to declare; -1 leaves it undeclared;"
    "  % -2 loads the data and searches nothing; -3 splits the search into"
    "  % 8 parts on 4 local processes of one search thread each; -4 plans"
    "  % it in 4 parts and evaluates them one after another on one thread,"
    "  % each timed, then merges them."
    "  load(data_file);"
    "  global qualms repo meth_search miss_data search_threads search_progress"
    "  qualms = 1; repo = 0; meth_search = 1; miss_data = 0; search_progress = 0;"
    "  if (threads >= 0)"
    "    search_threads = threads;"
    "  endif"
    "  best = Inf; m = []; h = []; u = []; q = []; ms = []; ran = []; part_times = [];"
    "  if (threads == -4)"
    "    search_threads = 1;"
    "    parts = qualitative_search_plan(class, membership, maskcand, maxcomp, 4);"
    "    results = cell(size(parts));"
    "    for k = 1:numel(parts)"
    "      start = tic();"
    "      results{k} = qualitative_search_part(class, membership, maskcand, maxcomp, parts{k});"
    "      part_times(k) = toc(start);"
    "    endfor"
    "    [m, h, u, q, ms] = qualitative_search_merge(parts, results);"
    "    best = sum(part_times);"
    "  elseif (threads == -3)"
    "    pkg load parallel"
    "    for i = 1:repeats"
    "      start = tic();"
    "      [m, h, u, q, ms, workers] = qualitative_search_parallel(class, membership, maskcand, maxcomp, 'parcellfun', 'processes', 4, 'threads', 1);"
    "      best = min(best, toc(start));"
    "      ran = [ran, workers.threads];"
    "    endfor"
    "  elseif (threads > -2)"
    "    for i = 1:repeats"
    "      start = tic();"
    "      [m, h, u, q, ms] = mexquendel(class, membership, maskcand, maxcomp);"
    "      best = min(best, toc(start));"
    "    endfor"
    "  endif"
    "  status = fileread('/proc/self/status');"
    "  peak = str2double(regexp(status, 'VmHWM:\\s*(\\d+)', 'tokens', 'once'){1}) * 1024;"
    "  save('-binary', out_file, 'best', 'peak', 'm', 'h', 'u', 'q', 'ms', 'ran', 'part_times');"
    "endfunction"
    ""}, "\n"));
  fclose(fid);
end

function result = run_child(folder, paths, data_file, threads, repeats)
  octave = fullfile(OCTAVE_HOME(), "bin", "octave-cli");
  out_file = fullfile(folder, "result.mat");
  if (exist(out_file, "file"))
    delete(out_file);
  end
  command = sprintf("timeout 900 '%s' --no-history --norc --eval \"addpath('%s'); addpath('%s'); search_child('%s', %d, %d, '%s')\" 2>&1", ...
                    octave, paths, folder, data_file, threads, repeats, out_file);
  [status, output] = system(command);
  assert(status == 0 && exist(out_file, "file") == 2, "the child failed (%d): %s", status, output);
  result = load(out_file);
end

function same_bits(a, b, what)
  assert(isequal(size(a), size(b)) && isequal(typecast(a(:), "uint64"), typecast(b(:), "uint64")), ...
         "%s: the outputs differ from those of one thread", what);
end

mex_dir = fileparts(which("mexquendel"));
assert(! isempty(mex_dir), "mexquendel is not on the path");
paths = mex_dir;
split = ! isempty(which("qualitative_search_parallel")) && ! isempty(pkg("list", "parallel"));
if (split)
  paths = strjoin(unique({mex_dir, fileparts(which("qualitative_search_parallel")), ...
                          fileparts(which("qualitative_search_parts"))}), "'); addpath('");
end
cpus = nproc();
printf("mexquendel searches in Octave %s, %d CPUs allowed (the default thread count), MEX file in %s\n", ...
       OCTAVE_VERSION(), cpus, mex_dir);
printf("each time the best of the repeats in one process; peak RSS of that process, MB (10^6 bytes)\n\n");

%            name     rows   variables depth fewest most distinct maxcomp repeats split
workloads = {"(a)",   2e4,   6,        3,    3,     5,   false,   5,      15,     false;
             "(c)",   1e6,   4,        2,    3,     5,   false,   4,      9,      false;
             "(d)",   1e6,   3,        2,    3,     3,   true,    3,      9,      false;
             "small", 1e3,   6,        3,    3,     5,   false,   5,      9,      false;
             "(s)",   2e3,   11,       4,    3,     5,   false,   6,      1,      true};
configurations = {1, "1"; 2, "2"; 4, "4"; 8, "8"; -1, sprintf("default (%d)", cpus)};
if (split)
  configurations(end + 1, :) = {-3, "4 x 1 split"};
end
% The balance of the plan: its 4 parts one after another on one thread.
serial_parts = -4;
table = cell(rows(workloads), rows(configurations));

folder = tempname();
mkdir(folder);
unwind_protect
  write_child(folder);
  for w = 1:rows(workloads)
    [name, rows_, variables, depth, fewest, most, distinct, maxcomp, repeats, splits] = workloads{w, :};
    [class, membership] = workload_data(rows_, variables, fewest, most, distinct);
    maskcand = -ones(depth, variables);
    maskcand(end, end) = 1;
    data_file = fullfile(folder, "data.mat");
    save("-binary", data_file, "class", "membership", "maskcand", "maxcomp");
    clear class membership
    base = run_child(folder, paths, data_file, -2, 0);
    printf("%s: R = %d, N = %d, depth %d, MAXCOMP %d; Octave with the data loaded: %.0f MB\n", ...
           name, rows_, variables, depth, maxcomp, base.peak / 1e6);
    printf("  %-13s %10s %9s %12s %9s\n", "threads", "time ms", "speed-up", "peak RSS MB", "RSS / 1");
    one = [];
    for c = 1:rows(configurations)
      [threads, label] = configurations{c, :};
      if (threads == -3 && ! splits)
        continue;
      end
      r = run_child(folder, paths, data_file, threads, repeats);
      table{w, c} = r;
      if (isempty(one))
        one = r;
      else
        same_bits(r.m, one.m, [name " best mask"]);
        same_bits(r.h, one.h, [name " entropy"]);
        same_bits(r.u, one.u, [name " reduction"]);
        same_bits(r.q, one.q, [name " quality"]);
        same_bits(r.ms, one.ms, [name " level masks"]);
      end
      printf("  %-13s %10.1f %9.2f %12.0f %9.2f", label, 1000 * r.best, one.best / r.best, r.peak / 1e6, ...
             r.peak / one.peak);
      if (threads == -3)
        printf("  (the workers ran %s search threads)", mat2str(unique(r.ran)));
      end
      printf("\n");
    end
    if (splits && split)
      r = run_child(folder, paths, data_file, serial_parts, 1);
      same_bits(r.m, one.m, [name " best mask"]);
      same_bits(r.h, one.h, [name " entropy"]);
      same_bits(r.u, one.u, [name " reduction"]);
      same_bits(r.q, one.q, [name " quality"]);
      same_bits(r.ms, one.ms, [name " level masks"]);
      printf("  the plan's 4 parts one after another on 1 thread: %s s (heaviest / mean %.3f; together %.3f x one call)\n", ...
             strjoin(arrayfun(@(t) sprintf("%.2f", t), r.part_times, "UniformOutput", false), ", "), ...
             max(r.part_times) / mean(r.part_times), r.best / one.best);
    end
    printf("\n");
  end
  % Side by side: the time of one thread, then every configuration's time
  % and speed-up over it, then the peak memory of one thread and of the
  % default, and their ratio.
  printf("side by side (ms, and the speed-up over one thread; peak RSS MB):\n");
  printf("| workload | %s | RSS 1 | RSS default | default / 1 |\n", strjoin(configurations(:, 2)', " | "));
  printf("|%s\n", repmat("---|", 1, rows(configurations) + 4));
  default = find(cell2mat(configurations(:, 1)) == -1);
  for w = 1:rows(workloads)
    one = table{w, 1};
    cells = {sprintf("%.1f", 1000 * one.best)};
    for c = 2:rows(configurations)
      if (isempty(table{w, c}))
        cells{end + 1} = "";
      else
        cells{end + 1} = sprintf("%.1f (%.2fx)", 1000 * table{w, c}.best, one.best / table{w, c}.best);
      end
    end
    printf("| %s | %s | %.0f | %.0f | %.2f |\n", workloads{w, 1}, strjoin(cells, " | "), one.peak / 1e6, ...
           table{w, default}.peak / 1e6, table{w, default}.peak / one.peak);
  end
unwind_protect_cleanup
  confirm_recursive_rmdir(false, "local");
  rmdir(folder, "s");
end_unwind_protect
