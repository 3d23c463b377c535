% The held-out scoring of qualitative_fit's choice against the searches it
% scores, with the defaults, on the dead zone (examples/deadzone_system.m)
% at 10^4 and 10^5 rows: the fit's time (no profiler, the best of three
% runs at 10^4, one at 10^5), then under the profiler the scoring (the
% choice's evaluation of the structures, qualitative_fit>evaluate,
% inclusive, less the searches made inside it) beside those searches
% (mexquendel or qualitative_search_beam inside it), their ratio, and what
% the scoring spends in the neighbor search (qualitative_neighbors), the
% models (brastow), the recoding and the linear parts. The profiler slows
% m-code more than MEX files, so the ratio under it is a bound from above.
% Not a test. Run from the project root after a release build:
%   octave-cli --eval "addpath(fullfile(pwd, 'examples')); addpath(fullfile(pwd, 'bench')); addpath(fullfile(pwd, 'toolbox')); addpath(fullfile(pwd, 'build-release', 'mex')); run('bench/fit_scoring_bench.m')"
% (the MEX files last, so that they come first on the path)

warning('off', 'qualitative_recode:outOfRange');
warning('off', 'qualitative_fit:linearBetter');
[y, u] = deadzone_system(2000, 1);
qualitative_fit([y u]);  % the MEX files loaded before any time is taken
printf('%-10s %8s %10s %9s %8s %11s %8s %8s %8s\n', 'fit rows', 'fit s', 'scoring s', 'search s', 'ratio', ...
       'neighbors', 'brastow', 'recode', 'linear');
for training_rows = [1e4 1e5]
  [y, u] = deadzone_system(training_rows, 1);
  X = [y u];
  if training_rows <= 1e4
    fit_time = best_of_three(@() qualitative_fit(X));
  else
    start = tic();
    qualitative_fit(X);
    fit_time = toc(start);
  end
  profile clear;
  profile on;
  qualitative_fit(X);
  profile off;
  info = profile('info');
  names = {info.FunctionTable.FunctionName};
  index = @(name) find(strcmp(names, name));
  evaluate = index('qualitative_fit>evaluate');
  within = @(name) sum(arrayfun(@(i) profile_time_within(info.Hierarchical, evaluate, i), index(name)));
  searches = within('mexquendel') + within('qualitative_search_beam');
  scoring = profile_inclusive_time(info.Hierarchical, evaluate) - searches;
  printf('%-10d %8.3f %10.3f %9.3f %7.1fx %11.3f %8.3f %8.3f %8.3f\n', training_rows, fit_time, scoring, searches, ...
         scoring / searches, within('qualitative_neighbors'), within('brastow'), within('qualitative_fit>recode_all'), ...
         within('qualitative_fit>cached_linear'));
end
