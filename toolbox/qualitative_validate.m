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
%   qualitative_predict, H steps ahead, each from the rows before o that
%   the masks read. It scores the forecasts of the output columns by their
%   mean absolute error (MAE) and root-mean-square error (RMSE), beside
%   baselines forecast from the same origins, which read what the model
%   reads:
%     persistence       the last measured value of the origin
%     training mean     the mean of the output over the history
%     autoregression    least squares on the lags of the candidate mask:
%                       every column the mask may read, at the DEPTH-1 rows
%                       before, with a constant, and the inputs that the
%                       model's mask reads at the time of the output (an
%                       ARX: measured for one step, as the model reads
%                       them, forecast by their own equations for more);
%                       one equation per column, iterated for more steps;
%                       on the differences where the model takes
%                       differences
%     nearest neighbors the mean of the next values of the 5 training rows
%                       nearest in the regressors of the autoregression
%                       (Euclidean distance, each regressor divided by its
%                       standard deviation on the training rows; the
%                       earlier row first among equal distances), iterated
%                       as the autoregression is
%     autoregression on levels   where the model takes differences of a
%                       column it reads: the autoregression on the values
%                       themselves
%   The baselines' equations on the training rows and the training mean
%   are those qualitative_fit kept with the model (MODEL.baselines), or
%   fitted here for a model without them (of an earlier fit, or with
%   MODEL.baselines set to [], as for a MODEL.X changed after the fit).
%   Every method is scored on the same forecasts: those whose measured
%   value and all forecasts exist. Without an output argument, or with
%   "print", true, the table is printed; a star marks the smallest MAE of
%   each horizon.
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
%     methods   m x 1 cell: "qualitative model", "persistence", "training
%               mean", "autoregression", "nearest neighbors", and
%               "autoregression on levels" where the model takes differences
%     steps     the horizons; output: the names of the output columns
%     mae, rmse m x numel(steps) x o: the errors of each method, horizon
%               and output column
%     count     numel(steps) x o: the forecasts scored
%     best      numel(steps) x o: the method of the smallest MAE (the
%               first among equal ones)
%     forecast  numel(steps) x o cell: each a (forecasts x (m+1)) matrix,
%               the row forecast, then the forecast of each method
%     text      the printed table
%
%   Forecasts are made with the warnings of qualitative_predict switched
%   off; this function gives each of them once instead, counting only the
%   forecasts of the held-out rows at the horizons scored (missingClass,
%   unseenState). The warning qualitative_validate:beaten says which
%   baseline beats the model, on which output and horizon, and by how much.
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
if ~(isnumeric(test) || islogical(test)) || ~isreal(test) || ~ismatrix(test) || size(test, 2) ~= n || ...
   isempty(test) || issparse(test)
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
      ok = isnumeric(value) && isreal(value) && ismatrix(value) && size(value, 2) == n && ~issparse(value);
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

% The memory the horizons need, checked where it is more than a little (the
% budget's reckoning costs more than a validation of a few hundred rows).
bytes = 48 * (size(options.history, 1) + size(test, 1)) * max(options.steps) * numel(model.output);
if bytes > 2^26
  check_memory('qualitative_validate', sprintf('"steps" up to %d', max(options.steps)), bytes);
end
% Only the last rows of the history are read: those before the first
% origin that the masks and the baselines' lags read, with a margin (the
% row numbers of the results stay those of [history; test]).
T0 = size(options.history, 1);
columns = baseline_columns(model);
lead = rows_read(model);
one_reach = max(model.layout.depth, linear_reach(model) + 1);
reach = max([lead, one_reach, columns.lags]) + 2;
skip = max(0, T0 - reach);
full = [options.history(skip + 1:end, :); double(test)];
T0 = T0 - skip;
T = size(full, 1);
steps = options.steps;
horizon = max(steps);
outputs = model.output;
origins = (T0:T - 1)';

% The model's forecasts of every origin and horizon, each from the rows
% before its origin that the masks read (not the whole history): the
% warnings of qualitative_predict are counted here and given once.
ids = {'qualitative_recode:outOfRange', 'qualitative_predict:measuredFuture', 'qualitative_predict:missingClass', ...
       'qualitative_predict:unseenState'};
state = warnings_off(ids);
restore = onCleanup(@() warning(state)); %#ok<NASGU>
% The model is checked once, above, and the globals that regenerate reads
% set once for every origin's forecast, where a model turns triples back
% into values.
globals = [];
if regenerates(model)
  globals = set_globals({'miss_data', 'memb_shape'}, {-1, model.shape}); %#ok<NASGU>
end
own = NaN(numel(origins), horizon, numel(outputs));
unseen = false(numel(origins), horizon);
seen = struct('out_of_range', 0, 'columns', false(1, n), 'measured_future', false);
one_step = numel(steps) == 1 && steps == 1;
if one_step
  % The first forecast row of the tail is the first of the held-out rows.
  start = max(1, T0 + 2 - one_reach - any(model.differences));
  [Y, info] = predict_within('qualitative_validate', model, full(start:end, :), 0, NaN(0, n));
  own(:, 1, :) = reshape(Y(origins + 2 - start, :), [], 1, numel(outputs));
  unseen(:, 1) = info.unseen(origins + 2 - start);
  seen = tally(seen, info);
else
  % Every origin from the rows before it that the masks read, all origins
  % at once.
  [own, info] = predict_within('qualitative_validate', model, full, horizon, [], origins, lead);
  unseen = info.unseen;
  seen = tally(seen, info);
end
% Puts the warnings and globals back (as clearing them does, at less cost).
restore = [];
globals = [];

% Baselines, reading what the model reads: the lags of the candidate mask,
% and the inputs that the model reads at the time of the output (measured
% ones for one step, as the model's forecasts read them; forecasts of their
% own equations for more steps). Their equations on the training rows are
% those qualitative_fit kept with the model, or fitted here for a model
% that has none.
baselines = model_baselines(model, columns);
same = columns.same;
% Each origin's last value and the training mean at every horizon (an
% index of copies: repmat costs more).
last = reshape(full(origins, outputs), [], 1, numel(outputs));
persistence = last(:, ones(1, horizon), :);
training_mean = reshape(baselines.mean, 1, 1, []);
training_mean = training_mean(ones(numel(origins), 1), ones(1, horizon), :);
measured = one_step;
lagged = lag_forecasts(baselines.fits{1}, columns, outputs, full, origins, horizon, measured);
forecasts = [{own, persistence, training_mean}, lagged];
methods = {'qualitative model'; 'persistence'; 'training mean'; 'autoregression'; 'nearest neighbors'};
% Where the model takes differences of a column it reads, the autoregression
% on levels too, which may be the better of the two.
if numel(baselines.fits) > 1
  forecasts(end + 1) = lag_forecasts(baselines.fits{2}, columns, outputs, full, origins, horizon, measured);
  methods{end + 1, 1} = 'autoregression on levels';
end

count = numel(methods);
result.methods = methods;
result.steps = steps;
result.output = model.names(outputs);
result.mae = NaN(count, numel(steps), numel(outputs));
result.rmse = NaN(count, numel(steps), numel(outputs));
result.count = zeros(numel(steps), numel(outputs));
result.best = ones(numel(steps), numel(outputs));
result.forecast = cell(numel(steps), numel(outputs));
missing = 0;
unseen_count = 0;
for s = 1:numel(steps)
  h = steps(s);
  target = origins + h;
  inside = target <= T;
  % The forecasts of the held-out rows: those that read a missing value are
  % NaN, and those that read an unseen state are counted.
  missing = missing + sum(inside & any(isnan(own(:, h, :)), 3));
  unseen_count = unseen_count + sum(inside & unseen(:, h));
  for o = 1:numel(outputs)
    measured_value = NaN(numel(origins), 1);
    measured_value(inside) = full(target(inside), outputs(o));
    all_forecasts = zeros(numel(origins), count);
    for m = 1:count
      all_forecasts(:, m) = forecasts{m}(:, h, o);
    end
    scored = inside & ~isnan(measured_value) & all(~isnan(all_forecasts), 2);
    errors = bsxfun(@minus, all_forecasts(scored, :), measured_value(scored));
    result.count(s, o) = sum(scored);
    if any(scored)
      result.mae(:, s, o) = (sum(abs(errors), 1) / size(errors, 1))';
      result.rmse(:, s, o) = sqrt(sum(errors .^ 2, 1) / size(errors, 1))';
      [~, result.best(s, o)] = min(result.mae(:, s, o));
    end
    result.forecast{s, o} = [target(scored) + skip, all_forecasts(scored, :)];
  end
end
result.text = table_text(result, model, size(test, 1), same);
if options.print
  fprintf('%s', result.text);
end
if seen.out_of_range > 0
  warning('qualitative_recode:outOfRange', ...
          ['qualitative_validate: %d values that the forecasts read lie outside the landmarks of the training ' ...
           'values; they are read as the end classes%s'], seen.out_of_range, range_hint(model, find(seen.columns)));
end
if seen.measured_future
  warning('qualitative_predict:measuredFuture', ...
          ['qualitative_validate: the one-step forecasts read measured values of the forecast row (inputs at ' ...
           'the same time as the output): forecasts given those values, not from the past alone; the ' ...
           'autoregression and the nearest neighbors read them too']);
end
if missing > 0
  warning('qualitative_predict:missingClass', ...
          'qualitative_validate: %d forecasts read a missing value (NaN); they are not scored', missing);
end
if unseen_count > 0
  warning('qualitative_predict:unseenState', ...
          ['qualitative_validate: %d forecasts read a combination of input classes that no training row has; ' ...
           'they come from the nearest training rows of all combinations'], unseen_count);
end
beaten = beaten_text(result);
if ~isempty(beaten)
  warning('qualitative_validate:beaten', 'qualitative_validate: %s', beaten);
end
if nargout == 0
  clear result
end
end

function seen = tally(seen, info)
seen.out_of_range = seen.out_of_range + info.out_of_range;
seen.columns(info.range_columns) = true;
seen.measured_future = seen.measured_future || info.measured_future;
end

function yes = regenerates(model)
% Whether a forecast of MODEL or of a model of its system regenerates
% triples (its value is not "measured").
models = [model.system, {model}];
yes = false;
for m = 1:numel(models)
  yes = yes || ~(isfield(models{m}, 'value') && strcmp(models{m}.value, 'measured'));
end
end

function need = rows_read(model)
% The rows before a forecast that the masks of MODEL and its system read, as
% qualitative_predict needs them for many steps.
need = 0;
models = [model.system, {model}];
for m = 1:numel(models)
  layout = models{m}.layout;
  need = max(need, layout.depth - 1 + any(models{m}.differences(layout.in_col)));
  need = max(need, linear_reach(models{m}) + any(models{m}.differences));
end
end

function lags = linear_reach(model)
% The most rows back that the linear part of MODEL and the autoregression
% it is combined with read (0: none).
lags = linear_lags(model);
if isfield(model, 'combine') && ~isempty(model.combine)
  % The autoregression on differences reads one row more.
  for o = 1:numel(model.combine.linear)
    lags = max([lags, model.combine.linear(o).lag + any(model.combine.differences)]);
  end
end
end

function baselines = model_baselines(model, columns)
% The baselines' training mean and equations (validation_baselines) that
% qualitative_fit kept with MODEL, checked as every field the validation
% reads: of the sizes that the model's outputs and the baselines' COLUMNS
% (baseline_columns) give, on the differences the validation takes; fitted
% here where the model keeps none (a model of an earlier fit, or one whose
% fit would warn).
if ~isfield(model, 'baselines') || isempty(model.baselines)
  baselines = validation_baselines(model);
  return;
end
baselines = model.baselines;
outputs = numel(model.output);
differences = logical(model.differences(:)');
n = numel(differences);
variants = 1 + any(differences([columns.lagged, model.output, columns.same]));
ok = isstruct(baselines) && isscalar(baselines) && isfield(baselines, 'mean') && isfield(baselines, 'fits') && ...
     is_real_matrix(baselines.mean, 1, outputs) && iscell(baselines.fits) && numel(baselines.fits) == variants;
lagged = 1 + columns.lags * numel(columns.lagged);
% Each variant: its differences, methods and equations (the outputs' read
% the columns "same" too, the other columns' do not).
methods = {'least squares', 'neighbors'};
for v = 1:variants * ok
  fit = baselines.fits{v};
  ok = isstruct(fit) && isscalar(fit) && all(isfield(fit, {'differences', 'methods', 'outputs', 'others'})) && ...
       islogical(fit.differences) && has_size(fit.differences, 1, n) && all(fit.differences == (differences & v == 1)) && ...
       iscellstr(fit.methods) && has_size(fit.methods, 1, 3 - v) && all(strcmp(fit.methods, methods(1:3 - v))) && ...
       iscell(fit.outputs) && iscell(fit.others) && numel(fit.outputs) == 3 - v && numel(fit.others) == 3 - v;
  for m = 1:(3 - v) * ok
    ok = is_fit(fit.outputs{m}, m, lagged + numel(columns.same), outputs) && ...
         is_fit(fit.others{m}, m, lagged, numel(columns.others));
    if ~ok
      break;
    end
  end
  if ~ok
    break;
  end
end
if ~ok
  error('qualitative_validate:badModel', ...
        'qualitative_validate: MODEL must be a model of qualitative_fit: its field baselines is not the baselines of its columns');
end
end

function ok = is_fit(fit, method, regressors, targets)
% Whether FIT is an equation of lag_baselines by method METHOD (1 least
% squares, 2 neighbors) of REGRESSORS regressors (the constant first) and
% TARGETS targets: real double matrices of those sizes (is_real_matrix
% written out, as a call costs more than its test).
if method == 1
  ok = isstruct(fit) && isscalar(fit) && isfield(fit, 'coefficients');
  v = [];
  if ok
    v = fit.coefficients;
  end
  ok = ok && isa(v, 'double') && isreal(v) && ~issparse(v) && ndims(v) == 2 && size(v, 1) == regressors && ...
       size(v, 2) == targets;
  return;
end
ok = isstruct(fit) && isscalar(fit) && all(isfield(fit, {'scale', 'regressors', 'targets'}));
if ~ok
  return;
end
[s, x, y] = deal(fit.scale, fit.regressors, fit.targets);
ok = isa(s, 'double') && isa(x, 'double') && isa(y, 'double') && isreal(s) && isreal(x) && isreal(y) && ...
     ~issparse(s) && ~issparse(x) && ~issparse(y) && ndims(s) == 2 && ndims(x) == 2 && ndims(y) == 2 && ...
     size(s, 1) == 1 && size(s, 2) == regressors - 1 && size(x, 2) == regressors - 1 && ...
     size(y, 1) == size(x, 1) && size(y, 2) == targets;
end

function ok = is_real_matrix(v, rows, columns)
ok = isa(v, 'double') && isreal(v) && ~issparse(v) && ndims(v) == 2 && size(v, 1) == rows && size(v, 2) == columns;
end

function ok = has_size(v, rows, columns)
ok = ndims(v) == 2 && size(v, 1) == rows && size(v, 2) == columns;
end

function Ys = lag_forecasts(fits, columns, outputs, full, origins, horizon, measured)
% Forecasts of the equations FITS (lag_baselines) from the lags of the
% candidate mask (COLUMNS of baseline_columns: the lagged columns at the
% LAGS rows before) and the columns SAME at the time of the output,
% iterated from each origin; differences of the columns fits.differences,
% added up from the origin's value; one cell of Ys for each of
% fits.methods, whose states are built once. The columns SAME are measured
% at the forecast row when MEASURED (one step), else forecast by their own
% equations from the past.
lags = columns.lags;
lagged = columns.lagged;
same = columns.same;
others = columns.others;
differences = fits.differences;
% The modelled values of the rows the origins read, Z(r - low + 1, :) of
% row r: from the row before the first lag of the first origin, as a
% difference reads the row before its own.
count = numel(origins);
n = size(full, 2);
low = max(1, min(origins) - lags);
Z = modelled_values(full(low:end, :), differences);
% The state of every origin: its last LAGS rows of the modelled values,
% newest first, extended by the forecasts.
start = NaN(count, lags + horizon, n);   % start(:, lags + k, :) is row origin + k
for l = 0:lags - 1
  at = origins - l;
  ok = at >= 1;
  start(ok, lags - l, :) = reshape(Z(at(ok) - low + 1, :), [], 1, n);
end
if measured
  at = origins + 1;
  ok = at <= size(full, 1);
  start(ok, lags + 1, same) = reshape(Z(at(ok) - low + 1, same), [], 1, numel(same));
end
Ys = cell(1, numel(fits.methods));
for m = 1:numel(fits.methods)
  method = fits.methods{m};
  buffer = start;
  for k = 1:horizon
    x = lag_regressors(@(l) reshape(buffer(:, lags + k - l, lagged), count, []), count, lags, numel(lagged));
    if ~measured && ~isempty(others)
      buffer(:, lags + k, others) = reshape(predict_lags(fits.others{m}, method, x), count, 1, []);
    end
    now_values = reshape(buffer(:, lags + k, same), count, []);
    buffer(:, lags + k, outputs) = reshape(predict_lags(fits.outputs{m}, method, [x, now_values]), count, 1, []);
  end
  Y = NaN(count, horizon, numel(outputs));
  for o = 1:numel(outputs)
    c = outputs(o);
    path = buffer(:, lags + 1:lags + horizon, c);
    if differences(c)
      path = bsxfun(@plus, cumsum(path, 2), full(origins, c));
    end
    Y(:, :, o) = path;
  end
  Ys{m} = Y;
end
end

function y = predict_lags(fit, method, x)
% The forecasts of FIT's equations by METHOD from the regressors X.
if strcmp(method, 'least squares')
  y = x * fit.coefficients;
  return;
end
y = NaN(size(x, 1), size(fit.targets, 2));
z = bsxfun(@rdivide, x(:, 2:end), fit.scale);
ok = all(~isnan(z), 2);
if ~any(ok) || isempty(fit.targets)
  return;
end
% The regressors as the positions of qualitative_neighbors: class 0, side
% the value, membership 0; every row in one group.
r = size(z, 2);
zero = zeros(size(fit.regressors));
[~, ~, ~, near] = qualitative_neighbors(zero, zero, fit.regressors, r, zeros(sum(ok), r), zeros(sum(ok), r), ...
                                        z(ok, :), 5);
for e = 1:size(fit.targets, 2)
  target = fit.targets(:, e);
  % One row for each forecast, also for one forecast (target(near) would be a column then).
  values = reshape(target(near), size(near));
  y(ok, e) = sum(values, 2) / size(values, 2);
end
end

function text = beaten_text(result)
% Where a baseline forecasts better than the model (a smaller MAE), which
% and by how much; empty where the model is the best.
parts = {};
for o = 1:numel(result.output)
  for s = 1:numel(result.steps)
    best = result.best(s, o);
    if result.count(s, o) > 0 && best ~= 1
      parts{end + 1} = sprintf('%s beats the qualitative model on %s %d step%s ahead (MAE %.4g against %.4g)', ...
                               result.methods{best}, result.output{o}, result.steps(s), ...
                               plural(result.steps(s)), result.mae(best, s, o), ...
                               result.mae(1, s, o)); %#ok<AGROW>
    end
  end
end
text = strjoin(parts, '; ');
end

function text = table_text(result, model, rows, same)
lags = size(model.candidates, 1) - 1;
reads = sprintf('%d lag%s', lags, plural(lags));
if ~isempty(same)
  reads = [reads, ', ', strjoin(model.names(same), ', '), ' at the same time'];
end
labels = result.methods;
labels{4} = sprintf('autoregression (%s)', reads);
labels{5} = sprintf('5 nearest neighbors (%s)', reads);
if numel(labels) > 5
  labels{6} = sprintf('autoregression on levels (%s)', reads);
end
text = '';
for o = 1:numel(result.output)
  text = [text, sprintf('Forecasts of %s on %d held-out rows, from rolling origins\n', result.output{o}, rows)]; %#ok<AGROW>
  text = [text, sprintf('%-40s', 'method')]; %#ok<AGROW>
  for s = 1:numel(result.steps)
    label = sprintf('%d step%s ahead, n = %d', result.steps(s), plural(result.steps(s)), result.count(s, o));
    text = [text, sprintf('  %-22s', label)]; %#ok<AGROW>
  end
  text = [text, sprintf('\n%-40s', '')]; %#ok<AGROW>
  text = [text, repeated(sprintf('  %10s  %10s', 'MAE', 'RMSE'), numel(result.steps)), sprintf('\n')]; %#ok<AGROW>
  % A row of each method, all in one sprintf: the label, then by horizon
  % the MAE, its mark and the RMSE.
  steps = numel(result.steps);
  marks = char(32 + zeros(numel(labels), steps));
  for s = find(result.count(:, o)' > 0)
    marks(result.best(s, o), s) = '*';
  end
  cells = cell(numel(labels), 1 + 3 * steps);
  cells(:, 1) = labels(:);
  cells(:, 2:3:end) = num2cell(result.mae(:, :, o));
  cells(:, 3:3:end) = num2cell(marks);
  cells(:, 4:3:end) = num2cell(result.rmse(:, :, o));
  cells = cells';
  text = [text, sprintf(['%-40s', repeated('  %10.4g%s %10.4g', steps), '\n'], cells{:})]; %#ok<AGROW>
end
text = [text, sprintf('* the smallest MAE of the horizon\n')];
end

function s = plural(count)
% 's' after a count above 1, else empty.
s = '';
if count > 1
  s = 's';
end
end

function r = repeated(s, count)
% The text S COUNT times (repmat of a row, by an index, which costs less).
r = s(ones(count, 1), :)';
r = r(:)';
end

%!shared X, MODEL
%! % y(t) follows u(t-1) through a dead zone; u is a sum of two waves.
%! u = sin((1:300)' * 0.7) + sin((1:300)' * 0.13);
%! y = [0; max(abs(u(1:end - 1)) - 0.5, 0) .* sign(u(1:end - 1))];
%! X = [y u];
%! MODEL = qualitative_fit(X(1:200, :), "system", true);

%!test
%! % One step: the model's forecasts are qualitative_predict's from the whole
%! % history, and the baselines are the last value, the training mean, least
%! % squares on y(t-1), y(t-2), u(t-1), u(t-2) with a constant, and the mean
%! % of the next values of the 5 training rows nearest in those lags, each
%! % scaled by its standard deviation.
%! r = qualitative_validate(MODEL, X(201:end, :));
%! assert(r.methods, {"qualitative model"; "persistence"; "training mean"; "autoregression"; "nearest neighbors"});
%! assert({r.steps, r.output, r.count}, {1, {"x1"}, 100});
%! Y = qualitative_predict(MODEL, X);
%! t = (201:300)';
%! A = [ones(198, 1), X(2:199, :), X(1:198, :)];
%! b = A \ X(3:200, 1);
%! ar = [ones(100, 1), X(t - 1, :), X(t - 2, :)] * b;
%! scale = std(A(:, 2:end));
%! knn = zeros(100, 1);
%! for i = 1:100
%!   d = sqrt(sum((A(:, 2:end) ./ scale - [X(t(i) - 1, :), X(t(i) - 2, :)] ./ scale) .^ 2, 2));
%!   [~, order] = sort(d);
%!   knn(i) = mean(X(2 + order(1:5), 1));
%! endfor
%! forecasts = [Y(t), X(t - 1, 1), repmat(mean(X(1:200, 1)), 100, 1), ar, knn];
%! assert(r.forecast{1}, [t, forecasts], 1e-12);
%! errors = forecasts - X(t, 1);
%! assert(r.mae, mean(abs(errors))', 1e-12);
%! assert(r.rmse, sqrt(mean(errors .^ 2))', 1e-12);
%! % The toolbox is far ahead of the linear model on this system, and the
%! % best of the table.
%! assert(r.mae(1) < 0.3 * r.mae(4));
%! assert(r.best, 1);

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
%! assert(size(r.forecast{2}, 2), 6);
%! % Every method on the same forecasts: a missing measured value or one
%! % missing forecast drops the row for all.
%! test(5, 1) = NaN;
%! test(10, 2) = NaN;
%! warning("off", "qualitative_predict:missingClass", "local");
%! warning("off", "qualitative_validate:beaten", "local");
%! r = qualitative_validate(MODEL, test, "steps", 1);
%! % y(205) is missing: 205 has no measurement, 206 no persistence, 206 and
%! % 207 no autoregression; u(210) is missing: 211 has no forecast of the
%! % model, 211 and 212 none of the autoregression.
%! assert(r.count, 15);
%! assert(setdiff(201:220, r.forecast{1}(:, 1)), [205 206 207 211 212]);

%!test
%! % Many steps from every origin at once: the forecasts of each origin are
%! % qualitative_predict's from the rows before it, bit for bit, also where
%! % held-out values are missing or out of range, and the warning counts
%! % the values out of range that each origin's forecasts read.
%! test = X(201:230, :);
%! test(7, 2) = NaN;
%! test([12 13 29], 2) = [3; -2.5; -3];
%! test(20, 1) = NaN;
%! whole = [X(1:200, :); test];
%! warning("off", "qualitative_predict:missingClass", "local");
%! warning("off", "qualitative_validate:beaten", "local");
%! warning("off", "qualitative_fit:linearBetter", "local");
%! deep = qualitative_fit(X(1:200, :), "system", true, "depth", 4, "differences", false);
%! increments = qualitative_fit(X(1:200, :), "system", true, "depth", 4, "differences", 2);
%! for model = {MODEL, deep, increments}
%!   lastwarn("");
%!   r = qualitative_validate(model{1}, test, "steps", [1 2 4]);
%!   msg = lastwarn();
%!   outside = 0;
%!   for o = 200:229
%!     h = min(4, 230 - o);
%!     [Y, info] = qualitative_predict(model{1}, whole(1:o, :), h);
%!     outside = outside + info.out_of_range;
%!     for s = 1:3
%!       row = find(r.forecast{s}(:, 1) == o + r.steps(s));
%!       if (! isempty(row))
%!         assert(r.forecast{s}(row, 2), Y(r.steps(s)));
%!       endif
%!     endfor
%!   endfor
%!   % (Counted from the whole history, a difference of the first row that
%!   % an origin reads is known; the validation reads only those rows.)
%!   if (! any(model{1}.differences))
%!     assert(outside > 0);
%!     assert(regexp(msg, sprintf("^qualitative_validate: %d values that the forecasts read lie outside", outside)));
%!   endif
%! endfor

%!test
%! % Differences: the autoregression and the model forecast increments and
%! % add them up from the origin's value.
%! t = (1:150)';
%! z = 0.5 * t + repmat([0; 2; 3], 50, 1);
%! model = qualitative_fit(z(1:100), "differences", true, "depth", 2);
%! warning("off", "qualitative_validate:beaten", "local");
%! r = qualitative_validate(model, z(101:end), "steps", [1 4]);
%! assert(r.mae(1, :), [0 0], 1e-9);
%! dz = diff(z(1:100));
%! b = [ones(98, 1), dz(1:end - 1)] \ dz(2:end);
%! assert(r.forecast{1}(1, 5), z(100) + [1, z(100) - z(99)] * b, 1e-12);
%! % The autoregression on the levels is shown too.
%! assert(r.methods{6}, "autoregression on levels");
%! b = [ones(99, 1), z(1:99)] \ z(2:100);
%! assert(r.forecast{1}(1, 7), [1, z(100)] * b, 1e-12);

%!test
%! % The table is printed without an output; the warnings of the forecasts
%! % come once, from this function.
%! test = X(201:end, :);
%! test(10:12, 2) = [3; -4; 2.5];
%! warning("off", "qualitative_validate:beaten", "local");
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
%! assert(size(r.mae), [5 1 2]);
%! assert(r.output, {"x1", "x2"});
%! Y = qualitative_predict(model, X);
%! assert(r.forecast{1, 2}(:, 2), Y(r.forecast{1, 2}(:, 1), 2));
%! r = qualitative_validate(MODEL, X(251:end, :), "history", X(1:250, :));
%! assert(r.forecast{1}(1, 1:3), [251, qualitative_predict(MODEL, X(1:250, :), 1), X(250, 1)]);
%! % The training mean stays that of the model's rows.
%! assert(r.forecast{1}(1, 4), mean(X(1:200, 1)));

%!test
%! % Who won: the table marks the smallest MAE of each horizon, and a
%! % baseline that beats the model gives one warning that names it. On a
%! % linear series with noise the autoregression wins.
%! randn("seed", 24);
%! e = 0.3 * randn(400, 1);
%! x = filter(1, [1 -0.8], e);
%! model = qualitative_fit(x(1:300), "depth", 2);
%! lastwarn("");
%! r = qualitative_validate(model, x(301:end), "steps", [1 2]);
%! [msg, id] = lastwarn();
%! [~, best] = min(r.mae, [], 1);
%! assert(r.best, best(:));
%! assert(r.best(1), 4);
%! assert(id, "qualitative_validate:beaten");
%! assert(strncmp(msg, sprintf("qualitative_validate: autoregression beats the qualitative model on x1 1 step ahead (MAE %.4g against %.4g)", ...
%!                             r.mae(4, 1), r.mae(1, 1)), 100));
%! lines = strsplit(r.text, "\n");
%! assert(! isempty(regexp(lines{7}, sprintf("^autoregression \\(1 lag\\) +%.4g\\*", r.mae(4, 1)), "once")));
%! % No such warning where the model wins (the last warning would be it).
%! warning("off", "qualitative_recode:outOfRange", "local");
%! lastwarn("");
%! r = qualitative_validate(MODEL, X(201:end, :));
%! assert({r.best, lastwarn()}, {1, ""});

%!test
%! % A model that reads u at the time of the output: the autoregression and
%! % the neighbors read the measured u(t) too.
%! warning("off", "all", "local");
%! model = qualitative_fit(X(1:200, :), "same_time", 2, "depth", 2, "select", "quality");
%! assert(model.mask, [0 0; 1 -1]);
%! r = qualitative_validate(model, X(201:end, :));
%! t = (201:300)';
%! A = [ones(199, 1), X(1:199, :), X(2:200, 2)];
%! b = A \ X(2:200, 1);
%! assert(r.forecast{1}(:, 5), [ones(100, 1), X(t - 1, :), X(t, 2)] * b, 1e-12);
%! assert(! isempty(strfind(r.text, "autoregression (1 lag, x2 at the same time)")));

%!test
%! % The missing values counted are those of the forecasts of the held-out
%! % rows: none for rows without NaN, also where the history has one.
%! t = (1:150)';
%! z = 0.5 * t + repmat([0; 2; 3], 50, 1);
%! history = z(1:100);
%! history(50) = NaN;
%! model = qualitative_fit(z(1:100), "differences", true, "depth", 2);
%! warning("off", "qualitative_validate:beaten", "local");
%! lastwarn("");
%! qualitative_validate(model, z(101:end), "history", history);
%! assert(lastwarn(), "");
%! test = z(101:end);
%! test(20) = NaN;
%! r = qualitative_validate(model, test, "history", history);
%! % Rows 121 and 122 read the NaN of row 120 (through its increments), and
%! % row 120 has no measured value.
%! [msg, id] = lastwarn();
%! assert({id, msg}, {"qualitative_predict:missingClass", ...
%!                    "qualitative_validate: 2 forecasts read a missing value (NaN); they are not scored"});
%! assert(r.count, 47);

%!test
%! % One held-out row: its forecasts are the first of a longer validation.
%! r = qualitative_validate(MODEL, X(201, :));
%! r3 = qualitative_validate(MODEL, X(201:203, :));
%! assert(r.count, 1);
%! assert(r.forecast{1}, r3.forecast{1}(1, :));

%!test
%! % The baselines' equations that the fit keeps with the model give what a
%! % model without them (of an earlier fit) gives, bit for bit, on the
%! % differences and the levels too.
%! t = (1:150)';
%! z = 0.5 * t + repmat([0; 2; 3], 50, 1);
%! rising = qualitative_fit(z(1:100), "differences", true, "depth", 2);
%! warning("off", "qualitative_validate:beaten", "local");
%! cases = {MODEL, X(201:end, :), 1; MODEL, X(201:end, :), [1 3]; rising, z(101:end), [1 4]};
%! for i = 1:rows(cases)
%!   [model, test, steps] = cases{i, :};
%!   assert(! isempty(model.baselines));
%!   kept = qualitative_validate(model, test, "steps", steps);
%!   assert(qualitative_validate(rmfield(model, "baselines"), test, "steps", steps), kept);
%!   model.baselines = [];
%!   assert(qualitative_validate(model, test, "steps", steps), kept);
%! endfor
%! assert(numel(rising.baselines.fits), 2);
%! % A kept field that is not the baselines of the model's columns.
%! bad = MODEL;
%! bad.baselines.fits{1}.outputs{2}.regressors(:, end + 1) = 0;
%! fail("qualitative_validate(bad, X(201:end, :))", "its field baselines");
%! bad = rising;
%! bad.baselines.fits = bad.baselines.fits(1);
%! fail("qualitative_validate(bad, z(101:end))", "its field baselines");
%! bad = MODEL;
%! bad.baselines.fits{1}.differences = true(1, 2);
%! fail("qualitative_validate(bad, X(201:end, :))", "its field baselines");

%!error id=qualitative_validate:usage qualitative_validate(1)
%!error id=qualitative_validate:badModel qualitative_validate(struct("X", 1), [1 2])
%!error id=qualitative_validate:badModel qualitative_validate(setfield(MODEL, "baselines", struct("mean", 0, "fits", {{}})), X(201:end, :))
%!error id=qualitative_validate:badTest qualitative_validate(MODEL, X(:, 1))
%!error id=qualitative_validate:badTest qualitative_validate(MODEL, zeros(0, 2))
%!error id=qualitative_validate:badTest qualitative_validate(MODEL, sparse(X))
%!error id=qualitative_validate:noFuture qualitative_validate(qualitative_fit(X(1:200, :)), X(201:end, :), "steps", 3)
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
