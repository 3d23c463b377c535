% The significance test's surrogates in parts on local processes against
% one process: 99 shuffle surrogates of 10^5 rows of the dead zone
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
n = 99;
printf('99 shuffle surrogates, R = %d, 9 candidate inputs, MAXCOMP 5, search_threads 1; %d CPUs allowed\n', ...
       rows(C), nproc());
warm = qualitative_significance(C, M, cand, 5, 1, 'seed', 1);  % the MEX files loaded before the timing
start = tic();
serial = qualitative_significance(C, M, cand, 5, n, 'seed', 1, 'engine', 'serial');
one = toc(start);
start = tic();
parts = qualitative_significance(C, M, cand, 5, n, 'seed', 1, 'engine', 'parcellfun', 'processes', 4, 'parts', 8);
four = toc(start);
assert(isequal(serial.surrogates, parts.surrogates) && isequal(serial.p, parts.p), 'the parts'' result differs');
printf('  1 process (serial):         %7.2f s\n  4 processes (parcellfun):   %7.2f s   %.2f times faster\n', ...
       one, four, one / four);
clear -global search_threads
