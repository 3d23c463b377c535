% Whole searches of mexquendel in Octave on 1, 2 and 4 threads and on the
% default thread count (search_threads not declared), with the peak resident
% memory of each: every configuration runs in an octave-cli process of its
% own, so that its peak (VmHWM of /proc/self/status, Linux) is its own. Each
% process loads the workload's data, searches `repeats` times and keeps the
% best time; the outputs of every configuration are asserted equal bit for
% bit to those of one thread. A process that only loads the data gives the
% memory that Octave and the data take before any search. Not a test. Run
% from the project root after a release build:
%   cmake --preset release && cmake --build build-release -j8
%   octave-cli --eval "addpath(fullfile(pwd, 'build-release', 'mex')); run('bench/search_threads_bench.m')"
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
%   small   (a) on R = 1,000.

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
    "  % -2 loads the data and searches nothing."
    "  load(data_file);"
    "  global qualms repo meth_search miss_data search_threads search_progress"
    "  qualms = 1; repo = 0; meth_search = 1; miss_data = 0; search_progress = 0;"
    "  if (threads >= 0)"
    "    search_threads = threads;"
    "  endif"
    "  best = Inf; m = []; h = []; u = []; q = []; ms = [];"
    "  if (threads > -2)"
    "    for i = 1:repeats"
    "      start = tic();"
    "      [m, h, u, q, ms] = mexquendel(class, membership, maskcand, maxcomp);"
    "      best = min(best, toc(start));"
    "    endfor"
    "  endif"
    "  status = fileread('/proc/self/status');"
    "  peak = str2double(regexp(status, 'VmHWM:\\s*(\\d+)', 'tokens', 'once'){1}) * 1024;"
    "  save('-binary', out_file, 'best', 'peak', 'm', 'h', 'u', 'q', 'ms');"
    "endfunction"
    ""}, "\n"));
  fclose(fid);
end

function result = run_child(folder, mex_dir, data_file, threads, repeats)
  octave = fullfile(OCTAVE_HOME(), "bin", "octave-cli");
  out_file = fullfile(folder, "result.mat");
  if (exist(out_file, "file"))
    delete(out_file);
  end
  command = sprintf("timeout 900 '%s' --no-history --norc --eval \"addpath('%s'); addpath('%s'); search_child('%s', %d, %d, '%s')\" 2>&1", ...
                    octave, mex_dir, folder, data_file, threads, repeats, out_file);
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
cpus = nproc();
printf("mexquendel searches in Octave %s, %d CPUs allowed (the default thread count), MEX file in %s\n", ...
       OCTAVE_VERSION(), cpus, mex_dir);
printf("each time the best of the repeats in one process; peak RSS of that process, MB (10^6 bytes)\n\n");

%            name     rows   variables depth fewest most distinct maxcomp repeats
workloads = {"(a)",   2e4,   6,        3,    3,     5,   false,   5,      3;
             "(c)",   1e6,   4,        2,    3,     5,   false,   4,      3;
             "(d)",   1e6,   3,        2,    3,     3,   true,    3,      3;
             "small", 1e3,   6,        3,    3,     5,   false,   5,      9};
configurations = {1, "1"; 2, "2"; 4, "4"; -1, sprintf("default (%d)", cpus)};

folder = tempname();
mkdir(folder);
unwind_protect
  write_child(folder);
  for w = 1:rows(workloads)
    [name, rows_, variables, depth, fewest, most, distinct, maxcomp, repeats] = workloads{w, :};
    [class, membership] = workload_data(rows_, variables, fewest, most, distinct);
    maskcand = -ones(depth, variables);
    maskcand(end, end) = 1;
    data_file = fullfile(folder, "data.mat");
    save("-binary", data_file, "class", "membership", "maskcand", "maxcomp");
    clear class membership
    base = run_child(folder, mex_dir, data_file, -2, 0);
    printf("%s: R = %d, N = %d, depth %d, MAXCOMP %d; Octave with the data loaded: %.0f MB\n", ...
           name, rows_, variables, depth, maxcomp, base.peak / 1e6);
    printf("  %-13s %10s %9s %12s %9s\n", "threads", "time ms", "speed-up", "peak RSS MB", "RSS / 1");
    one = [];
    for c = 1:rows(configurations)
      [threads, label] = configurations{c, :};
      r = run_child(folder, mex_dir, data_file, threads, repeats);
      if (isempty(one))
        one = r;
      else
        same_bits(r.m, one.m, [name " best mask"]);
        same_bits(r.h, one.h, [name " entropy"]);
        same_bits(r.u, one.u, [name " reduction"]);
        same_bits(r.q, one.q, [name " quality"]);
        same_bits(r.ms, one.ms, [name " level masks"]);
      end
      printf("  %-13s %10.1f %9.2f %12.0f %9.2f\n", label, 1000 * r.best, one.best / r.best, r.peak / 1e6, ...
             r.peak / one.peak);
    end
    printf("\n");
  end
unwind_protect_cleanup
  confirm_recursive_rmdir(false, "local");
  rmdir(folder, "s");
end_unwind_protect
