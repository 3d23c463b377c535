% The significance test's surrogates in parts on local processes against
% one process: 99 and 399 shuffle surrogates of 10^5 rows of the dead zone
% (examples/deadzone_system.m; y and u in 4 classes, 9 candidate inputs,
% MAXCOMP 5), search_threads 1 in every process, "engine", "serial" (every
% part in this process) against "parcellfun" on 4 processes (8 parts), in
% one run, the results checked equal. Not a test. Needs Octave's parallel
% package. Run from the project root after a build:
%   octave-cli --eval "addpath(fullfile(pwd, 'build', 'mex')); run('bench/significance_processes.m')"

root = fileparts(fileparts(mfilename('fullpath')));
addpath(fullfile(root, 'bench'));
addpath(fullfile(root, 'examples'));
pkg load parallel
global qualms repo meth_search miss_data search_threads
qualms = 1; repo = 0; meth_search = 1; miss_data = -1; search_threads = 1;
[C, M] = deadzone_classes(100000, 1);
cand = [-1 -1; -1 -1; -1 -1; -1 -1; 1 -1];
printf('shuffle surrogates, R = %d, 9 candidate inputs, MAXCOMP 5, search_threads 1; %d CPUs allowed\n', ...
       rows(C), nproc());
warm = qualitative_significance(C, M, cand, 5, 1, 'seed', 1);  % the MEX files loaded before the timing
% 99 surrogates, then 399: starting the 4 processes and collecting their
% parts costs about the same for both, so the larger count shows how far
% the parts scale past that fixed cost.
for n = [99 399]
  start = tic();
  serial = qualitative_significance(C, M, cand, 5, n, 'seed', 1, 'engine', 'serial');
  one = toc(start);
  start = tic();
  parts = qualitative_significance(C, M, cand, 5, n, 'seed', 1, 'engine', 'parcellfun', 'processes', 4, 'parts', 8);
  four = toc(start);
  assert(isequal(serial.surrogates, parts.surrogates) && isequal(serial.p, parts.p), 'the parts'' result differs');
  printf('  N = %d: 1 process (serial) %7.2f s, 4 processes (parcellfun) %7.2f s: %.2f times faster\n', n, one, ...
         four, one / four);
end
clear -global search_threads
