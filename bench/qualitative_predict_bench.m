% Timing of qualitative_predict at 10^5 training rows: one step ahead of
% each of 1,000 new rows, 1,000 steps ahead with a system of models, and
% qualitative_forecast on the same rows and model for comparison; then the
% one-row neighbor forecasts that many steps make, one call a step, each
% from the rows of its group: the group copied and handed over (the
% reference), read in place (ROWS of qualitative_neighbors, as the forecasts
% call it), and a call on one training row (the floor: what a call costs
% whatever the rows); then qualitative_validate of 500 rows after 20,000
% training rows against qualitative_predict of the 20,000 (the reference)
% and of the 500 alone (the model's forecasts that the validation scores,
% without its baselines), and of a model without the baselines' equations
% that the fit keeps (which the validation then fits); then the validation
% at 1 and 3 steps of a system of models against the same forecasts made
% origin by origin by qualitative_predict. Not a test.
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

% One call a step: the input triples of the model's mask for each new row,
% its group among the training rows, and the three ways.
index = model.index;
layout = model.layout;
inputs = numel(layout.in_row);
t = (training_rows + 1:training_rows + steps)';
[nc, nm, ns] = deal(zeros(steps, inputs));
for e = 1:inputs
  col = layout.in_col(e);
  [nc(:, e), nm(:, e), ns(:, e)] = qualitative_recode(X(t - layout.depth + layout.in_row(e), col), ...
                                                      model.from{col}, model.to{col}, 0, -1);
end
[~, group] = ismember(nc, index.keys, 'rows');
ok = find(group > 0);
calls = numel(ok);
first = index.first(group(ok));
last = first + index.count(group(ok)) - 1;
k = model.neighbors;
[GC, GM, GS] = deal(index.group_class, index.group_membership, index.group_side);
each = @(call) arrayfun(call, 1:calls, 'UniformOutput', false);
copied = @() each(@(j) qualitative_neighbors(GC(first(j):last(j), :), GM(first(j):last(j), :), ...
                                             GS(first(j):last(j), :), inputs, nc(ok(j), :), nm(ok(j), :), ...
                                             ns(ok(j), :), k));
in_place = @() each(@(j) qualitative_neighbors(GC, GM, GS, inputs, nc(ok(j), :), nm(ok(j), :), ns(ok(j), :), k, ...
                                               [first(j), last(j)]));
one_row = @() each(@(j) qualitative_neighbors(GC(1, :), GM(1, :), GS(1, :), inputs, nc(ok(j), :), nm(ok(j), :), ...
                                              ns(ok(j), :), k));
reference = best_of_three(copied);
fast = best_of_three(in_place);
floor_time = best_of_three(one_row);
printf('\none-row neighbor forecasts, %d calls, groups of %d to %d rows, %d neighbors (ms per call):\n', calls, ...
       min(index.count), max(index.count), k);
printf('  group copied %.4f, in place %.4f, one training row (floor) %.4f; copied / in place %.2f, in place / floor %.2f\n', ...
       1000 * reference / calls, 1000 * fast / calls, 1000 * floor_time / calls, reference / fast, fast / floor_time);

% qualitative_validate of 500 rows after 20,000 training rows against
% qualitative_predict of the 20,000, on the default threads.
[y, u] = deadzone_system(20500, 2);
X = [y u];
model = qualitative_fit(X(1:20000, :));
predict = best_of_three(@() qualitative_predict(model, X(1:20000, :)));
floor_time = best_of_three(@() qualitative_predict(model, X(20001 - 20:end, :)));
validate = best_of_three(@() qualitative_validate(model, X(20001:end, :), 'print', false));
% The same model without the baselines' equations that the fit keeps (as
% a model of an earlier fit): the validation fits them at every call.
unkept = rmfield(model, 'baselines');
refitted = best_of_three(@() qualitative_validate(unkept, X(20001:end, :), 'print', false));
printf(['\nqualitative_predict of 20,000 rows %.4f s, of the 500 after them %.4f s; qualitative_validate of the ' ...
        '500 %.4f s: validate / predict of 20,000 %.3f, validate / predict of the 500 %.2f\n'], predict, floor_time, ...
       validate, validate / predict, validate / floor_time);
printf(['qualitative_validate of the 500 with the baselines fitted at the call (a model without kept ones) %.4f s: ' ...
        '%.3f of predict of 20,000; kept / fitted %.2f\n'], refitted, refitted / predict, validate / refitted);

% Many steps: qualitative_validate of the 500 at 1 and 3 steps with a system
% of models, against the same forecasts made origin by origin, each by a
% call of qualitative_predict on the 20 rows up to its origin (the
% reference: how the validation forecast them before).
system = qualitative_fit(X(1:20000, :), 'system', true);
predict_system = best_of_three(@() qualitative_predict(system, X(1:20000, :)));
many = best_of_three(@() qualitative_validate(system, X(20001:end, :), 'steps', [1 3], 'print', false));
warning('off', 'all', 'local');
by_origin = best_of_three(@() arrayfun(@(o) qualitative_predict(system, X(o - 19:o, :), min(3, 20500 - o)), ...
                                       20000:20499, 'UniformOutput', false));
printf(['qualitative_validate of the 500 at steps [1 3], system of %d models: %.4f s, %.2f of predict of 20,000 ' ...
        '(%.4f s); qualitative_predict origin by origin %.4f s; by origin / validate %.1f\n'], ...
       1 + numel(system.system), many, many / predict_system, predict_system, by_origin, by_origin / many);
