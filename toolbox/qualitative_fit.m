function model = qualitative_fit(X, varargin)
%QUALITATIVE_FIT  Qualitative model of measured time series, chosen for forecasting.
%
%   MODEL = qualitative_fit(X)
%   MODEL = qualitative_fit(X, NAME, VALUE, ...)
%
%   Fits a model that forecasts one column of the measured values X (by
%   default the first) from the rows before: it chooses the landmarks of
%   every column from X, recodes X into qualitative triples, builds a
%   candidate mask that reads every column at the DEPTH-1 rows before the
%   output, searches the best mask of each complexity level with
%   mexquendel, picks among them the one with the smallest one-step error
%   on a held-out tail of X, and builds the model of that mask over all
%   rows of X with brastow. qualitative_predict forecasts with MODEL, and
%   qualitative_validate scores it against simple baselines.
%
%   The globals that the MEX files read (qualms, repo, meth_search,
%   miss_data, memb_shape, valida_dat) are set here and put back as they
%   were when the call ends, also on an error; search_threads is left as
%   it is.
%
%   Inputs
%     X    T x n   measured values: one row per time step, oldest first, one
%                  column per variable; NaN is a missing value.
%
%   Options (name, value)
%     "output"          the column(s) to forecast. Default 1.
%     "depth"           rows of the mask: the output at row t is explained
%                       by rows t-DEPTH+1 to t-1. Default 3 (two steps back).
%     "inputs"          the columns the mask may read. Default all.
%     "same_time"       columns the mask may also read at the time of the
%                       output (row t): the model then explains the output
%                       by values measured at the same time, and every
%                       forecast needs them (qualitative_predict warns or
%                       asks for them). Default none; true: every input
%                       column that is not an output.
%     "classes"         classes per column, a scalar or one per column.
%                       Default 3.
%     "landmarks"       "frequency" (default) or "width", as
%                       qualitative_landmarks takes them; the landmarks
%                       come from the rows the model is fitted on.
%     "differences"     columns modelled by their differences x(t)-x(t-1):
%                       the model forecasts increments, and
%                       qualitative_predict adds them up again. Use it for
%                       a trending series, whose future values leave the
%                       range of the past ones (which landmarks cannot
%                       cover). Default none; true: every column.
%     "max_complexity"  the largest number of mask entries searched,
%                       outputs included. Default: the outputs plus 3.
%     "select"          "holdout" (default): among the best masks of all
%                       levels, and of both quality formulas of QUALMS, the
%                       one with the smallest one-step mean absolute error
%                       on the last HOLDOUT part of the rows, searched and
%                       modelled on the rows before them; the model is then
%                       built again on all rows. "quality": the best mask of
%                       the search on all rows, with the first formula of
%                       QUALMS.
%     "holdout"         the part of the rows held out, between 0 and 1.
%                       Default 0.25.
%     "qualms"          the quality formulas tried, as the global qualms:
%                       0 complexity-weighted, 1 observation-weighted.
%                       Default [0 1].
%     "system"          true: also fit a model for every other column that
%                       the mask reads (and those their masks read), past
%                       values only, so that qualitative_predict can
%                       forecast many steps ahead without known future
%                       values. Default false.
%     "neighbors"       neighbors of a forecast (qualitative_forecast).
%                       Default 5.
%     "shape"           0 bell (default), 1 triangle membership functions.
%     "names"           names of the columns, a cell array of text. Default
%                       "x1", "x2", ...
%     "report"          true: mexquendel appends its log to REPORT.DAT in
%                       the current folder. Default false.
%
%   Output: a struct with the fields
%     names, output, depth, shape, neighbors, differences (1 x n logical)
%     from, to          1 x n cells: the classes and landmarks of every
%                       column (of the differences where they are modelled)
%     candidates        the candidate mask; mask: the mask chosen
%     qualms            the quality formula of the chosen mask
%     quality           the quality of each level's best mask of that search
%     level_masks       1 x L cell: each level's best mask
%     selection         struct with fields qualms, level, mae, quality,
%                       mask: one entry per mask scored on the held-out rows
%                       (empty with "select", "quality"), and rows, the
%                       rows held out
%     C, M, S           the training triples: brastow's model over all rows
%     rows              the row of X of each row of C (the time of the outputs)
%     layout            rows and columns of the mask's inputs and outputs
%     index             the training rows grouped by their input classes
%     X                 the measured values the model was fitted on
%     options           the options of the call
%     system            cell of the models of other columns ("system")
%
%   A mask that reads inputs at the time of the output gives the warning
%   qualitative_fit:sameTime. Errors have identifiers
%   qualitative_fit:<reason>: usage, badX, badOption, tooFewRows, noMask.
%
%   Example: a measured input u drives y through a dead zone
%     u = sin((1:300)' * 0.7) + sin((1:300)' * 0.13);
%     y = [0; max(abs(u(1:end - 1)) - 0.5, 0) .* sign(u(1:end - 1))];
%     X = [y u];
%     model = qualitative_fit(X(1:240, :), 'names', {'y', 'u'});
%     model.mask                             % [0 0; 0 -1; 1 0]: y(t) from u(t-1)
%     Y = qualitative_predict(model, X);     % each row one step ahead
%     qualitative_validate(model, X(241:end, :))
%
%   See also QUALITATIVE_PREDICT, QUALITATIVE_VALIDATE, MEXQUENDEL, BRASTOW,
%   QUALITATIVE_FORECAST.

if nargin < 1 || mod(nargin - 1, 2) ~= 0
  error('qualitative_fit:usage', 'qualitative_fit: call as qualitative_fit(X [, NAME, VALUE ...])');
end
if ~(isnumeric(X) || islogical(X)) || ~isreal(X) || ~ismatrix(X) || isempty(X) || issparse(X)
  error('qualitative_fit:badX', 'qualitative_fit: X must be a real matrix with a row per time step and a column per variable');
end
X = double(X);
options = read_options(varargin, size(X, 2));
check_fit_sizes(options, size(X, 1));
% The globals the MEX files read; put back when the call ends.
restore = set_globals({'qualms', 'repo', 'meth_search', 'miss_data', 'memb_shape', 'valida_dat'}, ...
                      {options.qualms(1), double(options.report), 1, -1, options.shape, 0}); %#ok<NASGU>

model = fit_one(X, options.output, options, options.same_time);
model.system = {};
same = model.layout.in_col(model.layout.in_row == model.depth);
if ~isempty(same)
  warning('qualitative_fit:sameTime', ...
          ['qualitative_fit: the mask explains %s by %s measured at the same time; every forecast needs those ' ...
           'values: measured ones (qualitative_predict warns), known future ones or forecasts ("system")'], ...
          strjoin(options.names(options.output), ', '), strjoin(options.names(unique(same(:)')), ', '));
end
if options.system
  covered = options.output;
  pending = setdiff(read_columns(model), covered);
  while ~isempty(pending)
    column = pending(1);
    sub = fit_one(X, column, options, []);
    sub.system = {};
    model.system{end + 1} = sub;
    covered = [covered, column];
    pending = setdiff(union(pending, read_columns(sub)), covered);
  end
end
end

function options = read_options(args, n)
options = struct('output', 1, 'depth', 3, 'inputs', 1:n, 'same_time', [], 'classes', 3, ...
                 'landmarks', 'frequency', 'differences', [], 'max_complexity', [], 'select', 'holdout', ...
                 'holdout', 0.25, 'qualms', [0 1], 'system', false, 'neighbors', 5, 'shape', 0, ...
                 'names', {{}}, 'report', false);
is_columns = @(v) isnumeric(v) && isreal(v) && all(v(:) == fix(v(:))) && all(v(:) >= 1) && all(v(:) <= n);
is_whole = @(v, low) isnumeric(v) && isreal(v) && isscalar(v) && v == fix(v) && v >= low && isfinite(v);
for i = 1:2:numel(args)
  [name, value] = args{i:i + 1};
  name = from_string(name);
  value = from_string(value);
  if ~ischar(name)
    error('qualitative_fit:badOption', 'qualitative_fit: option names must be text');
  end
  name = lower(name);
  ok = true;
  check_option_kind('qualitative_fit', name, value, {'landmarks', 'select'}, {'names'});
  switch name
    case 'output'
      ok = is_columns(value) && ~isempty(value) && numel(unique(value)) == numel(value);
      value = double(value(:)');
    case 'depth'
      ok = is_whole(value, 2);
      value = double(value);
    case 'inputs'
      ok = is_columns(value) && ~isempty(value);
      value = unique(double(value(:)'));
    case {'same_time', 'differences'}
      if islogical(value) && isscalar(value)
        % true: all columns, resolved below; false: none.
        value = repmat(Inf, 1, double(value));
      else
        ok = isempty(value) || is_columns(value);
        value = unique(double(value(:)'));
      end
    case 'classes'
      ok = isnumeric(value) && isreal(value) && any(numel(value) == [1, n]) && ...
           all(value(:) == fix(value(:))) && all(value(:) >= 1) && all(isfinite(value(:)));
      value = double(value(:)');
    case 'landmarks'
      ok = ischar(value) && any(strcmp(value, {'frequency', 'width'}));
    case 'max_complexity'
      ok = isempty(value) || is_whole(value, 2);
      value = double(value);
    case 'select'
      ok = ischar(value) && any(strcmp(value, {'holdout', 'quality'}));
    case 'holdout'
      ok = isnumeric(value) && isreal(value) && isscalar(value) && value > 0 && value < 1;
      value = double(value);
    case 'qualms'
      ok = isnumeric(value) && isreal(value) && ~isempty(value) && all(isfinite(value(:)));
      value = double(value(:)');
    case {'system', 'report'}
      ok = is_flag(value);
      value = ok && value ~= 0;
    case 'neighbors'
      ok = is_whole(value, 1);
      value = double(value);
    case 'shape'
      ok = isnumeric(value) && isscalar(value) && (value == 0 || value == 1);
      value = double(value);
    case 'names'
      ok = iscellstr(value) && numel(value) == n;
      value = value(:)';
    otherwise
      error('qualitative_fit:badOption', 'qualitative_fit: unknown option "%s"', name);
  end
  if ~ok
    error('qualitative_fit:badOption', 'qualitative_fit: invalid value of option "%s"', name);
  end
  options.(name) = value;
end
if isequal(options.same_time, Inf)
  options.same_time = setdiff(options.inputs, options.output);
end
if isequal(options.differences, Inf)
  options.differences = 1:n;
end
if isempty(options.max_complexity)
  options.max_complexity = numel(options.output) + 3;
end
if isscalar(options.classes)
  options.classes = repmat(options.classes, 1, n);
end
if isempty(options.names)
  options.names = arrayfun(@(j) sprintf('x%d', j), 1:n, 'UniformOutput', false);
end
if any(ismember(options.output, options.same_time))
  error('qualitative_fit:badOption', 'qualitative_fit: an output column cannot be read at its own time ("same_time")');
end
end

function model = fit_one(X, output, options, same_time)
% The model of the columns OUTPUT: landmarks, mask and training triples.
[T, n] = size(X);
depth = options.depth;
modelled = false(1, n);
modelled(options.differences) = true;
Z = modelled_values(X, modelled);

% Past-only candidates: every input column at every row before the last;
% in the last row the outputs and the inputs asked for at the same time.
candidates = zeros(depth, n);
candidates(1:depth - 1, options.inputs) = -1;
candidates(depth, same_time) = -1;
candidates(depth, output) = 1:numel(output);

model = struct('names', {options.names}, 'output', output, 'depth', depth, 'shape', options.shape, ...
               'neighbors', options.neighbors, 'differences', modelled);
selection = struct('qualms', zeros(0, 1), 'level', zeros(0, 1), 'mae', zeros(0, 1), 'quality', zeros(0, 1), ...
                   'mask', {cell(0, 1)}, 'rows', zeros(0, 1));
if strcmp(options.select, 'holdout')
  split = floor((1 - options.holdout) * T);
  if split < depth + 1 || T - split < 1
    error('qualitative_fit:tooFewRows', ...
          'qualitative_fit: X has too few rows (%d) to hold out %g of them beside a mask of depth %d', ...
          T, options.holdout, depth);
  end
  % Landmarks of the rows before the held-out ones, so that the choice sees
  % what a forecast of new rows sees.
  [from, to, C, M, S] = recode_all(Z, 1:split, options);
  best = Inf;
  for q = options.qualms
    [~, ~, ~, quality, masks] = search(C(1:split, :), M(1:split, :), candidates, options, q);
    for level = 1:numel(quality)
      mask = masks(:, (level - 1) * n + (1:n));
      if ~any(mask(:) < 0)
        continue;
      end
      mae = holdout_error(mask, C, M, S, split, X, Z, output, from, to, options, modelled);
      selection.qualms(end + 1, 1) = q;
      selection.level(end + 1, 1) = level;
      selection.mae(end + 1, 1) = mae;
      selection.quality(end + 1, 1) = quality(level);
      selection.mask{end + 1, 1} = mask;
      if mae < best
        best = mae;
        chosen = struct('mask', mask, 'qualms', q, 'quality', quality, 'masks', masks);
      end
    end
  end
  selection.rows = (split + 1:T)';
  if ~isfinite(best)
    error('qualitative_fit:noMask', ...
          'qualitative_fit: no mask gives a forecast of the held-out rows (are their inputs missing?); try "select", "quality"');
  end
  [from, to, C, M, S] = recode_all(Z, 1:T, options);
else
  [from, to, C, M, S] = recode_all(Z, 1:T, options);
  q = options.qualms(1);
  [mask, ~, ~, quality, masks] = search(C, M, candidates, options, q);
  if ~any(mask(:) < 0)
    error('qualitative_fit:noMask', 'qualitative_fit: the search found no mask with inputs');
  end
  chosen = struct('mask', mask, 'qualms', q, 'quality', quality, 'masks', masks);
end

levels = numel(chosen.quality);
model.from = from;
model.to = to;
model.candidates = candidates;
model.mask = chosen.mask;
model.qualms = chosen.qualms;
model.quality = chosen.quality(:);
model.level_masks = arrayfun(@(k) chosen.masks(:, (k - 1) * n + (1:n)), 1:levels, 'UniformOutput', false);
model.selection = selection;
[model.C, model.M, model.S] = brastow(C, M, S, chosen.mask);
model.rows = qualitative_model_rows(C, chosen.mask);
model.layout = mask_layout(chosen.mask);
model.index = training_index(model.C, model.M, model.S, numel(model.layout.in_row), -1);
model.X = X;
model.options = options;
end

function [from, to, C, M, S] = recode_all(Z, rows, options)
% Landmarks of the rows ROWS of every column, and the triples of all rows.
[T, n] = size(Z);
from = cell(1, n);
to = cell(1, n);
C = zeros(T, n);
M = zeros(T, n);
S = zeros(T, n);
% Held-out rows may leave the landmarks of the rows before them; that is
% what the choice must see, not a warning.
state = warning('off', 'qualitative_recode:outOfRange');
restore = onCleanup(@() warning(state)); %#ok<NASGU>
for j = 1:n
  values = Z(rows, j);
  if all(isnan(values))
    error('qualitative_fit:badX', 'qualitative_fit: column %d of X holds no measured value', j);
  end
  [from{j}, to{j}] = qualitative_landmarks(values, options.classes(j), options.landmarks);
  [C(:, j), M(:, j), S(:, j)] = qualitative_recode(Z(:, j), from{j}, to{j}, options.shape, -1);
end
end

function [mask, entropy, reduction, quality, masks] = search(C, M, candidates, options, q)
global qualms
qualms = q;
[mask, entropy, reduction, quality, masks] = mexquendel(C, M, candidates, options.max_complexity);
end

function mae = holdout_error(mask, C, M, S, split, X, Z, output, from, to, options, modelled)
% One-step mean absolute error on rows SPLIT+1 to the end of a model of
% MASK built on the rows up to SPLIT, forecast as qualitative_predict
% forecasts; for several outputs, the mean of their errors, each over the
% mean absolute deviation of its training rows.
[mc, mm, ms] = brastow(C(1:split, :), M(1:split, :), S(1:split, :), mask);
if isempty(mc) || all(any(mc == -1, 2))
  mae = Inf;
  return;
end
trial = struct('names', {options.names}, 'output', output, 'mask', mask, 'from', {from}, 'to', {to}, ...
               'differences', modelled, 'shape', options.shape, 'neighbors', options.neighbors, 'system', {{}});
trial.layout = mask_layout(mask);
trial.index = training_index(mc, mm, ms, numel(trial.layout.in_row), -1);
% The held-out rows with the rows before them that the mask reads.
first = max(1, split - size(mask, 1));
ids = {'qualitative_recode:outOfRange', 'qualitative_predict:missingClass', 'qualitative_predict:measuredFuture'};
state = warnings_off(ids);
restore = onCleanup(@() warning(state)); %#ok<NASGU>
Y = qualitative_predict(trial, X(first:end, :));
Y = Y(split - first + 2:end, :);
errors = zeros(1, numel(output));
for o = 1:numel(output)
  column = output(o);
  measured = X(split + 1:end, column);
  both = ~isnan(Y(:, o)) & ~isnan(measured);
  if ~any(both)
    mae = Inf;
    return;
  end
  errors(o) = mean(abs(Y(both, o) - measured(both)));
  if numel(output) > 1
    past = Z(1:split, column);
    past = past(~isnan(past));
    errors(o) = errors(o) / max(mean(abs(past - mean(past))), eps);
  end
end
mae = mean(errors);
end

function layout = mask_layout(mask)
% Rows and columns of the inputs and outputs in the order of brastow's
% model columns: inputs by their number, then outputs by theirs.
[r, c] = find(mask < 0);
number = -mask(sub2ind(size(mask), r, c));
[~, order] = sort(number);
layout.in_row = r(order);
layout.in_col = c(order);
[~, c] = find(mask > 0);
number = mask(sub2ind(size(mask), repmat(size(mask, 1), numel(c), 1), c));
[~, order] = sort(number);
layout.out_col = c(order);
layout.depth = size(mask, 1);
end

function columns = read_columns(model)
% The columns the mask reads as inputs.
columns = unique(model.layout.in_col(:)');
end

%!shared X
%! % y(t) follows u(t-1) through a dead zone; u is a sum of two waves.
%! u = sin((1:300)' * 0.7) + sin((1:300)' * 0.13);
%! y = [0; max(abs(u(1:end - 1)) - 0.5, 0) .* sign(u(1:end - 1))];
%! X = [y u];

%!test
%! % The held-out choice finds y(t) from u(t-1), and the model holds what
%! % forecasts need: landmarks of every column, the training triples and
%! % the rows they come from.
%! model = qualitative_fit(X(1:240, :), "names", {"y", "u"});
%! assert(model.mask, [0 0; 0 -1; 1 0]);
%! assert(model.candidates, [-1 -1; -1 -1; 1 0]);
%! assert({model.output, model.depth, model.names}, {1, 3, {"y", "u"}});
%! [from, to] = qualitative_landmarks(X(1:240, 2), 3);
%! assert({model.from{2}, model.to{2}}, {from, to});
%! assert(size(model.C), [238, 2]);
%! assert(model.rows, (3:240)');
%! assert(model.X, X(1:240, :));
%! % Both formulas, every level with a mask, scored on the last 60 rows.
%! assert(model.selection.rows, (181:240)');
%! assert(sort(unique(model.selection.qualms))', [0 1]);
%! best = find(model.selection.mae == min(model.selection.mae), 1);
%! assert(model.qualms, model.selection.qualms(best));
%! assert(model.level_masks{model.selection.level(best)}, model.mask);

%!test
%! % The globals are set inside and put back: values kept, undeclared ones
%! % cleared, also after an error.
%! clear -global
%! global repo miss_data
%! repo = 7; miss_data = "mine";
%! qualitative_fit(X(1:100, :), "select", "quality");
%! assert(sort(who("global")), {"miss_data"; "repo"});
%! assert({repo, miss_data}, {7, "mine"});
%! fail("qualitative_fit(X(1:5, :))", "too few rows");
%! assert(sort(who("global")), {"miss_data"; "repo"});
%! assert({repo, miss_data}, {7, "mine"});
%! clear -global

%!test
%! % Candidates: past rows of the inputs asked for, the same time only when
%! % asked; "quality" takes the search's best mask.
%! lastwarn("");
%! model = qualitative_fit(X(1:100, :), "depth", 4, "inputs", 2, "same_time", true, "select", "quality", "qualms", 0);
%! assert(model.candidates, [0 -1; 0 -1; 0 -1; 1 -1]);
%! if (any (model.mask(end, :) < 0))
%!   [msg, id] = lastwarn();
%!   assert(id, "qualitative_fit:sameTime");
%!   assert(msg, ["qualitative_fit: the mask explains x1 by x2 measured at the same time; every forecast needs " ...
%!                "those values: measured ones (qualitative_predict warns), known future ones or forecasts (\"system\")"]);
%! else
%!   assert(lastwarn(), "");
%! endif
%! assert(isempty(model.selection.mae));
%! global qualms repo meth_search miss_data
%! qualms = 0; repo = 0; meth_search = 1; miss_data = -1;
%! c = zeros(100, 2); m = c;
%! for j = 1:2
%!   [c(:, j), m(:, j)] = qualitative_recode(X(1:100, j), model.from{j}, model.to{j}, 0, -1);
%! endfor
%! [mask, ~, ~, ~, ~] = mexquendel(c, m, model.candidates, 4);
%! assert(model.mask, mask);
%! clear -global
%! % Two outputs: both in the last row, numbered.
%! model = qualitative_fit(X(1:100, :), "output", [2 1], "select", "quality");
%! assert(model.candidates(end, :), [2 1]);

%!test
%! % Differences: a rising line with a wave is modelled by its increments,
%! % whose landmarks cover the whole range of the increments.
%! x = (1:120)' * 0.5 + sin((1:120)' * 0.9);
%! model = qualitative_fit(x, "differences", true, "depth", 3);
%! assert(model.differences, true);
%! assert(model.to{1}([1 end]), [min(diff(x)), max(diff(x))]);

%!test
%! % A system of models: the mask reads u, so u gets a model of its own.
%! model = qualitative_fit(X(1:240, :), "system", true);
%! assert(numel(model.system), 1);
%! assert(model.system{1}.output, 2);
%! assert(model.system{1}.candidates, [-1 -1; -1 -1; 0 1]);
%! assert(isempty(qualitative_fit(X(1:240, :)).system));

%!error id=qualitative_fit:usage qualitative_fit()
%!error id=qualitative_fit:usage qualitative_fit(1, "depth")
%!error id=qualitative_fit:badX qualitative_fit({1})
%!error id=qualitative_fit:badX qualitative_fit([])
%!error id=qualitative_fit:badX qualitative_fit([(1:20)', NaN(20, 1)], "select", "quality")
%!error id=qualitative_fit:badOption qualitative_fit(ones(20, 2), "output", 3)
%!error id=qualitative_fit:badOption qualitative_fit(ones(20, 2), "depth", 1)
%!error id=qualitative_fit:badOption qualitative_fit(ones(20, 2), "classes", [3 3 3])
%!error id=qualitative_fit:badOption qualitative_fit(ones(20, 2), "landmarks", "given")
%!error id=qualitative_fit:badOption qualitative_fit(ones(20, 2), "select", "best")
%!error id=qualitative_fit:badOption qualitative_fit(ones(20, 2), "holdout", 1)
%!error id=qualitative_fit:badOption qualitative_fit(ones(20, 2), "same_time", 1)
%!error id=qualitative_fit:badOption qualitative_fit(ones(20, 2), "names", {"a"})
%!error id=qualitative_fit:badOption qualitative_fit(ones(20, 2), "lags", 2)
%!error id=qualitative_fit:badOption qualitative_fit(ones(20, 2), 3, 2)
%!error id=qualitative_fit:tooFewRows qualitative_fit(ones(4, 2))

%!demo
%! % Daily ozone from the weather of the days before: fitted on two thirds of
%! % 60 days, scored on the rest.
%! day = (1:60)';
%! temperature = 75 + 10 * sin(day / 5);
%! ozone = 20 + 2 * max(temperature - 75, 0) + 3 * cos(day);
%! X = [ozone temperature];
%! model = qualitative_fit(X(1:40, :), "names", {"ozone", "temperature"});
%! model.mask
%! qualitative_validate(model, X(41:end, :))
