function [Y, info] = qualitative_predict(model, X, steps, varargin)
%QUALITATIVE_PREDICT  Forecast measured values with a model of qualitative_fit.
%
%   Y = qualitative_predict(MODEL, X)
%   Y = qualitative_predict(MODEL, X, H)
%   Y = qualitative_predict(MODEL, X, H, "future", F)
%   [Y, INFO] = qualitative_predict(...)
%
%   Y = qualitative_predict(MODEL, X) forecasts every row of the measured
%   values X one step ahead: Y(t,:) is the forecast of the output columns
%   of X(t,:) from the rows before t (X's rows are the time steps, oldest
%   first, with the columns MODEL was fitted on). Y has a row for every row
%   of X; it is NaN in the first rows, which have too few rows before them
%   (DEPTH-1, one more where differences are modelled). A mask that reads
%   inputs at the time of the output (option "same_time" of the fit) then
%   reads the measured values of row t, and says so in a warning.
%
%   Y = qualitative_predict(MODEL, X, H) forecasts the H rows after the
%   last row of X, from X alone: Y(k,:) is the forecast of row rows(X)+k.
%   Every value the masks read at a row after X is a forecast too, by the
%   model of its column (qualitative_fit option "system") or, given with
%   "future", a known future value: F is H x n, its row k the known values
%   of row rows(X)+k, NaN where not known; a known value takes the place of
%   a forecast of a column other than an output of MODEL, whose values in F
%   are not read. Without either, the call ends with an error.
%
%   The values a forecast reads are recoded with the landmarks of MODEL;
%   the forecast triples are regenerated into values or, where the fit
%   chose forecasts from measured values (MODEL.value "measured"), the
%   measured values of the neighbors are averaged with their weights and
%   the linear part (MODEL.linear) added; where differences are modelled
%   the result is added up from the last value. The globals
%   miss_data and memb_shape are set for regenerate and put back when the
%   call ends.
%
%   Warnings, once a call each, so that no forecast is silent:
%     qualitative_recode:outOfRange       values read lie outside the
%         landmarks of their column (the training range): they are read as
%         the end classes and the forecast stays within the training range;
%         for a column whose training values trend, and which is not
%         modelled by its differences, the warning recommends them.
%     qualitative_predict:measuredFuture  the forecast of a row reads
%         measured values of that row (inputs at the same time).
%     qualitative_predict:missingClass    forecasts that read a missing
%         value (NaN), which are NaN.
%     qualitative_predict:unseenState     forecasts that read a combination
%         of input classes that no training row has, with their count:
%         they come from the nearest training rows of all combinations.
%
%   Outputs
%     Y      rows(X) x o (one step) or H x o: the forecasts of the o output
%            columns of MODEL.
%     INFO   struct: out_of_range (count of values read outside the
%            landmarks), range_columns (their columns), missing (count of
%            forecasts that read a missing value), unseen (a logical column
%            with a row for each row of Y: the forecasts that read a
%            combination of input classes that no training row has),
%            measured_future (true when forecasts read measured values of
%            their own row), reads (names of the columns read).
%
%   Errors have identifiers qualitative_predict:<reason>: usage, badModel,
%   badX, badSteps, badOption, badFuture, noFuture, outOfMemory (H needs
%   more memory than the process can obtain).
%
%   Example: a series that repeats every three steps
%     x = repmat([1; 5; 3], 20, 1);
%     model = qualitative_fit(x, 'depth', 2);
%     Y = qualitative_predict(model, x(1:4))      % NaN, then x(2:4)
%     Y = qualitative_predict(model, x(1:4), 5)'  % 5 3 1 5 3
%
%   See also QUALITATIVE_FIT, QUALITATIVE_VALIDATE, QUALITATIVE_FORECAST.

if nargin < 2 || (nargin > 3 && mod(nargin - 3, 2) ~= 0)
  error('qualitative_predict:usage', 'qualitative_predict: call as qualitative_predict(MODEL, X [, H [, "future", F]])');
end
check_model(model);
n = numel(model.names);
if ~(isnumeric(X) || islogical(X)) || ~isreal(X) || ~ismatrix(X) || size(X, 2) ~= n || issparse(X)
  error('qualitative_predict:badX', 'qualitative_predict: X must be a real matrix with the %d columns of the model', n);
end
X = double(X);
if nargin < 3 || isempty(steps)
  steps = 0;
elseif ~isnumeric(steps) || ~isreal(steps) || ~isscalar(steps) || steps < 1 || steps ~= fix(steps) || ~isfinite(steps)
  error('qualitative_predict:badSteps', 'qualitative_predict: H must be a whole number from 1 up');
end
steps = double(steps);
check_memory('qualitative_predict', sprintf('H = %d', steps), 64 * (size(X, 1) + steps) * (n + numel(model.output)));
future = NaN(steps, n);
for i = 1:2:numel(varargin)
  [name, value] = varargin{i:i + 1};
  name = from_string(name);
  if ~ischar(name) || ~strcmpi(name, 'future')
    error('qualitative_predict:badOption', 'qualitative_predict: the only option is "future"');
  end
  if steps == 0
    error('qualitative_predict:badOption', 'qualitative_predict: "future" belongs to a forecast of H steps');
  end
  if ~isnumeric(value) || ~isreal(value) || ~isequal(size(value), [steps, n])
    error('qualitative_predict:badFuture', 'qualitative_predict: F must be %d x %d, a row for each step', steps, n);
  end
  future = double(value);
end

restore = set_globals({'miss_data', 'memb_shape'}, {-1, model.shape}); %#ok<NASGU> put back when the call ends

if steps == 0
  [Y, info] = one_step(model, X);
else
  [Y, info] = many_steps(model, X, steps, future);
end
info.reads = model.names(unique(model.layout.in_col(:)'));
report(info, model);
end

function check_model(model)
check_fitted_model(model, 'qualitative_predict');
end

function [Y, info] = one_step(model, X)
% Rolling forecasts: row t from the measured rows before it (and row t
% where the mask reads inputs at the same time).
T = size(X, 1);
layout = model.layout;
d = layout.depth;
outputs = numel(model.output);
first = max(d, linear_lags(model) + 1) + any(model.differences);
Y = NaN(T, outputs);
info = struct('out_of_range', 0, 'missing', 0, 'measured_future', any(layout.in_row == d), ...
              'range', {{}}, 'range_columns', zeros(1, 0), 'unseen', false(T, 1));
if T < first
  return;
end
t = (first:T)';
Z = modelled_values(X, model.differences);
inputs = numel(layout.in_row);
class = zeros(numel(t), inputs);
membership = zeros(numel(t), inputs);
side = zeros(numel(t), inputs);
read = false(T, size(X, 2));
for e = 1:inputs
  c = layout.in_col(e);
  rows = t - d + layout.in_row(e);
  read(rows, c) = true;
  [class(:, e), membership(:, e), side(:, e)] = recode_values(Z(rows, c), recoder(model.from(c), model.to(c)), ...
                                                              model.shape);
end
info = count_out_of_range(info, model, Z, read, unique(layout.in_col(:)'));
% A row that reads the class -1 (a NaN value) gives no forecast.
made = ~any(class == -1, 2);
info.missing = sum(~made);
values = NaN(numel(t), outputs);
[values(made, :), unseen] = forecast_values(model, class(made, :), membership(made, :), side(made, :), X, t(made));
info.unseen(t(made)) = unseen;
Y(t, :) = values;
info.missing = info.missing + sum(made & any(isnan(Y(t, :)), 2));
end

function [Y, info] = many_steps(model, X, steps, future)
% Forecasts of the STEPS rows after X: the models step by step, those of
% other columns (past values only) before the model of the outputs.
models = [model.system, {model}];
n = size(X, 2);
T = size(X, 1);
forecast_by = zeros(1, n);
for m = 1:numel(models)
  forecast_by(models{m}.output) = m;
end
% Known future values replace forecasts of other columns; the outputs of
% MODEL are always forecast.
future(:, model.output) = NaN;
L = [X; future];
known = ~isnan(L);
known(1:T, :) = true;
need = 0;
for m = 1:numel(models)
  layout = models{m}.layout;
  d = layout.depth;
  need = max(need, d - 1 + any(models{m}.differences(layout.in_col)));
  need = max(need, linear_lags(models{m}) + any(models{m}.differences));
  pairs = read_lags(models{m});
  for e = 1:size(pairs, 1)
    lag = pairs(e, 1);
    c = pairs(e, 2);
    if lag < steps && forecast_by(c) == 0 && ~all(known(T + 1:T + steps - lag, c))
      missing = {};
      for m2 = 1:numel(models)
        pairs2 = read_lags(models{m2});
        for e2 = 1:size(pairs2, 1)
          lag2 = pairs2(e2, 1);
          c2 = pairs2(e2, 2);
          if lag2 < steps && forecast_by(c2) == 0 && ~all(known(T + 1:T + steps - lag2, c2))
            missing{end + 1} = models{m}.names{c2}; %#ok<AGROW>
          end
        end
      end
      error('qualitative_predict:noFuture', ...
            ['qualitative_predict: a forecast of %d steps reads %s after the last row of X; fit the model with ' ...
             '"system", true to forecast them too, or give their known future values with "future", F'], ...
            steps, strjoin(unique(missing), ', '));
    end
  end
end
if T < need
  error('qualitative_predict:badX', 'qualitative_predict: X must hold at least the %d rows that the masks read', need);
end

info = struct('out_of_range', 0, 'missing', 0, 'measured_future', false, 'range', {{}}, ...
              'range_columns', zeros(1, 0), 'unseen', false(steps, 1));
codecs = cell(size(models));
for m = 1:numel(models)
  layout = models{m}.layout;
  codecs{m} = recoder(models{m}.from(layout.in_col), models{m}.to(layout.in_col));
end
read = false(size(L));
rows_L = size(L, 1);
missing_forecasts = 0;
for k = 1:steps
  t = T + k;
  for m = 1:numel(models)
    sub = models{m};
    layout = sub.layout;
    d = layout.depth;
    % The values the mask reads, and their increments where differences
    % are modelled.
    at = t - d + layout.in_row + (layout.in_col - 1) * rows_L;
    value = L(at);
    read(at) = true;
    step = sub.differences(layout.in_col);
    if any(step)
      value(step) = value(step) - L(at(step) - 1);
      read(at(step) - 1) = true;
    end
    [class, membership, side] = recode_values(value, codecs{m}, sub.shape);
    class = class';
    membership = membership';
    side = side';
    for o = 1:numel(sub.output)
      c = layout.out_col(o);
      if m < numel(models) && known(t, c)
        continue;
      end
      value = NaN;
      if all(class ~= -1)
        [value, unseen] = forecast_values(sub, class, membership, side, L, t);
        value = value(o);
        info.unseen(k) = info.unseen(k) || (m == numel(models) && unseen);
      end
      if isnan(value) && m == numel(models)
        missing_forecasts = missing_forecasts + 1;
      end
      L(t, c) = value;
    end
  end
end
% Each value read counts once, with the landmarks of the first model
% that reads its column, the model of the outputs first.
counted = false(1, n);
for m = [numel(models), 1:numel(models) - 1]
  columns = unique(models{m}.layout.in_col(:)');
  columns = columns(~counted(columns));
  counted(columns) = true;
  info = count_out_of_range(info, models{m}, modelled_values(L, models{m}.differences), read & known, columns);
end
info.missing = missing_forecasts;
Y = L(T + 1:T + steps, model.output);
end

function [values, unseen] = forecast_values(model, class, membership, side, L, t)
% The forecasts of the outputs (in the order of model.output) of the rows
% T of the measured values L, from the input triples of those rows: the
% regenerated triples of the neighbors, or the weighted mean of their
% measured values with the linear part added; where differences are
% modelled, added to the value of the row before. UNSEEN is true where no
% training row has the row's input classes.
outputs = numel(model.output);
values = NaN(numel(t), outputs);
unseen = false(numel(t), 1);
if isempty(t)
  return;
end
if isfield(model, 'value') && strcmp(model.value, 'measured')
  [~, ~, ~, near, weight, unseen] = neighbors_forecast(model.index, class, membership, side, model.neighbors);
  values = neighbor_mean(model.index.out_value, near, weight, model.neighbors);
  if ~isempty(model.linear)
    values = values + linear_values(model.linear, L, t, model.differences);
  end
else
  [fc, fm, fs, ~, ~, unseen] = neighbors_forecast(model.index, class, membership, side, model.neighbors);
  for o = 1:outputs
    c = model.layout.out_col(o);
    values(:, model.output == c) = regenerate(fc(:, o), fm(:, o), fs(:, o), model.from{c}, model.to{c});
  end
end
for o = 1:outputs
  c = model.output(o);
  if model.differences(c)
    values(:, o) = values(:, o) + L(t(:) - 1, c);
  end
end
if isfield(model, 'combine') && ~isempty(model.combine)
  values = combined(model, values, L, t);
end
end

function values = combined(model, values, L, t)
% The forecast a + w (q - a) of the qualitative forecasts VALUES (q) and
% the fit's simple forecast (a: a linear part on the outputs' own lags, an
% autoregression or the training mean) with the fit's weight w; the simple
% forecast alone where it forecasts a modelled value (level or
% increment) outside the range of the training rows widened by its
% held-out error, which the neighbors' values cannot reach; the
% qualitative forecast where a reads rows before the first of L.
part = model.combine;
t = t(:);
a = linear_values(part.linear, L, t, part.differences);
for o = 1:numel(model.output)
  c = model.output(o);
  if part.differences(c)
    a(:, o) = a(:, o) + L(t - 1, c);
  end
  z = a(:, o);
  if model.differences(c)
    z = z - L(t - 1, c);
  end
  w = part.weight(ones(numel(t), 1), :);
  w(z < part.low(o) | z > part.high(o)) = 0;
  mixed = a(:, o) + w .* (values(:, o) - a(:, o));
  alone = w == 0 & ~isnan(a(:, o));
  mixed(alone) = a(alone, o);
  whole = w == 1;
  mixed(whole) = values(whole, o);
  gap = isnan(a(:, o));
  mixed(gap) = values(gap, o);
  values(:, o) = mixed;
end
end

function pairs = read_lags(model)
% The values a forecast of MODEL reads, as rows [lag, column]: the mask's
% inputs and its linear part's.
layout = model.layout;
pairs = [layout.depth - layout.in_row(:), layout.in_col(:)];
if isfield(model, 'linear')
  for o = 1:numel(model.linear)
    pairs = [pairs; model.linear(o).lag(:), model.linear(o).column(:)]; %#ok<AGROW>
  end
end
end

function lags = linear_lags(model)
% The most rows back that the linear part of MODEL reads.
lags = 0;
if isfield(model, 'linear')
  for o = 1:numel(model.linear)
    lags = max([lags, model.linear(o).lag]);
  end
end
end

function info = count_out_of_range(info, model, Z, read, columns)
% Values read of the columns COLUMNS that lie outside the landmarks of
% their column in MODEL.
for c = columns
  values = Z(read(:, c), c);
  low = model.to{c}(1, 1);
  high = model.to{c}(2, end);
  outside = values < low | values > high;
  if any(outside)
    info.out_of_range = info.out_of_range + sum(outside);
    info.range_columns(end + 1) = c;
    info.range{end + 1} = sprintf('%s: %d from %g to %g, landmarks %g to %g', model.names{c}, sum(outside), ...
                                  min(values(outside)), max(values(outside)), low, high);
  end
end
end

function report(info, model)
if info.out_of_range > 0
  warning('qualitative_recode:outOfRange', ...
          ['qualitative_predict: %d values that the forecast reads lie outside the landmarks of the training ' ...
           'values (%s); they are read as the end classes and the forecast stays within the training range%s'], ...
          info.out_of_range, strjoin(info.range, '; '), range_hint(model, info.range_columns));
end
if any(info.unseen)
  warning('qualitative_predict:unseenState', ...
          ['qualitative_predict: %d forecasts read a combination of input classes that no training row has; ' ...
           'they come from the nearest training rows of all combinations (INFO.unseen says which)'], ...
          sum(info.unseen));
end
if info.measured_future
  same = model.layout.in_col(model.layout.in_row == model.layout.depth);
  warning('qualitative_predict:measuredFuture', ...
          ['qualitative_predict: the forecast of each row reads the measured %s of that row (inputs at the ' ...
           'same time as the output): a forecast given those values, not from the past alone'], ...
          strjoin(model.names(unique(same(:)')), ', '));
end
if info.missing > 0
  warning('qualitative_predict:missingClass', ...
          'qualitative_predict: %d forecasts read a missing value (NaN) and are NaN', info.missing);
end
end

function codec = recoder(from, to)
% The classes, inner landmarks, centers and spreads that qualitative_recode
% builds, one row for each of the cells FROM and TO (the columns of the
% values to recode), padded with NaN to the most classes.
count = numel(from);
width = max(cellfun(@numel, from));
codec = struct('from', NaN(count, width), 'inner', NaN(count, max(width - 1, 1)), 'center', NaN(count, width), ...
               'bell', NaN(count, width), 'triangle', NaN(count, width));
for r = 1:count
  lower = to{r}(1, :);
  upper = to{r}(2, :);
  n = numel(from{r});
  center = (lower + upper) * 0.5;
  half = center - lower;
  spread = upper - lower;
  center(n) = upper(n);
  half(n) = upper(n) - lower(n);
  spread(n) = 2 * (upper(n) - lower(n));
  center(1) = lower(1);
  half(1) = upper(1) - lower(1);
  spread(1) = 2 * (upper(1) - lower(1));
  codec.from(r, 1:n) = from{r};
  codec.inner(r, 1:n - 1) = lower(2:n);
  codec.center(r, 1:n) = center;
  codec.bell(r, 1:n) = log(0.5) ./ (half .* half);
  codec.triangle(r, 1:n) = spread;
end
end

function [class, membership, side] = recode_values(x, codec, shape)
% qualitative_recode's triples of the values X, without its checks and
% warnings: within or outside the landmarks, NaN as the class -1. With one
% row of CODEC all values take it, else value i takes row i.
x = x(:);
missing = isnan(x);
% NaN landmarks (padding) are never reached.
j = 1 + sum(bsxfun(@ge, x, codec.inner), 2);
j(missing) = 1;
r = ones(size(x));
if size(codec.from, 1) > 1
  r = (1:numel(x))';
end
at = r + (j - 1) * size(codec.from, 1);
% A column, also when CODEC has one row.
look = @(table) reshape(table(at), [], 1);
distance = x - look(codec.center);
if shape == 0
  membership = exp(look(codec.bell) .* distance .^ 2);
else
  membership = 1 - abs(distance) ./ look(codec.triangle);
end
membership(distance == 0) = 1;
membership = max(membership, 0.5);
side = sign(distance);
class = look(codec.from);
class(missing) = -1;
membership(missing) = 1;
side(missing) = 0;
end

%!shared X, SAVED
%! SAVED = struct("names", {who("global")}, "values", {{}});
%! for i = 1:numel(SAVED.names)
%!   eval(sprintf("global %s; SAVED.values{i} = %s;", SAVED.names{i}, SAVED.names{i}));
%! endfor
%! clear -global
%! % y(t) follows u(t-1) through a dead zone; u is a sum of two waves.
%! u = sin((1:300)' * 0.7) + sin((1:300)' * 0.13);
%! y = [0; max(abs(u(1:end - 1)) - 0.5, 0) .* sign(u(1:end - 1))];
%! X = [y u];

%!test
%! % One step ahead: what qualitative_recode, qualitative_forecast and
%! % regenerate give, step by step, with missing values and values beyond
%! % the landmarks among the new rows.
%! model = qualitative_fit(X(1:200, :), "select", "quality", "qualms", 0, "max_complexity", 4);
%! new = X;
%! new([210 250], 2) = NaN;
%! new(260:262, 2) = [3; -4; 2.5];
%! new(270, 1) = NaN;
%! warning("off", "all", "local");
%! Y = qualitative_predict(model, new);
%! global miss_data memb_shape
%! miss_data = -1; memb_shape = 0;
%! c = zeros(size(new)); m = c; s = c;
%! for j = 1:2
%!   [c(:, j), m(:, j), s(:, j)] = qualitative_recode(new(:, j), model.from{j}, model.to{j}, 0, -1);
%! endfor
%! [fc, fm, fs] = qualitative_forecast(model.C, model.M, model.S, model.mask, c, m, s);
%! d = rows(model.mask);
%! expected = NaN(300, 1);
%! made = fc != -1;
%! expected(find(made) + d - 1) = regenerate(fc(made), fm(made), fs(made), model.from{1}, model.to{1});
%! assert(Y, expected);
%! clear -global

%!test
%! % Many equal distances: values on a coarse grid, 1,000 training rows in
%! % a few groups; the nearest rows are those of qualitative_forecast's full
%! % sort, the earlier row first among equal distances.
%! k = (1:1200)';
%! u = round(4 * mod(k * 0.6180339887, 1) * 4 - 8) / 4;
%! y = [0; round(10 * tanh(u(1:end - 1))) / 10];
%! Z = [y u];
%! warning("off", "all", "local");
%! model = qualitative_fit(Z(1:1000, :), "select", "quality", "qualms", 0, "max_complexity", 4, "classes", 3);
%! Y = qualitative_predict(model, Z);
%! global miss_data memb_shape
%! miss_data = -1; memb_shape = 0;
%! c = zeros(size(Z)); m = c; s = c;
%! for j = 1:2
%!   [c(:, j), m(:, j), s(:, j)] = qualitative_recode(Z(:, j), model.from{j}, model.to{j}, 0, -1);
%! endfor
%! for neighbors = [1 5]
%!   model.neighbors = neighbors;
%!   Y = qualitative_predict(model, Z);
%!   [fc, fm, fs] = qualitative_forecast(model.C, model.M, model.S, model.mask, c, m, s, "neighbors", neighbors);
%!   d = rows(model.mask);
%!   assert(Y(d:end), regenerate(fc, fm, fs, model.from{1}, model.to{1}));
%! endfor
%! clear -global

%!test
%! % The warnings, once a call each, and what INFO counts.
%! model = qualitative_fit(X(1:200, :));
%! new = X(1:200, :);
%! new(150:152, 2) = [3; -4; 2.5];
%! lastwarn("");
%! [~, info] = qualitative_predict(model, new);
%! [msg, id] = lastwarn();
%! assert(id, "qualitative_recode:outOfRange");
%! assert(regexp(msg, "^qualitative_predict: 3 values that the forecast reads lie outside the landmarks .*x2: 3 from -4 to 3"));
%! assert({info.out_of_range, info.missing, info.measured_future, info.reads}, {3, 0, false, {"x2"}});
%! new(120, 2) = NaN;
%! [~, info] = qualitative_predict(model, new);
%! [msg, id] = lastwarn();
%! assert({id, msg, info.missing}, {"qualitative_predict:missingClass", ...
%!                                  "qualitative_predict: 1 forecasts read a missing value (NaN) and are NaN", 1});
%! lastwarn("");
%! [~, info] = qualitative_predict(model, X(1:200, :));
%! assert(lastwarn(), "");
%! % A mask that reads u at the time of the output says so.
%! model = qualitative_fit(X(1:200, :), "same_time", 2, "depth", 2, "select", "quality");
%! assert(model.mask, [0 0; 1 -1]);
%! [~, info] = qualitative_predict(model, X(201:end, :));
%! [msg, id] = lastwarn();
%! assert(id, "qualitative_predict:measuredFuture");
%! assert(msg, ["qualitative_predict: the forecast of each row reads the measured x2 of that row (inputs at the " ...
%!              "same time as the output): a forecast given those values, not from the past alone"]);
%! assert(info.measured_future);

%!test
%! % Many steps ahead: a column the mask reads after the last row of X is
%! % forecast by its own model, or given as a known future value, or the
%! % call fails.
%! model = qualitative_fit(X(1:200, :));
%! assert(model.mask, [0 0; 0 -1; 1 0]);
%! fail("qualitative_predict(model, X(1:200, :), 3)", "reads x2 after the last row of X");
%! % One step reads only measured rows.
%! one = qualitative_predict(model, X(1:200, :), 1);
%! rolling = qualitative_predict(model, X(1:201, :));
%! assert(one, rolling(201));
%! % Known future values of u: the same forecasts as one step ahead of them.
%! known = qualitative_predict(model, X(1:200, :), 5, "future", [NaN(5, 1), X(201:205, 2)]);
%! rolling = qualitative_predict(model, X(1:205, :));
%! assert(known, rolling(201:205), 1e-12);
%! fail("qualitative_predict(model, X(1:200, :), 5, ""future"", [NaN(5, 1), [X(201:203, 2); NaN(2, 1)]])", "noFuture|after the last row");
%! % A system of models forecasts u too.
%! model = qualitative_fit(X(1:200, :), "system", true);
%! Y = qualitative_predict(model, X(1:200, :), 10);
%! assert(size(Y), [10 1]);
%! assert(all(isfinite(Y)));
%! % Its forecast of u(201) is what the forecast of y(202) reads.
%! u_hat = qualitative_predict(model.system{1}, X(1:200, :), 1);
%! alone = model;
%! alone.system = {};
%! Y2 = qualitative_predict(alone, X(1:200, :), 2, "future", [NaN u_hat; NaN NaN]);
%! assert(Y2, Y(1:2));

%!test
%! % A series that repeats every three steps; differences add up again.
%! x = repmat([1; 5; 3], 20, 1);
%! model = qualitative_fit(x, "depth", 2);
%! assert(qualitative_predict(model, x(1:4))', [NaN 5 3 1]);
%! assert(qualitative_predict(model, x(1:4), 5)', [5 3 1 5 3]);
%! % A rising line of slope 0.5 plus the repeat: modelled by differences the
%! % forecast rises as the line does; without differences the values read
%! % leave the training range, and the forecast warns.
%! t = (1:90)';
%! z = 0.5 * t + repmat([0; 2; 3], 30, 1);
%! rising = qualitative_fit(z(1:60), "differences", true, "depth", 2);
%! assert(qualitative_predict(rising, z(1:60), 30), z(61:90), 1e-9);
%! flat = qualitative_fit(z(1:60), "depth", 2, "differences", false, "value", "triples");
%! lastwarn("");
%! Y = qualitative_predict(flat, z(1:70));
%! above = sum(z(1:69) > max(z(1:60)));
%! assert(above > 0);
%! assert(regexp(lastwarn(), sprintf("^qualitative_predict: %d values that the forecast reads lie outside", above)));
%! % The neighbors alone cannot leave the training range; here the fit
%! % forecasts by the autoregression it is combined with, which follows the
%! % line beyond it.
%! assert(flat.combine.weight, 0);
%! assert(Y(61:70), z(61:70), 1e-6);
%! alone = flat;
%! alone.combine = [];
%! assert(max(qualitative_predict(alone, z(1:70))) <= max(z(1:60)) + 1);

%!test
%! % Forecasts from measured values: one neighbor of a training row is the
%! % row itself, so the forecast of each training row is its measured
%! % value, with or without a linear part and differences; many steps
%! % ahead forecast as one step ahead does.
%! warning("off", "all", "local");
%! for linear = {"none", "own", "mask", "candidates"}
%!   for differences = [false true]
%!     model = qualitative_fit(X(1:200, :), "value", "measured", "linear", linear{1}, "neighbors", 1, ...
%!                             "differences", differences, "budget", 1);
%!     Y = qualitative_predict(model, X(1:200, :));
%!     t = model.rows(model.rows > rows(model.mask) + 12);
%!     assert(Y(t), X(t, 1), 1e-12);
%!     assert(qualitative_predict(model, X(1:230, :), 1), qualitative_predict(model, X(1:231, :))(231), 1e-12);
%!   endfor
%! endfor
%! % Weighted as the rule weighs them: five neighbors, a weighted mean.
%! model = qualitative_fit(X(1:200, :), "value", "measured", "linear", "none", "neighbors", 5, "budget", 1);
%! Y = qualitative_predict(model, X);
%! assert(all(isfinite(Y(201:end))));
%! assert(min(Y(201:end)) >= min(X(1:200, 1)) && max(Y(201:end)) <= max(X(1:200, 1)));

%!test
%! % The globals are put back as they were, declared or not.
%! clear -global
%! global miss_data
%! miss_data = "mine";
%! model = qualitative_fit(X(1:100, :), "select", "quality");
%! qualitative_predict(model, X);
%! qualitative_predict(model, X(1:50, :), 1);
%! assert(who("global"), {"miss_data"});
%! assert(miss_data, "mine");
%! clear -global

%!test
%! % Forecasts that read a combination of input classes that no training row
%! % has: one warning with their count, and INFO.unseen marks them. The
%! % training rows never have a and b both above 0; the new rows do.
%! k = (1:400)';
%! a = sin(k * 0.7);
%! b = cos(k * 1.3);
%! top = a > 0 & b > 0 & k <= 300;
%! b(top) = -b(top);
%! Z = [[0; a(1:end - 1) .* b(1:end - 1)], a, b];
%! model = qualitative_fit(Z(1:300, :), "select", "quality", "depth", 2, "inputs", [2 3], "landmarks", "width");
%! assert(model.mask, [0 -1 -2; 1 0 0]);
%! lastwarn("");
%! [~, info] = qualitative_predict(model, Z(301:end, :));
%! c = zeros(100, 2);
%! for j = 1:2
%!   c(:, j) = qualitative_recode(Z(301:end, j + 1), model.from{j + 1}, model.to{j + 1}, 0, -1);
%! endfor
%! expected = [false; ! ismember(c(1:end - 1, :), model.C(:, 1:2), "rows")];
%! assert(info.unseen, expected);
%! assert(sum(expected) > 0);
%! [msg, id] = lastwarn();
%! assert(id, "qualitative_predict:unseenState");
%! assert(strncmp(msg, sprintf("qualitative_predict: %d forecasts read a combination of input classes", sum(expected)), 66));
%! % Many steps: a row for each step.
%! [~, info] = qualitative_predict(model, Z(1:300, :), 2, "future", [NaN 1 1; NaN NaN NaN]);
%! assert(info.unseen, [false; true]);
%! [~, info] = qualitative_predict(model, Z(1:300, :), 2, "future", [NaN -1 -1; NaN NaN NaN]);
%! assert(info.unseen, [false; false]);

%!test
%! % The out-of-range hint fits the case: differences for a trending column
%! % that is not modelled by them; nothing for one that does not trend; for
%! % one modelled by its differences, that its increments left their range.
%! t = (1:120)';
%! wave = sin(t * 0.9);
%! cases = {0.05 * t + wave, false, 15, "trends in the training rows and is better modelled by differences"
%!          wave,            false, 3,  ""
%!          0.05 * t + wave, true,  15, "the increments of x1, which are modelled already"};
%! for i = 1:rows(cases)
%!   [x, differences, jump, hint] = cases{i, :};
%!   model = qualitative_fit(x(1:100), "depth", 2, "differences", differences);
%!   new = x;
%!   new(110) = new(109) + jump;
%!   lastwarn("");
%!   qualitative_predict(model, new);
%!   [msg, id] = lastwarn();
%!   assert(id, "qualitative_recode:outOfRange");
%!   if (isempty(hint))
%!     assert(regexp(msg, "stay?s? within the training range$"));
%!   else
%!     assert(! isempty(strfind(msg, hint)), "case %d: %s", i, msg);
%!   endif
%! endfor

%!error id=qualitative_predict:usage qualitative_predict(1)
%!error id=qualitative_predict:usage qualitative_predict(1, 2, 3, "future")
%!error id=qualitative_predict:badModel qualitative_predict(struct("mask", 1), [1 2])
%!error id=qualitative_predict:badX qualitative_predict(qualitative_fit(X(1:100, :)), X(:, 1))
%!error id=qualitative_predict:badSteps qualitative_predict(qualitative_fit(X(1:100, :)), X, 0)
%!error id=qualitative_predict:badSteps qualitative_predict(qualitative_fit(X(1:100, :)), X, 1.5)
%!error id=qualitative_predict:badOption qualitative_predict(qualitative_fit(X(1:100, :)), X, [], "future", 1)
%!error id=qualitative_predict:badOption qualitative_predict(qualitative_fit(X(1:100, :)), X, 2, "known", 1)
%!error id=qualitative_predict:badFuture qualitative_predict(qualitative_fit(X(1:100, :)), X, 2, "future", ones(3, 2))
%!error id=qualitative_predict:badX qualitative_predict(qualitative_fit(X(1:100, :)), X(1, :), 1)

%!test
%! % The globals of the session are back as they were.
%! clear -global
%! for i = 1:numel(SAVED.names)
%!   eval(sprintf("global %s; %s = SAVED.values{i};", SAVED.names{i}, SAVED.names{i}));
%! endfor

%!demo
%! % A daily cycle of twelve hours: one step ahead of every measured hour,
%! % and the 24 hours after the last.
%! hour = (1:120)';
%! temperature = 20 + 5 * sin(2 * pi * hour / 12) + 0.3 * cos(hour * 7);
%! model = qualitative_fit(temperature(1:96), "depth", 4);
%! one = qualitative_predict(model, temperature);
%! ahead = qualitative_predict(model, temperature(1:96), 24);
%! plot(hour, temperature, "k.-", hour, one, "bo", hour(97:120), ahead, "r^-");
%! legend("measured", "one hour ahead of the measured hours", "1 to 24 hours ahead of hour 96");
