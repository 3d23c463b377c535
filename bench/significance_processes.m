% The significance test's surrogates in parts on local processes against
% one process: 99 and 399 shuffle surrogates of 10^5 rows of the dead zone
% (examples/deadzone_system.m; y and u in 4 classes, 9 candidate inputs,
% MAXCOMP 5), search_threads 1 in every process, "engine", "serial" (every
% part in this process) against "parcellfun" on 4 processes (8 parts), in
% one run, the results checked equal. Not a test. Needs Octave's parallel
% package. Run from the project root after a build, in a new Octave each
% time (the processes' first start is what the first N = 99 row measures):
%   octave-cli --eval "addpath(fullfile(pwd, 'build', 'mex')); run('bench/significance_processes.m')"
%
% The first N = 99 row starts the 4 processes; the package keeps them, so
% the rows after it find them started ("kept"). Where the fixed cost goes:
% the data's search (done while the processes start), the processes' start
% (the first row against the kept one), and what every parcellfun call
% costs on kept processes whatever it searches (each process sets the
% caller's folder and path and takes the data).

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
warm = qualitative_significance(C, M, cand, 5, 1, 'seed', 1);  % the MEX files loaded here before the timing
start = tic();
[~, ~, ~, ~, ~] = mexquendel(C, M, cand, 5);
data_search = toc(start);
rows_run = {99, 'started'; 99, 'kept'; 399, 'kept'};
for r = 1:rows(rows_run)
  [n, processes] = rows_run{r, :};
  start = tic();
  serial = qualitative_significance(C, M, cand, 5, n, 'seed', 1, 'engine', 'serial');
  one = toc(start);
  start = tic();
  parts = qualitative_significance(C, M, cand, 5, n, 'seed', 1, 'engine', 'parcellfun', 'processes', 4, 'parts', 8);
  four = toc(start);
  assert(isequal(serial, parts), 'the parts'' result differs');
  printf('  N = %3d: 1 process (serial) %6.2f s, 4 processes (parcellfun, %-7s) %5.2f s: %.2f times faster\n', n, ...
         one, processes, four, one / four);
  if r == 1
    first = four;
  elseif r == 2
    kept = four;
  end
end
calls = zeros(1, 5);
for k = 1:numel(calls)
  start = tic();
  parcellfun(4, @(part) size(C, 1) + size(M, 1), num2cell(1:8), 'UniformOutput', false, 'VerboseLevel', 0);
  calls(k) = toc(start);
end
printf(['  fixed costs: the data''s search %.3f s (while the processes start); the processes'' start %.3f s ', ...
        '(first N = 99 row less the kept one); a parcellfun call of 8 parts on kept processes that searches ', ...
        'nothing %.3f s (least of %d)\n'], data_search, first - kept, min(calls), numel(calls));
clear -global search_threads
