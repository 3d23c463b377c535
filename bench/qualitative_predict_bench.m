% Timing of qualitative_predict at 10^5 training rows: one step ahead of
% each of 1,000 new rows, 1,000 steps ahead with a system of models, and
% qualitative_forecast on the same rows and model for comparison. Not a test.
% Run from the project root after a build:
%   octave-cli --eval "addpath(fullfile(pwd, 'examples')); addpath(fullfile(pwd, 'toolbox')); addpath(fullfile(pwd, 'build', 'mex')); run('bench/qualitative_predict_bench.m')"
% (the MEX files last, so that they come first on the path)
% Each time is the best of three runs, in seconds.

training_rows = 1e5;
steps = 1000;
% The dead zone with saturation driven by a measured input, with noise.
[y, u] = deadzone_system(training_rows + steps, 1);
X = [y u];
train = 1:training_rows;

start = tic();
model = qualitative_fit(X(train, :), 'system', true);
printf('training rows: %d, mask %s, system of %d models, fit %.1f s\n', rows(model.C), mat2str(model.mask), ...
       1 + numel(model.system), toc(start));

new = X(training_rows - 2:end, :);   % two rows of history, then the new rows
t = best_of_three(@() qualitative_predict(model, new));
printf('qualitative_predict, one step ahead of %4d rows:     %8.3f s  (%.3f ms per step)\n', steps, t, 1000 * t / steps);
t = best_of_three(@() qualitative_predict(model, X(train, :), steps));
printf('qualitative_predict, %4d steps ahead, 2 models:     %8.3f s  (%.3f ms per step)\n', steps, t, 1000 * t / steps);

% qualitative_forecast on the same model and rows, from the triples.
global miss_data
declared = ismember('miss_data', who('global'));
miss_data = -1;
c = zeros(size(new));
m = c;
s = c;
warning('off', 'qualitative_recode:outOfRange', 'local');
for j = 1:2
  [c(:, j), m(:, j), s(:, j)] = qualitative_recode(new(:, j), model.from{j}, model.to{j}, 0, -1);
end
t = best_of_three(@() qualitative_forecast(model.C, model.M, model.S, model.mask, c, m, s));
printf('qualitative_forecast, one step ahead of %4d rows:    %8.3f s  (%.3f ms per step)\n', steps + 1, t, ...
       1000 * t / (steps + 1));
if ~declared
  clear -global miss_data
end
