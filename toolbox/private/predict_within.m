function [Y, info] = predict_within(caller, model, X, steps, future, origins, lead)
% PREDICT_WITHIN  The forecasts of qualitative_predict(MODEL, X, STEPS,
% "future", FUTURE) (STEPS 0: one step ahead of every row of X; FUTURE
% STEPS x n, NaN where not known) and its INFO but reads, without its
% checks and warnings, for CALLER, which has checked MODEL and X and set
% the globals miss_data and memb_shape where a model regenerates triples: a
% validation forecasting from many origins checks the model once. Errors
% have CALLER's identifiers.
%
% With ORIGINS (rows of X) and LEAD: the forecasts of STEPS steps from each
% origin o, as predict_within(CALLER, MODEL, X(max(1, o - LEAD + 1):o, :),
% h, NaN(h, n)) gives them for h = min(STEPS, rows(X) - o), all origins at
% once: Y is origins x STEPS x outputs (NaN beyond h), INFO.unseen origins x
% STEPS, and INFO.out_of_range and range_columns the sums and union of
% those of the origins (FUTURE is not read).
if nargin > 5
  [Y, info] = many_origins(caller, model, X, steps, origins, lead);
elseif steps == 0
  [Y, info] = one_step(model, X);
else
  [Y, info] = many_steps(caller, model, X, steps, future);
end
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
info = count_out_of_range(info, model, Z, read, find(any(read, 1)));
% A row that reads the class -1 (a NaN value) gives no forecast.
made = ~any(class == -1, 2);
info.missing = sum(~made);
values = NaN(numel(t), outputs);
[values(made, :), unseen] = forecast_values(model, class(made, :), membership(made, :), side(made, :), X, t(made));
info.unseen(t(made)) = unseen;
Y(t, :) = values;
info.missing = info.missing + sum(made & any(isnan(Y(t, :)), 2));
end

function [Y, info] = many_steps(caller, model, X, steps, future)
% Forecasts of the STEPS rows after X: the models step by step, those of
% other columns (past values only) before the model of the outputs.
models = [model.system, {model}];
n = size(X, 2);
T = size(X, 1);
[L, known] = checked_rows(caller, model, models, X, steps, future);

info = struct('out_of_range', 0, 'missing', 0, 'measured_future', false, 'range', {{}}, ...
              'range_columns', zeros(1, 0), 'unseen', false(steps, 1));
codecs = cell(size(models));
for m = 1:numel(models)
  layout = models{m}.layout;
  codecs{m} = recoder(models{m}.from(layout.in_col), models{m}.to(layout.in_col));
end
read = false(size(L));
rows_L = size(L, 1);
% What each step reads, worked out once: a step costs little more than
% its neighbor search.
plans = cell(size(models));
for m = 1:numel(models)
  plans{m} = step_plan(models{m}, rows_L);
end
missing_forecasts = 0;
for k = 1:steps
  t = T + k;
  for m = 1:numel(models)
    sub = models{m};
    plan = plans{m};
    % The values the mask reads, and their increments where differences
    % are modelled.
    at = t + plan.at;
    value = L(at);
    read(at) = true;
    step = plan.step;
    if plan.any_step
      value(step) = value(step) - L(at(step) - 1);
      read(at(step) - 1) = true;
    end
    [class, membership, side] = recode_values(value, codecs{m}, sub.shape);
    class = class';
    membership = membership';
    side = side';
    for o = 1:numel(sub.output)
      c = sub.layout.out_col(o);
      if m < numel(models) && known(t, c)
        continue;
      end
      value = NaN;
      if all(class ~= -1)
        if m == numel(models)
          [value, unseen] = forecast_values(sub, class, membership, side, L, t, plan);
          info.unseen(k) = info.unseen(k) || unseen;
        else
          value = forecast_values(sub, class, membership, side, L, t, plan);
        end
        value = value(o);
      end
      if isnan(value) && m == numel(models)
        missing_forecasts = missing_forecasts + 1;
      end
      L(t, c) = value;
    end
  end
end
info = count_read_out_of_range(info, models, L, read & known);
info.missing = missing_forecasts;
Y = L(T + 1:T + steps, model.output);
end

function [L, known] = checked_rows(caller, model, models, X, steps, future)
% The rows L = [X; FUTURE] that a forecast of STEPS steps of MODEL (its
% system and itself, MODELS) fills, the outputs of MODEL not known, and
% where they are KNOWN (X and FUTURE's values); ends the call where a
% column the masks read after the last row of X is neither forecast nor
% known (noFuture) or X holds fewer rows than they read (badX).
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
      error([caller, ':noFuture'], ...
            ['%s: a forecast of %d steps reads %s after the last row of X; fit the model with ' ...
             '"system", true to forecast them too, or give their known future values with "future", F'], ...
            caller, steps, strjoin(unique(missing), ', '));
    end
  end
end
if T < need
  error([caller, ':badX'], '%s: X must hold at least the %d rows that the masks read', caller, need);
end
end

function [Y, info] = many_origins(caller, model, X, horizon, origins, lead)
% The forecasts of many_steps from every origin of ORIGINS at once, each
% origin's rows in a block of its own: NaN rows (more than any forecast
% reads before its window, so that a read before the window is missing as
% it is before the first row of X), the LEAD rows of its window (those
% before row 1 of X missing), then its forecasts. Each step forecasts the
% rows of every origin that still has that step with one call of each
% model; a row's forecast is the one many_steps makes of it alone, as each
% is computed row by row (the neighbors of its own training group, its
% linear parts' terms in the same order).
T = size(X, 1);
n = size(X, 2);
count = numel(origins);
origins = origins(:);
last_step = min(horizon, T - origins);
% The first origin reads the most steps and the fewest rows: its checks
% end the call with many_steps's errors where any origin's would.
first = origins(1);
models = [model.system, {model}];
checked_rows(caller, model, models, X(max(1, first - lead + 1):first, :), last_step(1), NaN(last_step(1), n));
pad = lead + 2;
at_origin = pad + lead;
R = at_origin + horizon;
base = (0:count - 1)' * R;
L = NaN(R * count, n);
known = false(R * count, n);
for w = 0:lead - 1
  source = origins - w;
  ok = source >= 1;
  rows = at_origin - w + base(ok);
  L(rows, :) = X(source(ok), :);
  known(rows, :) = true;
end
read = false(R * count, n);
codecs = cell(size(models));
for m = 1:numel(models)
  sub = models{m};
  codecs{m} = cell(1, numel(sub.layout.in_row));
  for e = 1:numel(sub.layout.in_row)
    c = sub.layout.in_col(e);
    codecs{m}{e} = recoder(sub.from(c), sub.to(c));
  end
end
info = struct('out_of_range', 0, 'missing', 0, 'measured_future', false, 'range', {{}}, ...
              'range_columns', zeros(1, 0), 'unseen', false(count, horizon));
outputs = numel(model.output);
Y = NaN(count, horizon, outputs);
for k = 1:horizon
  active = find(last_step >= k);
  t = at_origin + k + base(active);
  for m = 1:numel(models)
    sub = models{m};
    layout = sub.layout;
    inputs = numel(layout.in_row);
    [class, membership, side] = deal(zeros(numel(t), inputs));
    % The values the mask reads, and their increments where differences
    % are modelled.
    for e = 1:inputs
      c = layout.in_col(e);
      at = t - (layout.depth - layout.in_row(e));
      value = L(at, c);
      read(at, c) = true;
      if sub.differences(c)
        value = value - L(at - 1, c);
        read(at - 1, c) = true;
      end
      [class(:, e), membership(:, e), side(:, e)] = recode_values(value, codecs{m}{e}, sub.shape);
    end
    made = all(class ~= -1, 2);
    values = NaN(numel(t), numel(sub.output));
    if any(made)
      if m == numel(models)
        [values(made, :), unseen] = forecast_values(sub, class(made, :), membership(made, :), side(made, :), L, t(made));
        info.unseen(active(made), k) = unseen;
      else
        values(made, :) = forecast_values(sub, class(made, :), membership(made, :), side(made, :), L, t(made));
      end
    end
    for o = 1:numel(sub.output)
      L(t, layout.out_col(o)) = values(:, o);
    end
  end
  Y(active, k, :) = reshape(L(t, model.output), [], 1, outputs);
end
info = count_read_out_of_range(info, models, L, read & known);
end

function [values, unseen] = forecast_values(model, class, membership, side, L, t, plan)
% The forecasts of the outputs (in the order of model.output) of the rows
% T of the measured values L, from the input triples of those rows: the
% regenerated triples of the neighbors, or the weighted mean of their
% measured values with the linear part added; where differences are
% modelled, added to the value of the row before; combined with the fit's
% simple forecast (combined). UNSEEN is true where no training row has the
% row's input classes. PLAN, of step_plan, forecasts the one row T of many
% steps ahead.
if nargin < 7
  plan = [];
end
outputs = numel(model.output);
values = NaN(numel(t), outputs);
unseen = false(numel(t), 1);
if isempty(t)
  return;
end
combine = isfield(model, 'combine') && ~isempty(model.combine);
if combine
  [a, w, alone] = simple_forecast(model, L, t, plan);
  if alone
    % Every forecast is the simple one alone (weight 0, or beyond the range
    % of the training rows): the neighbors' forecast would be discarded.
    values = a;
    if nargout > 1
      unseen = unseen_classes(model.index, class);
    end
    return;
  end
end
if isfield(model, 'value') && strcmp(model.value, 'measured')
  [~, ~, ~, near, weight, unseen] = neighbors_forecast(model.index, class, membership, side, model.neighbors);
  values = neighbor_mean(model.index.out_value, near, weight, model.neighbors);
  if ~isempty(model.linear)
    if isempty(plan)
      values = values + linear_values(model.linear, L, t, model.differences);
    else
      values = values + linear_step(plan.linear, L, t);
    end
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
if combine
  values = combined(a, w, values);
end
end

function unseen = unseen_classes(index, class)
% Whether no training row has the input classes of each row of CLASS: none
% of the groups of INDEX has them.
if size(class, 1) == 1
  unseen = ~any(all(bsxfun(@eq, index.keys, class), 2));
else
  unseen = ~ismember(class, index.keys, 'rows');
end
end

function [a, w, alone] = simple_forecast(model, L, t, plan)
% The fit's simple forecast a of the rows T (a linear part on the outputs'
% own lags, an autoregression or the training mean, as the level of each
% output) and, in a cell by output, the weight w of the qualitative
% forecast q in a + w (q - a): the fit's weight, 0 where a forecasts a
% modelled value (level or increment) outside the range of the training
% rows widened by its held-out error, which the neighbors' values cannot
% reach. ALONE is true where every forecast is a alone (w 0, a not NaN).
part = model.combine;
t = t(:);
if isempty(plan)
  a = linear_values(part.linear, L, t, part.differences);
else
  a = linear_step(plan.base, L, t);
end
outputs = numel(model.output);
w = cell(1, outputs);
alone = true;
for o = 1:outputs
  c = model.output(o);
  if part.differences(c)
    a(:, o) = a(:, o) + L(t - 1, c);
  end
  z = a(:, o);
  if model.differences(c)
    z = z - L(t - 1, c);
  end
  w{o} = part.weight(ones(numel(t), 1), :);
  w{o}(z < part.low(o) | z > part.high(o)) = 0;
  alone = alone && all(w{o}(:) == 0) && ~any(isnan(a(:, o)));
end
end

function values = combined(a, weights, values)
% The forecast a + w (q - a) of the qualitative forecasts VALUES (q) and
% the simple forecast A with the WEIGHTS of simple_forecast: a alone where
% w is 0, q alone where w is 1, and q where a reads rows before the first
% of L (NaN).
for o = 1:size(a, 2)
  w = weights{o};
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

function plan = step_plan(model, rows)
% What a forecast of MODEL of row t of the measured values L (ROWS rows)
% reads, as many steps ahead read it: L(t + at), the increments where STEP
% is true; its linear part and the linear part of its simple forecast, as
% linear_step reads them.
layout = model.layout;
plan.at = layout.in_row - layout.depth + (layout.in_col - 1) * rows;
plan.step = model.differences(layout.in_col);
plan.any_step = any(plan.step);
plan.linear = [];
if isfield(model, 'linear') && ~isempty(model.linear)
  plan.linear = linear_plan(model.linear, model.differences, rows);
end
plan.base = [];
if isfield(model, 'combine') && ~isempty(model.combine)
  plan.base = linear_plan(model.combine.linear, model.combine.differences, rows);
end
end

function plan = linear_plan(linear, differences, rows)
% The linear parts LINEAR (see linear_values) of the one row t of the
% measured values L (ROWS rows) as linear_step reads them: for each output,
% the values L(t + offset(j)), less L(t + offset(j) - 1) where back(j) is 1
% (a difference), missing where t - lag(j) < 1 + back(j).
plan = struct('constant', cell(1, numel(linear)), 'coefficients', [], 'lag', [], 'offset', [], 'back', [], ...
              'lags', 0, 'inside', 1, 'any_back', false);
for o = 1:numel(linear)
  part = linear(o);
  lag = reshape(part.lag, 1, []);
  column = reshape(part.column, 1, []);
  plan(o).constant = part.coefficients(1);
  plan(o).coefficients = part.coefficients;
  plan(o).lag = lag;
  plan(o).offset = -lag + (column - 1) * rows;
  plan(o).back = double(reshape(differences(column), 1, []));
  plan(o).lags = numel(lag);
  % From this row on every value read lies within L.
  plan(o).inside = max([1, lag + plan(o).back + 1]);
  plan(o).any_back = any(plan(o).back);
end
end

function value = linear_step(plan, L, t)
% linear_values of the one row T, from its linear_plan: the same terms
% added in the same order.
value = NaN(1, numel(plan));
for o = 1:numel(plan)
  p = plan(o);
  total = p.constant;
  if p.lags > 0
    where = t + p.offset;
    if t >= p.inside
      z = L(where);
    else
      ok = t - p.lag >= 1 + p.back;
      z = NaN(1, p.lags);
      z(ok) = L(where(ok));
    end
    if p.any_back
      step = p.back > 0;
      z(step) = z(step) - L(where(step) - 1);
    end
    for j = 1:p.lags
      total = total + p.coefficients(j + 1) * z(j);
    end
  end
  value(o) = total;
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

function info = count_read_out_of_range(info, models, L, read)
% Each value of L that READ marks counts once (an origin, where L holds
% several), with the landmarks of the first model that reads its column,
% the model of the outputs first.
counted = false(1, size(L, 2));
for m = [numel(models), 1:numel(models) - 1]
  columns = unique(models{m}.layout.in_col(:)');
  columns = columns(~counted(columns));
  counted(columns) = true;
  info = count_out_of_range(info, models{m}, modelled_values(L, models{m}.differences), read, columns);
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
gaps = any(missing);
if gaps
  j(missing) = 1;
end
if size(codec.from, 1) > 1
  at = (1:numel(x))' + (j - 1) * size(codec.from, 1);
else
  at = j;
end
% Columns, also when CODEC has one row.
distance = x - reshape(codec.center(at), [], 1);
if shape == 0
  membership = exp(reshape(codec.bell(at), [], 1) .* distance .^ 2);
else
  membership = 1 - abs(distance) ./ reshape(codec.triangle(at), [], 1);
end
membership(distance == 0) = 1;
membership = max(membership, 0.5);
side = sign(distance);
class = reshape(codec.from(at), [], 1);
if gaps
  class(missing) = -1;
  membership(missing) = 1;
  side(missing) = 0;
end
end

