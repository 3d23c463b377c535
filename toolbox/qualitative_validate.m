function result = qualitative_validate(model, test, varargin)
%QUALITATIVE_VALIDATE  Forecast errors of a model on held-out rows, beside simple baselines.
%
%   qualitative_validate(MODEL, TEST)
%   R = qualitative_validate(MODEL, TEST)
%   R = qualitative_validate(MODEL, TEST, NAME, VALUE, ...)
%
%   Forecasts the held-out rows TEST, which follow the rows MODEL was
%   fitted on (or the rows given as "history"), from rolling origins: from
%   every row o from the last row before TEST up, the rows o+1 to o+H with
%   qualitative_predict, H steps ahead. It scores the forecasts of the
%   output columns by their mean absolute error (MAE) and root-mean-square
%   error (RMSE), beside three baselines forecast from the same origins:
%     persistence       the last measured value of the origin
%     training mean     the mean of the output over the history
%     autoregression    least squares on the lags of the candidate mask:
%                       every column the mask may read, at the DEPTH-1 rows
%                       before, with a constant; one equation per column,
%                       iterated for more steps; on the differences where
%                       the model takes differences. Inputs at the same time
%                       are not used.
%   Every method is scored on the same forecasts: those whose measured
%   value and all four forecasts exist. Without an output argument, or with
%   "print", true, the table is printed.
%
%   Inputs
%     MODEL   a model of qualitative_fit.
%     TEST    r x n   held-out measured values, oldest first, the columns of
%                     MODEL; NaN is a missing value.
%
%   Options (name, value)
%     "steps"    the horizons scored, whole numbers from 1 up. Default 1.
%                Horizons above 1 need forecasts of every column the mask
%                reads (qualitative_fit option "system").
%     "history"  the measured rows before TEST. Default: the rows MODEL was
%                fitted on (MODEL.X), whose mean and autoregression are
%                the baselines' in either case.
%     "print"    true: print the table. Default: when there is no output.
%
%   Output: a struct with the fields
%     methods   4 x 1 cell: "qualitative model", "persistence",
%               "training mean", "autoregression"
%     steps     the horizons; output: the names of the output columns
%     mae, rmse 4 x numel(steps) x o: the errors of each method, horizon
%               and output column
%     count     numel(steps) x o: the forecasts scored
%     forecast  numel(steps) x o cell: each a (forecasts x 5) matrix, the
%               row forecast, then the forecast of each method
%     text      the printed table
%
%   Forecasts are made with the warnings of qualitative_predict switched
%   off; this function gives each of them once instead.
%
%   Errors have identifiers qualitative_validate:<reason>: usage, badModel,
%   badTest, badOption, outOfMemory ("steps" need more memory than the
%   process can obtain), and those of qualitative_predict under this
%   function's name (noFuture: steps that read columns the model does not
%   forecast).
%
%   Example
%     x = 10 + 5 * sign(sin((1:200)' * 0.4)) + 0.2 * cos((1:200)' * 3);
%     model = qualitative_fit(x(1:150), 'depth', 4);
%     qualitative_validate(model, x(151:end), 'steps', [1 3])
%
%   See also QUALITATIVE_FIT, QUALITATIVE_PREDICT.

if nargin < 2 || mod(nargin - 2, 2) ~= 0
  error('qualitative_validate:usage', 'qualitative_validate: call as qualitative_validate(MODEL, TEST [, NAME, VALUE ...])');
end
check_fitted_model(model, 'qualitative_validate', {'X', 'candidates'});
n = numel(model.names);
if ~(isnumeric(test) || islogical(test)) || ~isreal(test) || ~ismatrix(test) || size(test, 2) ~= n || isempty(test)
  error('qualitative_validate:badTest', 'qualitative_validate: TEST must be a real matrix of rows with the %d columns of the model', n);
end
options = struct('steps', 1, 'history', model.X, 'print', nargout == 0);
for i = 1:2:numel(varargin)
  [name, value] = varargin{i:i + 1};
  name = from_string(name);
  if ~ischar(name) || ~any(strcmpi(name, fieldnames(options)))
    error('qualitative_validate:badOption', 'qualitative_validate: options are "steps", "history" and "print"');
  end
  name = lower(name);
  check_option_kind('qualitative_validate', name, value, {}, {});
  switch name
    case 'steps'
      ok = isnumeric(value) && isreal(value) && ~isempty(value) && all(value(:) >= 1) && ...
           all(value(:) == fix(value(:))) && all(isfinite(value(:)));
      value = unique(double(value(:)'));
    case 'history'
      ok = isnumeric(value) && isreal(value) && ismatrix(value) && size(value, 2) == n;
      value = double(value);
    case 'print'
      ok = is_flag(value);
      value = ok && value ~= 0;
  end
  if ~ok
    error('qualitative_validate:badOption', 'qualitative_validate: invalid value of option "%s"', name);
  end
  options.(name) = value;
end

check_memory('qualitative_validate', sprintf('"steps" up to %d', max(options.steps)), ...
             48 * (size(options.history, 1) + size(test, 1)) * max(options.steps) * numel(model.output));
full = [options.history; double(test)];
T0 = size(options.history, 1);
T = size(full, 1);
steps = options.steps;
horizon = max(steps);
outputs = model.output;
origins = (T0:T - 1)';

% The model's forecasts of every origin and horizon: the warnings of
% qualitative_predict are counted here and given once.
ids = {'qualitative_recode:outOfRange', 'qualitative_predict:measuredFuture', 'qualitative_predict:missingClass'};
state = warnings_off(ids);
restore = onCleanup(@() warning(state)); %#ok<NASGU>
own = NaN(numel(origins), horizon, numel(outputs));
seen = struct('out_of_range', 0, 'missing', 0, 'measured_future', false);
if isequal(steps, 1)
  [Y, info] = predict_within('qualitative_validate', model, full);
  own(:, 1, :) = reshape(Y(origins + 1, :), [], 1, numel(outputs));
  seen = tally(seen, info, model);
else
  for i = 1:numel(origins)
    o = origins(i);
    h = min(horizon, T - o);
    [Y, info] = predict_within('qualitative_validate', model, full(1:o, :), h);
    own(i, 1:h, :) = reshape(Y, 1, h, []);
    seen = tally(seen, info, model);
  end
end
clear restore

% Baselines.
training = model.X(:, outputs);
persistence = repmat(reshape(full(origins, outputs), [], 1, numel(outputs)), 1, horizon, 1);
training_mean = zeros(1, 1, numel(outputs));
for o = 1:numel(outputs)
  training_mean(o) = mean(training(~isnan(training(:, o)), o));
end
training_mean = repmat(training_mean, numel(origins), horizon, 1);
autoregression = ar_forecasts(model, full, origins, horizon);

methods = {'qualitative model'; 'persistence'; 'training mean'; 'autoregression'};
result.methods = methods;
result.steps = steps;
result.output = model.names(outputs);
result.mae = NaN(4, numel(steps), numel(outputs));
result.rmse = NaN(4, numel(steps), numel(outputs));
result.count = zeros(numel(steps), numel(outputs));
result.forecast = cell(numel(steps), numel(outputs));
for s = 1:numel(steps)
  h = steps(s);
  target = origins + h;
  inside = target <= T;
  for o = 1:numel(outputs)
    measured = NaN(numel(origins), 1);
    measured(inside) = full(target(inside), outputs(o));
    all_forecasts = [own(:, h, o), persistence(:, h, o), training_mean(:, h, o), autoregression(:, h, o)];
    scored = inside & ~isnan(measured) & all(~isnan(all_forecasts), 2);
    errors = bsxfun(@minus, all_forecasts(scored, :), measured(scored));
    result.count(s, o) = sum(scored);
    if any(scored)
      result.mae(:, s, o) = mean(abs(errors), 1)';
      result.rmse(:, s, o) = sqrt(mean(errors .^ 2, 1))';
    end
    result.forecast{s, o} = [target(scored), all_forecasts(scored, :)];
  end
end
result.text = table_text(result, model, size(test, 1));
if options.print
  fprintf('%s', result.text);
end
if seen.out_of_range > 0
  warning('qualitative_recode:outOfRange', ...
          ['qualitative_validate: %d values that the forecasts read lie outside the landmarks of the training ' ...
           'values; they are read as the end classes (a trending series is better modelled by its differences)'], ...
          seen.out_of_range);
end
if seen.measured_future
  warning('qualitative_predict:measuredFuture', ...
          ['qualitative_validate: the one-step forecasts read measured values of the forecast row (inputs at ' ...
           'the same time as the output): forecasts given those values, not from the past alone']);
end
if seen.missing > 0
  warning('qualitative_predict:missingClass', ...
          'qualitative_validate: %d forecasts read a missing value (NaN); they are not scored', seen.missing);
end
if nargout == 0
  clear result
end
end

function seen = tally(seen, info, model)
seen.out_of_range = seen.out_of_range + info.out_of_range;
seen.missing = seen.missing + info.missing;
seen.measured_future = seen.measured_future || info.measured_future;
end

function Y = ar_forecasts(model, full, origins, horizon)
% Least-squares autoregression with a constant on the lags of the candidate
% mask, fitted on the model's rows, iterated from each origin; differences
% where the model takes them, added up from the origin's value.
d = size(model.candidates, 1);
lags = d - 1;
columns = find(any(model.candidates(1:lags, :) < 0, 1));
equations = union(columns, model.output);
differences = model.differences;
Zfit = modelled_values(model.X, differences);
Z = modelled_values(full, differences);
T = size(Zfit, 1);
rows = (lags + 1:T)';
regressors = ones(numel(rows), 1 + lags * numel(columns));
for l = 1:lags
  regressors(:, 1 + (l - 1) * numel(columns) + (1:numel(columns))) = Zfit(rows - l, columns);
end
coefficients = zeros(size(regressors, 2), numel(equations));
for e = 1:numel(equations)
  target = Zfit(rows, equations(e));
  use = all(~isnan(regressors), 2) & ~isnan(target);
  coefficients(:, e) = regressors(use, :) \ target(use);
end
% The state of every origin: its last LAGS rows of the modelled values,
% newest first, extended by the forecasts.
count = numel(origins);
n = size(full, 2);
buffer = NaN(count, lags + horizon, n);   % buffer(:, lags + k, :) is row origin + k
for l = 0:lags - 1
  at = origins - l;
  ok = at >= 1;
  buffer(ok, lags - l, :) = reshape(Z(at(ok), :), [], 1, n);
end
for k = 1:horizon
  x = ones(count, 1 + lags * numel(columns));
  for l = 1:lags
    x(:, 1 + (l - 1) * numel(columns) + (1:numel(columns))) = reshape(buffer(:, lags + k - l, columns), count, []);
  end
  buffer(:, lags + k, equations) = reshape(x * coefficients, count, 1, []);
end
Y = NaN(count, horizon, numel(model.output));
for o = 1:numel(model.output)
  c = model.output(o);
  path = buffer(:, lags + 1:lags + horizon, c);
  if differences(c)
    path = bsxfun(@plus, cumsum(path, 2), full(origins, c));
  end
  Y(:, :, o) = path;
end
end

function text = table_text(result, model, rows)
lags = size(model.candidates, 1) - 1;
text = '';
for o = 1:numel(result.output)
  text = [text, sprintf('Forecasts of %s on %d held-out rows, from rolling origins\n', result.output{o}, rows)]; %#ok<AGROW>
  text = [text, sprintf('%-32s', 'method')]; %#ok<AGROW>
  for s = 1:numel(result.steps)
    label = sprintf('%d step%s ahead, n = %d', result.steps(s), repmat('s', 1, result.steps(s) > 1), result.count(s, o));
    text = [text, sprintf('  %-21s', label)]; %#ok<AGROW>
  end
  text = [text, sprintf('\n%-32s', '')]; %#ok<AGROW>
  text = [text, repmat(sprintf('  %10s %10s', 'MAE', 'RMSE'), 1, numel(result.steps)), sprintf('\n')]; %#ok<AGROW>
  labels = result.methods;
  labels{4} = sprintf('autoregression (%d lag%s)', lags, repmat('s', 1, lags > 1));
  for m = 1:numel(labels)
    text = [text, sprintf('%-32s', labels{m})]; %#ok<AGROW>
    for s = 1:numel(result.steps)
      text = [text, sprintf('  %10.4g %10.4g', result.mae(m, s, o), result.rmse(m, s, o))]; %#ok<AGROW>
    end
    text = [text, sprintf('\n')]; %#ok<AGROW>
  end
end
end

%!shared X, MODEL
%! % y(t) follows u(t-1) through a dead zone; u is a sum of two waves.
%! u = sin((1:300)' * 0.7) + sin((1:300)' * 0.13);
%! y = [0; max(abs(u(1:end - 1)) - 0.5, 0) .* sign(u(1:end - 1))];
%! X = [y u];
%! MODEL = qualitative_fit(X(1:200, :), "system", true);

%!test
%! % One step: the model's forecasts are qualitative_predict's, and the
%! % baselines are the last value, the training mean and least squares on
%! % y(t-1), y(t-2), u(t-1), u(t-2) with a constant.
%! r = qualitative_validate(MODEL, X(201:end, :));
%! assert(r.methods, {"qualitative model"; "persistence"; "training mean"; "autoregression"});
%! assert({r.steps, r.output, r.count}, {1, {"x1"}, 100});
%! Y = qualitative_predict(MODEL, X);
%! t = (201:300)';
%! A = [ones(198, 1), X(2:199, :), X(1:198, :)];
%! b = A \ X(3:200, 1);
%! ar = [ones(100, 1), X(t - 1, :), X(t - 2, :)] * b;
%! forecasts = [Y(t), X(t - 1, 1), repmat(mean(X(1:200, 1)), 100, 1), ar];
%! assert(r.forecast{1}, [t, forecasts], 1e-12);
%! errors = forecasts - X(t, 1);
%! assert(r.mae, mean(abs(errors))', 1e-12);
%! assert(r.rmse, sqrt(mean(errors .^ 2))', 1e-12);
%! % The toolbox is far ahead of the linear model on this system.
%! assert(r.mae(1) < 0.3 * r.mae(4));

%!test
%! % Many steps from rolling origins: the forecasts of qualitative_predict
%! % from each origin; the autoregression iterated on its own forecasts;
%! % the scored forecasts those whose target lies in TEST.
%! test = X(201:220, :);
%! r = qualitative_validate(MODEL, test, "steps", [1 3]);
%! assert(r.count, [20; 18]);
%! Y = qualitative_predict(MODEL, X(1:205, :), 3);
%! row = find(r.forecast{2}(:, 1) == 208);
%! assert(r.forecast{2}(row, 2), Y(3));
%! A = [ones(198, 1), X(2:199, :), X(1:198, :)];
%! B = A \ X(3:200, :);
%! z = X(1:205, :);
%! for k = 1:3
%!   z(end + 1, :) = [1, z(end, :), z(end - 1, :)] * B;
%! endfor
%! assert(r.forecast{2}(row, 3:5), [X(205, 1), mean(X(1:200, 1)), z(208, 1)], 1e-12);
%! % Every method on the same forecasts: a missing measured value or one
%! % missing forecast drops the row for all.
%! test(5, 1) = NaN;
%! test(10, 2) = NaN;
%! warning("off", "qualitative_predict:missingClass", "local");
%! r = qualitative_validate(MODEL, test, "steps", 1);
%! % y(205) is missing: 205 has no measurement, 206 no persistence, 206 and
%! % 207 no autoregression; u(210) is missing: 211 has no forecast of the
%! % model, 211 and 212 none of the autoregression.
%! assert(r.count, 15);
%! assert(setdiff(201:220, r.forecast{1}(:, 1)), [205 206 207 211 212]);

%!test
%! % Differences: the autoregression and the model forecast increments and
%! % add them up from the origin's value.
%! t = (1:150)';
%! z = 0.5 * t + repmat([0; 2; 3], 50, 1);
%! model = qualitative_fit(z(1:100), "differences", true, "depth", 2);
%! r = qualitative_validate(model, z(101:end), "steps", [1 4]);
%! assert(r.mae(1, :), [0 0], 1e-9);
%! dz = diff(z(1:100));
%! b = [ones(98, 1), dz(1:end - 1)] \ dz(2:end);
%! assert(r.forecast{1}(1, 5), z(100) + [1, z(100) - z(99)] * b, 1e-12);

%!test
%! % The table is printed without an output; the warnings of the forecasts
%! % come once, from this function.
%! test = X(201:end, :);
%! test(10:12, 2) = [3; -4; 2.5];
%! lastwarn("");
%! text = evalc("qualitative_validate(MODEL, test, ""steps"", [1 2])");
%! assert(strncmp(text, "Forecasts of x1 on 100 held-out rows, from rolling origins", 58));
%! assert(! isempty(strfind(text, "autoregression (2 lags)")));
%! [msg, id] = lastwarn();
%! assert(id, "qualitative_recode:outOfRange");
%! assert(strncmp(msg, "qualitative_validate:", 21));
%! warning("off", "qualitative_recode:outOfRange", "local");
%! r = qualitative_validate(MODEL, test);
%! assert(r.text, evalc("qualitative_validate(MODEL, test, ""print"", true);"));

%!test
%! % Two outputs in one mask: a table for each; other history rows.
%! model = qualitative_fit(X(1:200, :), "output", [1 2], "select", "quality");
%! r = qualitative_validate(model, X(201:end, :));
%! assert(size(r.mae), [4 1 2]);
%! assert(r.output, {"x1", "x2"});
%! Y = qualitative_predict(model, X);
%! assert(r.forecast{1, 2}(:, 2), Y(r.forecast{1, 2}(:, 1), 2));
%! r = qualitative_validate(MODEL, X(251:end, :), "history", X(1:250, :));
%! assert(r.forecast{1}(1, 1:3), [251, qualitative_predict(MODEL, X(1:250, :), 1), X(250, 1)]);
%! % The training mean stays that of the model's rows.
%! assert(r.forecast{1}(1, 4), mean(X(1:200, 1)));

%!error id=qualitative_validate:usage qualitative_validate(1)
%!error id=qualitative_validate:badModel qualitative_validate(struct("X", 1), [1 2])
%!error id=qualitative_validate:badTest qualitative_validate(MODEL, X(:, 1))
%!error id=qualitative_validate:badTest qualitative_validate(MODEL, zeros(0, 2))
%!error id=qualitative_validate:badOption qualitative_validate(MODEL, X, "steps", 0)
%!error id=qualitative_validate:badOption qualitative_validate(MODEL, X, "history", ones(3, 3))
%!error id=qualitative_validate:badOption qualitative_validate(MODEL, X, "horizon", 2)
%!error <reads x2 after the last row> qualitative_validate(qualitative_fit(X(1:200, :)), X(201:end, :), "steps", 2)

%!demo
%! % A rectangular wave with a little noise: the model against the baselines,
%! % one and three steps ahead.
%! x = 10 + 5 * sign(sin((1:200)' * 0.4)) + 0.2 * cos((1:200)' * 3);
%! model = qualitative_fit(x(1:150), "depth", 4);
%! qualitative_validate(model, x(151:end), "steps", [1 3])
