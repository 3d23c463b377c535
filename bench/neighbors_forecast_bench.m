% Timing of the nearest-neighbor forecast: the m-code rule
% (tests/octave/neighbors_reference.m) against the MEX file
% qualitative_neighbors on 1 thread and on the default threads, on the
% model of a fit of the dead zone at 10^4 and 10^5 training rows, with a
% floor (one pass over the training rows, their input positions in Octave).
% The fit's held-out scoring is timed by bench/fit_scoring_bench.m, the
% validation against prediction by bench/qualitative_predict_bench.m.
% Not a test. Run from the project root after a build:
%   octave-cli --eval "addpath(fullfile(pwd, 'examples')); addpath(fullfile(pwd, 'toolbox')); addpath(fullfile(pwd, 'tests', 'octave')); addpath(fullfile(pwd, 'build', 'mex')); run('bench/neighbors_forecast_bench.m')"
% (the MEX files last, so that they come first on the path)
% Each time is the best of three runs, in seconds.

warning('off', 'qualitative_recode:outOfRange');
warning('off', 'qualitative_predict:unseenState');
declared = ismember('search_threads', who('global'));
global search_threads
saved_threads = search_threads;
forecast_rows = 2500;

printf('%-28s %10s %10s %10s %10s %9s %9s\n', 'training rows, forecasts', 'floor', 'm-code', 'MEX 1', 'MEX all', ...
       'm/MEX 1', 'm/MEX all');
for training_rows = [1e4 1e5]
  [y, u] = deadzone_system(training_rows + forecast_rows, 1);
  X = [y u];
  model = qualitative_fit(X(1:training_rows, :), 'select', 'quality');
  layout = model.layout;
  inputs = numel(layout.in_row);
  % The input triples of the rows after the training rows.
  t = (training_rows + 1:training_rows + forecast_rows)';
  [nc, nm, ns] = deal(zeros(numel(t), inputs));
  for e = 1:inputs
    c = layout.in_col(e);
    [nc(:, e), nm(:, e), ns(:, e)] = qualitative_recode(X(t - layout.depth + layout.in_row(e), c), model.from{c}, ...
                                                        model.to{c}, 0, -1);
  end
  C = model.C;
  M = model.M;
  S = model.S;
  floor_time = best_of_three(@() C(:, 1:inputs) + S(:, 1:inputs) .* (1 - M(:, 1:inputs)));
  reference = best_of_three(@() neighbors_reference(C, M, S, inputs, nc, nm, ns, 5));
  search_threads = 1;
  one = best_of_three(@() qualitative_neighbors(C, M, S, inputs, nc, nm, ns, 5));
  search_threads = 0;
  all = best_of_three(@() qualitative_neighbors(C, M, S, inputs, nc, nm, ns, 5));
  printf('%-28s %10.4f %10.4f %10.4f %10.4f %8.0fx %8.0fx\n', sprintf('%d, %d', rows(C), forecast_rows), ...
         floor_time, reference, one, all, reference / one, reference / all);
end
search_threads = saved_threads;
if ~declared
  clear -global search_threads
end
