% Calibration of qualitative_significance: how often it rejects at 0.05 and
% 0.01 where its null hypothesis holds (it should: 5 % and 1 % of the runs,
% within their binomial intervals) and where it does not (the dead zone of
% examples/deadzone_system.m), and what the test costs against N plain
% mexquendel calls. Not a test (tests/octave/test_significance_calibration.m
% checks a small version). The data are those of
% tests/octave/significance_pvalues.m: 200 rows of y and u, 4 classes each,
% candidates y and u two steps back. Run from the project root after a
% release build:
%   cmake --preset release && cmake --build build-release -j8
%   octave-cli --eval "addpath(fullfile(pwd, 'build-release', 'mex')); run('bench/significance_calibration.m')"
% RUNS and N below set the size (1,000 runs of 99 surrogates take about
% 15 s a null; the Fourier null, whose every run fits a model and makes its
% surrogates in Octave, about 20 minutes for 1,000 runs of 19).

1;  % a script

function [low, high] = wilson(k, n)
  % The 95 % Wilson interval of a rate seen k times in n.
  z = 1.959963984540054;
  centre = (k + z^2 / 2) / (n + z^2);
  half = z * sqrt(k * (n - k) / n + z^2 / 4) / (n + z^2);
  low = centre - half;
  high = centre + half;
end

function [low, high] = binomial_interval(n, rate)
  % The central 95 % of the rejections of n runs at `rate`, as rates.
  k = 0:n;
  pmf = exp(gammaln(n + 1) - gammaln(k + 1) - gammaln(n - k + 1) + k * log(rate) + (n - k) * log(1 - rate));
  below = cumsum(pmf);
  low = k(find(below >= 0.025, 1)) / n;
  high = k(find(below >= 0.975, 1)) / n;
end

function q = mexquendel_quality(C, M, cand, s)
  % mexquendel on C and M with the output's rows shuffled (by rand; the
  % cost does not depend on which order).
  order = randperm(rows(C));
  C(:, 1) = C(order, 1);
  M(:, 1) = M(order, 1);
  [~, ~, ~, q, ~] = mexquendel(C, M, cand, 0);
end

root = fileparts(fileparts(mfilename('fullpath')));
addpath(fullfile(root, 'bench'));
addpath(fullfile(root, 'tests', 'octave'));
addpath(fullfile(root, 'examples'));
assert(! isempty(which('qualitative_significance_search')), 'the MEX files are not on the path');
runs = 1000;
n = 99;
printf('qualitative_significance, %d runs of %d surrogates under each null; Octave %s, %d CPUs allowed\n', ...
       runs, n, OCTAVE_VERSION(), nproc());
[l05, h05] = binomial_interval(runs, 0.05);
[l01, h01] = binomial_interval(runs, 0.01);
printf('a valid test rejects within [%.3f, %.3f] at 0.05 and [%.3f, %.3f] at 0.01 (central 95 %%)\n\n', ...
       l05, h05, l01, h01);
printf('%-34s %5s %8s %17s %8s %17s %8s\n', 'null, surrogate', 'level', 'at 0.05', '95 % interval', ...
       'at 0.01', '95 % interval', 'seconds');
cases = {'independent', 'shuffle'; 'dynamics', 'shift'};
for c = 1:rows(cases)
  start = tic();
  p = significance_pvalues(cases{c, 1}, cases{c, 2}, runs, n, 1);
  elapsed = toc(start);
  for level = 1:rows(p)
    k05 = sum(p(level, :) <= 0.05);
    k01 = sum(p(level, :) <= 0.01);
    [a, b] = wilson(k05, runs);
    [e, f] = wilson(k01, runs);
    printf('%-34s %5d %8.3f   [%.3f, %.3f] %8.3f   [%.3f, %.3f] %8.1f\n', [cases{c, 1} ', ' cases{c, 2}], level, ...
           k05 / runs, a, b, k01 / runs, e, f, elapsed);
  end
end

% Fourier surrogates of a fitted model, on a linear Gaussian process: each
% run fits a model and tests it (about 1.3 s a run of 19 surrogates).
fourier_runs = 1000;
fourier_n = 19;
start = tic();
[p, named] = significance_pvalues('linear', 'fourier', fourier_runs, fourier_n, 1);
elapsed = toc(start);
printf('\nlinear Gaussian process, fourier (a fitted model), %d runs of %d surrogates, %.0f s:\n', fourier_runs, ...
       fourier_n, elapsed);
[a, b] = wilson(sum(named <= 0.05), fourier_runs);
printf('  the model''s mask rejected at 0.05: %.3f [%.3f, %.3f]\n', mean(named <= 0.05), a, b);
for level = find(! all(isnan(p), 2))'
  [a, b] = wilson(sum(p(level, :) <= 0.05), fourier_runs);
  printf('  level %d rejected at 0.05: %.3f [%.3f, %.3f]\n', level, mean(p(level, :) <= 0.05), a, b);
end

printf('\nthe dead zone, y(t) from y(t-1) and u(t-1), %d surrogates: p-values of the true mask\n', n);
for surrogate = {'shuffle', 'shift'}
  [~, named] = significance_pvalues('deadzone', surrogate{1}, 3, n, 1);
  printf('  %-8s seeds 1, 2, 3: %s (the minimum is %.4f)\n', surrogate{1}, mat2str(named, 4), 1 / (n + 1));
end

% The cost of one test against N plain mexquendel calls on shuffled data,
% each on one thread and by default.
global qualms repo meth_search miss_data search_threads
qualms = 1; repo = 0; meth_search = 1; miss_data = -1;
[C, M] = deadzone_classes(2000, 1);
cand = [-1 -1; -1 -1; -1 -1; 1 0];
printf('\ncost, R = 2000, 6 candidate inputs, %d surrogates (best of 3):\n', n);
for threads = [1 0]
  search_threads = threads;
  plain = best_of_three(@() arrayfun(@(s) numel(mexquendel_quality(C, M, cand, s)), 1:n));
  tested = best_of_three(@() getfield(qualitative_significance(C, M, cand, 0, n, 'seed', 1), 'p'));
  printf('  search_threads %d: %d mexquendel calls %.3f s, qualitative_significance %.3f s, ratio %.3f\n', ...
         threads, n, plain, tested, tested / plain);
end
clear -global search_threads

