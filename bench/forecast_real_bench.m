% Forecasts of public real series with qualitative_fit's defaults, beside
% what a user would pick instead: persistence, the training mean and an
% autoregression whose order (1 to 12) AIC chooses on the training rows.
% Each series (bench/data/, see its README) is fitted on its first 70 %
% of rows with "system", true and scored by qualitative_validate on the
% rest, one and three steps ahead from rolling origins; the baselines are
% scored on the same forecasts. Prints one table. Not a test.
% Run from the project root after a build:
%   octave-cli --eval "addpath(fullfile(pwd, 'bench')); addpath(fullfile(pwd, 'build', 'mex')); forecast_real_bench"
function forecast_real_bench()
here = fileparts(mfilename('fullpath'));
% file, output, inputs
series = {'sunspots',        'sunactivity', {}
          'nile',            'volume',      {}
          'elnino',          'temperature', {}
          'co2',             'co2',         {}
          'elec_equip',      'index',       {}
          'macro_quarterly', 'tbilrate',    {'unemp', 'infl'}
          'macro_quarterly', 'infl',        {'unemp', 'tbilrate'}
          'macro_quarterly', 'gdp_growth',  {'cons_growth', 'inv_growth'}};
steps = [1 3];
ids = {'qualitative_recode:outOfRange', 'qualitative_predict:measuredFuture', 'qualitative_predict:missingClass', ...
       'qualitative_fit:linearBetter', 'qualitative_validate:beaten', 'qualitative_predict:unseenState'};
states = cellfun(@(id) warning('query', id), ids);
restore = onCleanup(@() warning(states)); %#ok<NASGU>
for i = 1:numel(ids)
  warning('off', ids{i});
end

rows = {};
total = tic();
for k = 1:size(series, 1)
  [file, output, inputs] = series{k, :};
  fid = fopen(fullfile(here, 'data', [file '.csv']), 'r');
  header = strsplit(strtrim(fgetl(fid)), ',');
  fclose(fid);
  data = dlmread(fullfile(here, 'data', [file '.csv']), ',', 1, 0);
  columns = cellfun(@(name) find(strcmp(header, name)), [{output}, inputs]);
  X = data(:, columns);
  % dlmread reads an empty field as 0: take the missing values again.
  X(missing_fields(fullfile(here, 'data', [file '.csv']), columns)) = NaN;
  T = size(X, 1);
  split = round(0.7 * T);
  lastwarn('');
  start = tic();
  model = qualitative_fit(X(1:split, :), 'system', true, 'names', [{output}, inputs]);
  seconds = toc(start);
  [~, id] = lastwarn();
  linear_better = model.selection.linear_better;
  r = qualitative_validate(model, X(split + 1:end, :), 'steps', steps);
  p = ar_order(X(1:split, 1), 12);
  for s = 1:numel(steps)
    h = steps(s);
    f = r.forecast{s};
    target = f(:, 1);
    origin = target - h;
    own = f(:, 2);
    persistence = X(origin, 1);
    training_mean = repmat(mean(X(~isnan(X(1:split, 1)), 1)), numel(target), 1);
    ar = ar_forecast(X(1:split, 1), X(:, 1), p, origin, h);
    measured = X(target, 1);
    ok = ~isnan(own) & ~isnan(persistence) & ~isnan(ar) & ~isnan(measured);
    mae = mean(abs([own(ok), persistence(ok), training_mean(ok), ar(ok)] - measured(ok)), 1);
    label = output;
    if ~isempty(inputs)
      label = sprintf('%s <- %s', output, strjoin(inputs, ', '));
    end
    rows(end + 1, :) = {label, split, T - split, h, sum(ok), mae, p, seconds, linear_better, model}; %#ok<AGROW>
  end
end

fprintf('\nOne and three steps ahead, fitted on the first 70 %% of rows with the defaults ("system", true),\n');
fprintf('scored on the rest from rolling origins; MAE, the best baseline in brackets; ratio: model / best baseline;\n');
fprintf('chosen: the qualitative model, and the weight w of its forecast q beside the simple forecast a, a + w (q - a),\n');
fprintf('and the rows that chose a\n\n');
fprintf('| series | fit / held out | h | n | model | persistence | training mean | AR(p), AIC | ratio | below AR | fit s | chosen |\n');
fprintf('|---|---|---|---|---|---|---|---|---|---|---|---|\n');
ratios = zeros(size(rows, 1), 1);
below = false(size(rows, 1), 1);
for i = 1:size(rows, 1)
  [label, fit_rows, held, h, n, mae, p, seconds, linear_better, model] = rows{i, :};
  [best, at] = min(mae(2:4));
  ratios(i) = mae(1) / best;
  below(i) = mae(1) < mae(4);
  cells = arrayfun(@(v) sprintf('%.4g', v), mae, 'UniformOutput', false);
  cells{1 + at} = ['[' cells{1 + at} ']'];
  chosen = sprintf('depth %d, classes %d, %s, %s, k %d, %s, linear %s', model.depth, model.classes(1), ...
                   model.landmarks, ternary(any(model.differences), 'differences', 'levels'), model.neighbors, ...
                   model.value, linear_kind(model));
  if isfield(model, 'combine') && ~isempty(model.combine)
    chosen = sprintf('%s, weight %g, a: %s (chosen on %d rows)', chosen, model.combine.weight, ...
                     base_text(model.selection.combine), model.selection.combine.base_rows);
  end
  if linear_better
    chosen = [chosen, '; linearBetter'];
  end
  fprintf('| %s | %d / %d | %d | %d | %s | %s | %s | %s (p = %d) | %.3f | %s | %.1f | %s |\n', label, fit_rows, held, h, ...
          n, cells{1}, cells{2}, cells{3}, cells{4}, p, ratios(i), ternary(below(i), 'yes', 'no'), seconds, chosen);
end
one = [rows{:, 4}]' == 1;
fprintf('\nOne step: ratio at most 1.05 on %d of %d, below AR on %d of %d; three steps: %d of %d, %d of %d.\n', ...
        sum(ratios(one) <= 1.05), sum(one), sum(below(one)), sum(one), sum(ratios(~one) <= 1.05), sum(~one), ...
        sum(below(~one)), sum(~one));
fprintf('Geometric mean of the ratios: %.3f one step, %.3f three steps ahead.\n', exp(mean(log(ratios(one)))), ...
        exp(mean(log(ratios(~one)))));
fprintf('Total %.0f s (Octave %s, %s).\n', toc(total), version(), datestr(now(), 'yyyy-mm-dd'));
end

function value = ternary(condition, yes, no)
if condition
  value = yes;
else
  value = no;
end
end

function text = base_text(combine)
% The simple forecasts that the model is combined with, and their weights.
names = {'AR levels', 'AR differences', 'mean', 'AR differences without constant', 'persistence'};
used = find(combine.base_weight > 0);
text = strjoin(arrayfun(@(j) names{j}, used, 'UniformOutput', false), ' + ');
if numel(used) > 1
  text = ['average of ', text];
end
end

function kind = linear_kind(model)
kind = 'none';
if ~isempty(model.linear)
  kind = model.linear(1).kind;
end
end

function missing = missing_fields(file, columns)
% The empty fields of the columns COLUMNS of a CSV file, one row per line
% after the header.
text = fileread(file);
lines = strsplit(strtrim(text), sprintf('\n'));
lines = lines(2:end);
missing = false(numel(lines), numel(columns));
for i = 1:numel(lines)
  fields = strsplit(strtrim(lines{i}), ',', 'CollapseDelimiters', false);
  for j = 1:numel(columns)
    missing(i, j) = isempty(fields{columns(j)});
  end
end
end

function p = ar_order(z, most)
% The order 1 to MOST of an autoregression with a constant on z that AIC
% chooses, all orders fitted on the same rows.
T = numel(z);
design = ones(T, most + 1);
for l = 1:most
  design(:, l + 1) = [NaN(l, 1); z(1:T - l)];
end
use = all(~isnan(design), 2) & ~isnan(z);
count = sum(use);
best = Inf;
p = 1;
for q = 1:most
  b = design(use, 1:q + 1) \ z(use);
  aic = count * log(sum((z(use) - design(use, 1:q + 1) * b) .^ 2) / count) + 2 * (q + 1);
  if aic < best
    best = aic;
    p = q;
  end
end
end

function y = ar_forecast(train, z, p, origin, h)
% The autoregression of order p with a constant, fitted on TRAIN, iterated
% H steps from each origin over the measured values z.
T = numel(train);
design = ones(T, p + 1);
for l = 1:p
  design(:, l + 1) = [NaN(l, 1); train(1:T - l)];
end
use = all(~isnan(design), 2) & ~isnan(train);
b = design(use, :) \ train(use);
y = NaN(numel(origin), 1);
for i = 1:numel(origin)
  path = z(origin(i) - p + 1:origin(i));
  for k = 1:h
    path(end + 1) = [1, path(end:-1:end - p + 1)'] * b; %#ok<AGROW>
  end
  y(i) = path(end);
end
end
