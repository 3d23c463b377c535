% Timing of the m-code forecast at 10^5 training rows: one step and many
% steps ahead, the fallback to all training rows, and qualitative_model_rows.
% Not a test. Run from the project root after a build:
%   octave-cli --eval "addpath(fullfile(pwd, 'build', 'mex')); run('bench/qualitative_forecast_bench.m')"
% Each time is the best of three runs, in seconds.

global miss_data valida_dat
miss_data = -1;
valida_dat = 1;

training_rows = 1e5;
steps = 1000;
fallback_steps = 100;
% Three variables of three classes; the mask reads the output variable one
% step back, so that many-step forecasts feed later steps: 4 inputs, 81
% combinations of input classes.
mask = [-1 0 -2
        -3 -4 1];
depth = rows(mask);
total = training_rows + depth - 1 + steps + depth - 1;
scatter = @(k) mod((1:total)' * k * [0.6180339887, 0.4142135624, 0.7320508076], 1);
class = 1 + floor(3 * scatter(1));
membership = 0.5 + 0.5 * scatter(7);
side = floor(3 * scatter(13)) - 1;
train = 1:training_rows + depth - 1;
new = train(end) + 1:total;

[c, m, s] = brastow(class(train, :), membership(train, :), side(train, :), mask);
printf('training rows: %d, forecast steps: %d, neighbors: 5\n', rows(c), steps);

t = best_of_three(@() qualitative_model_rows(class(train, :), mask));
printf('qualitative_model_rows:             %8.3f s\n', t);
t = best_of_three(@() qualitative_forecast(c, m, s, mask, class(new, :), membership(new, :), side(new, :)));
printf('one step ahead, %4d steps:         %8.3f s  (%.2f ms per step)\n', steps, t, 1000 * t / steps);
t = best_of_three(@() qualitative_forecast(c, m, s, mask, class(new, :), membership(new, :), side(new, :), ...
                                   'steps', 'multi'));
printf('many steps ahead, %4d steps:       %8.3f s  (%.2f ms per step)\n', steps, t, 1000 * t / steps);
odd = new(1:fallback_steps + depth - 1);
unseen = class(odd, :);
unseen(:, 1) = 4;   % an input class that no training row has
t = best_of_three(@() qualitative_forecast(c, m, s, mask, unseen, membership(odd, :), side(odd, :)));
printf('fallback to all rows, %4d steps:   %8.3f s  (%.2f ms per step)\n', fallback_steps, t, ...
       1000 * t / fallback_steps);
clear -global miss_data valida_dat
