% The beam search against the exhaustive one in Octave, in one run.
%
% How good: both searches on random data with planted dependences
% and on the project's real data sets (examples/data/), at widths 1, 4, 16
% and 64, and at widths 1, 4 and 16 with exchanges of the level's best
% mask (EXCHANGE 1); per width the share of levels whose best quality is
% the exhaustive best, bit for bit, the largest gap (exhaustive best minus
% the beam's) and the time of the beam over the exhaustive search's.
%
% How fast: one thread, R = 10^4: the exhaustive search of 40
% candidate inputs at MAXCOMP 5 (the reference), the beam of 1,000
% candidate inputs at MAXCOMP 8, width 16 (about as many mask entries),
% the beam of 100 candidate inputs, and the widths 4 and 64; then the
% 1,000-input beam on 8 threads and on the default thread count, with the
% peak resident memory; last the exhaustive search of 14 candidate inputs
% at MAXCOMP 8 and the beam of full width on it, which evaluates the same
% masks in the same order (what the beam's own work adds), and the
% exhaustive search of 40 inputs on the default thread count: the level
% search's own speed-up on the machine at the time; then the 1,000-input
% beam with exchanges, and with REPORT.DAT written, where every mask is
% measured (without the report, masks that cannot be among those a level
% keeps go unmeasured). Every configuration runs in an octave-cli process
% of its own, so that its peak (VmHWM of /proc/self/status, Linux) is its
% own; each keeps the best of its repeats, and the outputs of every thread
% count, and with the report, are asserted equal bit for bit to those of
% one thread without it.
%
% Not a test. Run from the project root after a release build:
%   cmake --preset release && cmake --build build-release -j8
%   octave-cli --eval "addpath(fullfile(pwd, 'build-release', 'mex')); run('bench/beam_search_bench.m')"
% BEAM_BENCH_ONLY=quality (or speed) runs one of the two alone.

1;  % a script, with functions defined before their use

function use_globals(q, threads)
  global qualms repo meth_search miss_data search_threads search_progress
  qualms = q; repo = 0; meth_search = 1; miss_data = -1; search_progress = 0;
  search_threads = threads;
end

function [class, membership, maskcand, maxcomp] = planted(seed, rows, inputs, kind)
  % Three classes per candidate input; the output follows some of them, its
  % class replaced by a random one in 10 % of the rows.
  rand("state", seed);
  x = floor(rand(rows, inputs) * 3);
  p = randperm(inputs, 3);
  switch kind
    case 1  % the sum of two inputs
      y = x(:, p(1)) + x(:, p(2));
    case 2  % the sum of three
      y = x(:, p(1)) + x(:, p(2)) + x(:, p(3));
    otherwise  % a rule: one input chooses which of two others the output repeats
      y = (x(:, p(1)) > 0) .* x(:, p(2)) + (x(:, p(1)) == 0) .* x(:, p(3));
  end
  noise = rand(rows, 1) < 0.1;
  y(noise) = floor(rand(sum(noise), 1) * (max(y) + 1));
  class = [x, y];
  membership = 0.5 + 0.5 * rand(size(class));
  maskcand = [-ones(1, inputs), 1];
  maxcomp = 5;
end

function [class, membership] = recoded(file)
  % Every column of a data set in 3 classes of equal frequency; a missing
  % value is class -1.
  text = fileread(file);
  lines = strsplit(strtrim(text), "\n");
  values = NaN(numel(lines) - 1, numel(strsplit(lines{1}, ",")));
  for t = 2:numel(lines)
    fields = strsplit(strtrim(lines{t}), ",");
    for j = 1:numel(fields)
      if (! isempty(fields{j}))
        values(t - 1, j) = str2double(fields{j});
      end
    end
  end
  class = zeros(size(values));
  membership = zeros(size(values));
  for j = 1:columns(values)
    [from, to] = qualitative_landmarks(values(! isnan(values(:, j)), j), 3, "frequency");
    [class(:, j), membership(:, j)] = qualitative_recode(values(:, j), from, to, 0, -1);
  end
end

function [quality, seconds] = timed(search, varargin)
  best = Inf;
  for r = 1:3
    start = tic();
    [~, ~, ~, quality, ~] = search(varargin{:});
    best = min(best, toc(start));
  end
  seconds = best;
end

function measure_quality(root)
  widths = [1 4 16 64 1 4 16];
  exchanges = [0 0 0 0 1 1 1];
  cases = {};
  for kind = 1:3
    for seed = 1:4
      [c, m, mask, maxcomp] = planted(100 * kind + seed, 2000, 24, kind);
      cases(end + 1, :) = {sprintf("planted %d.%d", kind, seed), c, m, mask, maxcomp};
    end
  end
  for file = {"airquality", "macrodata"}
    [c, m] = recoded(fullfile(root, "examples", "data", [file{1} ".csv"]));
    for j = 1:columns(c)
      mask = zeros(6, columns(c));
      mask(1:5, :) = -1;
      mask(6, j) = 1;
      cases(end + 1, :) = {sprintf("%s, output %d", file{1}, j), c, m, mask, 6};
    end
  end
  found = zeros(size(widths)); levels = 0; gap = zeros(size(widths));
  found_planted = zeros(size(widths)); levels_planted = 0;
  exhaustive_time = 0; beam_time = zeros(size(widths));
  for i = 1:rows(cases)
    [name, c, m, mask, maxcomp] = cases{i, :};
    for q = [0 1]
      use_globals(q, 1);
      [best, t] = timed(@mexquendel, c, m, mask, maxcomp);
      exhaustive_time += t;
      levels += numel(best);
      is_planted = strncmp(name, "planted", 7);
      levels_planted += is_planted * numel(best);
      for w = 1:numel(widths)
        [got, t] = timed(@qualitative_search_beam, c, m, mask, maxcomp, widths(w), exchanges(w));
        beam_time(w) += t;
        same = sum(typecast(got, "uint64") == typecast(best, "uint64"));
        found(w) += same;
        found_planted(w) += is_planted * same;
        gap(w) = max(gap(w), max(best - got));
      end
    end
  end
  printf("How good: %d cases (12 planted: R = 2,000, 24 candidate inputs, MAXCOMP 5; 8 real: 20 candidate inputs,\n", ...
         rows(cases));
  printf("MAXCOMP 6), each with qualms 0 and 1: %d levels; one thread; the best of 3 calls each\n\n", levels);
  printf("| width | exchange | levels with the exhaustive best | share | planted | real | largest quality gap | time beam / exhaustive |\n");
  printf("|---|---|---|---|---|---|---|---|\n");
  real = levels - levels_planted;
  for w = 1:numel(widths)
    printf("| %d | %d | %d of %d | %.1f %% | %.1f %% | %.1f %% | %.4f | %.3f |\n", widths(w), exchanges(w), found(w), levels, ...
           100 * found(w) / levels, 100 * found_planted(w) / levels_planted, ...
           100 * (found(w) - found_planted(w)) / real, gap(w), beam_time(w) / exhaustive_time);
  end
  printf("\n");
end

function write_child(folder)
  fid = fopen(fullfile(folder, "beam_child.m"), "w");
  fputs(fid, strjoin({
    "function beam_child(data_file, width, exchange, threads, repeats, out_file, report)"
    "  % threads: the search_threads to declare; -1 leaves it undeclared. report:"
    "  % REPORT.DAT written, in the folder of out_file."
    "  load(data_file);"
    "  global qualms repo meth_search miss_data search_threads search_progress"
    "  qualms = 1; repo = report; meth_search = 1; miss_data = -1; search_progress = 0;"
    "  if (report)"
    "    cd(fileparts(out_file));"
    "  endif"
    "  if (threads >= 0)"
    "    search_threads = threads;"
    "  endif"
    "  best = Inf;"
    "  for i = 1:repeats"
    "    start = tic();"
    "    if (width == 0)"
    "      [m, h, u, q, ms] = mexquendel(class, membership, maskcand, maxcomp);"
    "    else"
    "      [m, h, u, q, ms] = qualitative_search_beam(class, membership, maskcand, maxcomp, width, exchange);"
    "    endif"
    "    best = min(best, toc(start));"
    "  endfor"
    "  status = fileread('/proc/self/status');"
    "  peak = str2double(regexp(status, 'VmHWM:\\s*(\\d+)', 'tokens', 'once'){1}) * 1024;"
    "  save('-binary', out_file, 'best', 'peak', 'm', 'h', 'u', 'q', 'ms');"
    "endfunction"
    ""}, "\n"));
  fclose(fid);
end

function result = run_child(folder, mex_dir, data_file, width, exchange, threads, repeats, report)
  octave = fullfile(OCTAVE_HOME(), "bin", "octave-cli");
  out_file = fullfile(folder, "result.mat");
  if (exist(out_file, "file"))
    delete(out_file);
  end
  command = sprintf("timeout 280 '%s' --no-history --norc --eval \"addpath('%s'); addpath('%s'); beam_child('%s', %d, %d, %d, %d, '%s', %d)\" 2>&1", ...
                    octave, mex_dir, folder, data_file, width, exchange, threads, repeats, out_file, report);
  [status, output] = system(command);
  assert(status == 0 && exist(out_file, "file") == 2, "the child failed (%d): %s", status, output);
  result = load(out_file);
end

function data_file = save_workload(folder, name, inputs, rows, maxcomp)
  % `inputs` candidate inputs: ceil(inputs / 4) variables of 3 classes, read
  % at the 4 rows before the output's (the first `inputs` in row order); the
  % output is the sum of two of them with 10 % noise.
  rand("state", 26);
  variables = ceil(inputs / 4);
  x = floor(rand(rows, variables) * 3);
  y = [0; x(1:end - 1, 1)] + [0; 0; x(1:end - 2, end)];
  noise = rand(rows, 1) < 0.1;
  y(noise) = floor(rand(sum(noise), 1) * 5);
  class = [x, y];
  membership = 0.5 + 0.5 * rand(size(class));
  by_rows = zeros(variables + 1, 5);  % column r: mask row r
  by_rows(1:variables, 1:4) = -1;
  by_rows(end, 5) = 1;
  taken = find(by_rows < 0);
  by_rows(taken(inputs + 1:end)) = 0;
  maskcand = by_rows';
  data_file = fullfile(folder, [name ".mat"]);
  save("-binary", data_file, "class", "membership", "maskcand", "maxcomp");
end

function measure_speed()
  mex_dir = fileparts(which("qualitative_search_beam"));
  cpus = nproc();
  folder = tempname();
  mkdir(folder);
  unwind_protect
    write_child(folder);
    recordings = 1e4;
    reference = save_workload(folder, "reference", 40, recordings, 5);
    wide = save_workload(folder, "wide", 1000, recordings, 8);
    narrow = save_workload(folder, "narrow", 100, recordings, 8);
    same = save_workload(folder, "same", 14, recordings, 8);
    printf("How fast: R = %d, 3 classes, the best of the repeats in one process each; %d CPUs allowed\n\n", ...
           recordings, cpus);
    printf("| search | threads | time s | ratio | peak RSS MB |\n|---|---|---|---|---|\n");
    runs = {"exhaustive, 40 inputs, MAXCOMP 5 (102,090 masks)", reference, 0, 1, 3;
            "beam, 1,000 inputs, MAXCOMP 8, width 16", wide, 16, 1, 2;
            "beam, 100 inputs, MAXCOMP 8, width 16", narrow, 16, 1, 3;
            "beam, 1,000 inputs, MAXCOMP 8, width 4", wide, 4, 1, 2;
            "beam, 1,000 inputs, MAXCOMP 8, width 64", wide, 64, 1, 1;
            "beam, 1,000 inputs, MAXCOMP 8, width 16", wide, 16, 8, 2;
            "beam, 1,000 inputs, MAXCOMP 8, width 16", wide, 16, -1, 2;
            "exhaustive, 14 inputs, MAXCOMP 8", same, 0, 1, 3;
            "beam, 14 inputs, MAXCOMP 8, full width (the same masks)", same, Inf, 1, 3;
            "exhaustive, 40 inputs, MAXCOMP 5 (102,090 masks)", reference, 0, -1, 3;
            "beam, 1,000 inputs, MAXCOMP 8, width 16, exchange 1", wide, 16, 1, 2;
            "beam, 1,000 inputs, MAXCOMP 8, width 16, REPORT.DAT written (every mask measured)", wide, 16, 1, 2};
    results = cell(rows(runs), 1);
    for r = 1:rows(runs)
      [label, data_file, width, threads, repeats] = runs{r, :};
      exchange = 0;
      if (r == 11)
        exchange = 1;
      end
      results{r} = run_child(folder, mex_dir, data_file, width, exchange, threads, repeats, r == 12);
      threads_text = sprintf("%d", threads);
      if (threads < 0)
        threads_text = sprintf("default (%d)", cpus);
      end
      ratio = results{r}.best / results{1}.best;
      ratio_text = sprintf("%.2f of the exhaustive", ratio);
      if (r == 1)
        ratio_text = "1.00";
      end
      if (r == 3)
        ratio_text = sprintf("1,000 inputs / 100: %.2f", results{2}.best / results{3}.best);
      elseif (r == 4)
        ratio_text = sprintf("width 16 / 4: %.2f", results{2}.best / results{4}.best);
      elseif (r == 5)
        ratio_text = sprintf("width 64 / 16: %.2f", results{5}.best / results{2}.best);
      elseif (r == 10)
        ratio_text = sprintf("speed-up %.2f, RSS / 1 thread %.2f (the level search, in the same run)", ...
                             results{1}.best / results{10}.best, results{10}.peak / results{1}.peak);
      elseif (r == 8)
        ratio_text = "1.00";
      elseif (r == 9)
        ratio_text = sprintf("%.2f of the exhaustive", results{9}.best / results{8}.best);
      elseif (r == 11)
        ratio_text = sprintf("%.2f of the exhaustive, %.2f of the beam without", results{11}.best / results{1}.best, ...
                             results{11}.best / results{2}.best);
      elseif (r == 12)
        ratio_text = sprintf("%.2f of the exhaustive, %.2f of the beam without", results{12}.best / results{1}.best, ...
                             results{12}.best / results{2}.best);
        same = cellfun(@(f) isequal(typecast(results{r}.(f)(:), "uint64"), typecast(results{2}.(f)(:), "uint64")), ...
                       {"m", "h", "u", "q", "ms"});
        assert(all(same), "the outputs with every mask measured differ from those without the report");
      elseif (r >= 6)
        ratio_text = sprintf("speed-up %.2f, RSS / 1 thread %.2f", results{2}.best / results{r}.best, ...
                             results{r}.peak / results{2}.peak);
        same = cellfun(@(f) isequal(typecast(results{r}.(f)(:), "uint64"), typecast(results{2}.(f)(:), "uint64")), ...
                       {"m", "h", "u", "q", "ms"});
        assert(all(same), "the outputs on %s threads differ from those of one thread", threads_text);
      end
      printf("| %s | %s | %.3f | %s | %.0f |\n", label, threads_text, results{r}.best, ratio_text, ...
             results{r}.peak / 1e6);
    end
  unwind_protect_cleanup
    confirm_recursive_rmdir(false, "local");
    rmdir(folder, "s");
  end_unwind_protect
  printf("\n");
end

assert(! isempty(which("qualitative_search_beam")), "qualitative_search_beam is not on the path");
root = fileparts(fileparts(mfilename("fullpath")));
if (isempty(root) || ! exist(fullfile(root, "examples", "data"), "dir"))
  root = pwd();
end
printf("qualitative_search_beam against mexquendel, Octave %s, %s\n\n", OCTAVE_VERSION(), datestr(now(), 31));
only = getenv("BEAM_BENCH_ONLY");
saved = struct("names", {who("global")});
if (isempty(only) || strcmp(only, "quality"))
  measure_quality(root);
end
if (isempty(only) || strcmp(only, "speed"))
  measure_speed();
end
clear -global qualms repo meth_search miss_data search_threads search_progress
