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
%   mexquendel, and builds the model of a mask over all rows of X with
%   brastow. How it does so (depth, classes, landmarks, levels or
%   differences, quality formula, level, neighbors, and how a forecast
%   gets its value) is chosen by the one-step error on held-out rows, from
%   several origins (below). qualitative_predict forecasts with MODEL, and
%   qualitative_validate scores it against simple baselines.
%
%   The choice ("select", "holdout"). The last HOLDOUT part of the rows is
%   split into ORIGINS equal stretches; from each origin, the rows up to it
%   are recoded (landmarks of those rows only), searched and modelled, and
%   the rows after it, up to the next origin and at most 1000 of them, are
%   forecast one step ahead; the mean absolute error over all of them
%   decides. A structure is one depth, classes, landmark method and set of
%   differenced columns: each costs a recode, a mexquendel search per
%   quality formula and the scoring at every origin. For every structure
%   every quality formula, level mask and way of forecasting is scored:
%   neighbors 5, 10, 20 and 40, the value from the regenerated triples or
%   from the measured values, and with the latter no linear part, "own",
%   "mask" or "candidates". Structures are tried one choice at a time, each keeping the
%   best so far, in this order, until BUDGET structures are spent:
%     1. the options as given (by default depth 3, 3 classes, frequency,
%        levels)
%     2. differences of every column, of the outputs only, of none
%     3. depth 2, 4, 6
%     4. classes 5, 7, 2 (the same for every column)
%     5. landmarks "width"
%   That is 9 structures for one column, 10 with inputs; the default
%   budget, 10, tries them all. An option given in the call is not varied:
%   "depth", "classes", "landmarks", "differences", "neighbors", "qualms",
%   "value" and "linear" each fix their choice. The final model is built on
%   all rows with the configuration of the smallest held-out error, and the
%   level's mask of the search on all rows. Beside it the same origins
%   score plain least squares (the output's own lags, order 1 to 12 by
%   AIC, on levels and on differences; the candidate lags); where one of
%   them is better, the fit says so in the warning
%   qualitative_fit:linearBetter and in model.selection.
%
%   The combination. The forecast is a + w (q - a): q the qualitative
%   model's, a a simple forecast, w 0, 1/2 or 1, both chosen by the errors
%   on the held-out rows from the same origins. a is the better of the
%   autoregressions on the outputs' own levels and on their differences
%   (order 1 to 12 by AIC), averaged with the other where its gain is
%   within its standard error, or the mean of the training rows where it
%   beats that by more than the standard error of its gain; where fewer
%   than 30 held-out rows score them, the same on the last 30 rows (at
%   most the last half), each forecast by the fits on all rows before it,
%   and where those are fewer than 30 too, the autoregression on
%   differences without a constant (no drift) or persistence, whichever
%   forecasts those rows better, or the autoregression on levels where it
%   forecasts them better still and a Dickey-Fuller test (with a
%   constant, at 5 %) rejects a unit root in every output. a is the
%   simpler model and is kept (w = 0)
%   where fewer than 30 rows score the weights, and otherwise unless a
%   weight above 0 forecasts the held-out rows better by more than the
%   standard error of that gain; the gain is measured as the choice is
%   made, each origin's rows but the
%   first forecast by the configuration best on the rows before it. Where
%   a forecasts a modelled value (level or increment) beyond the range of
%   the training values by more than its held-out root-mean-square error,
%   the forecast is a alone, as the neighbors' values cannot leave that
%   range. With "linear" given nothing is combined.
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
%                       by rows t-DEPTH+1 to t-1. Default: chosen, from 3
%                       (two steps back).
%     "inputs"          the columns the mask may read. Default all.
%     "same_time"       columns the mask may also read at the time of the
%                       output (row t): the model then explains the output
%                       by values measured at the same time, and every
%                       forecast needs them (qualitative_predict warns or
%                       asks for them). Default none; true: every input
%                       column that is not an output.
%     "classes"         classes per column, a scalar or one per column.
%                       Default: chosen, from 3.
%     "landmarks"       "frequency" or "width", as qualitative_landmarks
%                       takes them; the landmarks come from the rows the
%                       model is fitted on. Default: chosen, from
%                       "frequency".
%     "differences"     columns modelled by their differences x(t)-x(t-1):
%                       the model forecasts increments, and
%                       qualitative_predict adds them up again. Use it for
%                       a trending series, whose future values leave the
%                       range of the past ones (which landmarks cannot
%                       cover). Default: chosen, from none; true: every
%                       column; false: none.
%     "max_complexity"  the largest number of mask entries searched,
%                       outputs included. Default: the outputs plus 3.
%     "select"          "holdout" (default): the choice above. "quality":
%                       no choice, the options as given (defaults for the
%                       rest) and the best mask of the search on all rows,
%                       with the first formula of QUALMS.
%     "holdout"         the part of the rows held out, between 0 and 1.
%                       Default 0.25.
%     "origins"         the origins of the held-out forecasts. Default 3.
%     "budget"          the most structures tried. Default 10; 1: only the
%                       options as given, with the ways of forecasting
%                       still chosen.
%     "qualms"          the quality formulas tried, as the global qualms:
%                       0 complexity-weighted, 1 observation-weighted.
%                       Default [0 1].
%     "value"           how a forecast gets its value from its neighbors
%                       (the training rows nearest in the inputs, as
%                       qualitative_forecast finds them): "triples", the
%                       class and position of the rule of
%                       qualitative_forecast turned back into a value by
%                       regenerate; "measured", the mean of the measured
%                       values of the output at the neighbors' rows, each
%                       weighted 1/(distance + 0.01) as the rule weighs
%                       them. Default: chosen.
%     "linear"          a linear part beside the qualitative model, with
%                       "value", "measured": "none"; "own", least squares on
%                       the output's own lags with a constant, order 1 to 12
%                       by AIC; "mask", least squares on the values the mask
%                       reads with a constant; "candidates", least squares
%                       on every value the candidate mask may read with a
%                       constant. The neighbors then average
%                       the residuals of the linear part, and a forecast is
%                       the linear part plus that mean. Default: chosen.
%     "system"          true: also fit a model for every other column that
%                       the mask reads (and those their masks read), past
%                       values only, so that qualitative_predict can
%                       forecast many steps ahead without known future
%                       values. Default false.
%     "neighbors"       neighbors of a forecast (qualitative_forecast).
%                       Default: chosen among 5, 10, 20, 40.
%     "shape"           0 bell (default), 1 triangle membership functions.
%     "names"           names of the columns, a cell array of text. Default
%                       "x1", "x2", ...
%     "report"          true: mexquendel appends its log to REPORT.DAT in
%                       the current folder. Default false.
%     "significance"    N > 0: the chosen mask's p-value from N surrogate
%                       searches over all rows, with the model's landmarks
%                       (qualitative_significance; the best of a level over
%                       all its masks is compared, so the p-value accounts
%                       for the masks searched). It is printed, stored in
%                       MODEL.significance, and a p-value above 0.05 warns
%                       qualitative_fit:notSignificant. Default 0: none.
%     "surrogate"       the null hypothesis of "significance": "shuffle"
%                       (default; the output independent of all it reads),
%                       "shift" (the output, with its own dynamics,
%                       independent of the other columns) or "fourier"
%                       (a linear Gaussian process: the dependence is no
%                       more than linear; qualitative_fit_significance).
%     "seed"            the seed of the surrogates; default from the clock.
%     "search"          "exhaustive": every mask of every level
%                       (mexquendel). "beam": the beam search of
%                       qualitative_search_beam, of width "width". "auto"
%                       (default): the exhaustive search while it evaluates
%                       at most 10^6 masks (the sum of nchoosek(candidate
%                       inputs, k) over the levels searched), the beam
%                       search beyond; when it takes the beam it warns
%                       (qualitative_fit:beamSearch). MODEL.options.search
%                       holds the search used.
%     "width"           the beam's width (qualitative_search_beam).
%                       Default 16.
%     "verbose"         true: print the structures tried, the best of each
%                       with its held-out error, the choice and the linear
%                       models beside it. Default false.
%
%   Output: a struct with the fields
%     names, output, depth, shape, neighbors, differences (1 x n logical),
%     classes (1 x n), landmarks: the configuration chosen
%     from, to          1 x n cells: the classes and landmarks of every
%                       column (of the differences where they are modelled)
%     candidates        the candidate mask; mask: the mask chosen
%     qualms            the quality formula of the chosen mask
%     quality           the quality of each level's best mask of the search
%                       on all rows
%     level_masks       1 x L cell: each level's best mask of that search
%     value             "triples" or "measured"
%     linear            [] or a struct per output: kind ("own", "mask" or
%                       "candidates"),
%                       lag, column, coefficients (constant first) of the
%                       linear part, on the modelled values
%     selection         the choice: one entry per configuration scored,
%                       with fields structure (its number in structures),
%                       qualms, level, neighbors, value, linear, mae (the
%                       held-out error; for several outputs the mean of
%                       each output's error over the mean absolute deviation
%                       of its training rows), quality and mask (those of
%                       the search from the last origin); structures, rows
%                       (the rows scored), origins, budget, chosen (the
%                       entry chosen), mae_chosen,
%                       baselines and baseline_mae (the linear models
%                       scored beside), linear_better (of the qualitative
%                       model alone), combine (the weight chosen, and for
%                       each weight its held-out error, gain over a and
%                       standard error, the rows scored
%                       and those outside the range; bases, base_weight,
%                       base_mae, base_gain, base_standard_error and
%                       base_rows: the five simple forecasts a may be
%                       made of, the weight of each, and their errors on
%                       the rows that chose a). With "select",
%                       "quality": qualms, level, mae, quality, mask and
%                       rows, all empty.
%     C, M, S           the training triples: brastow's model over all rows
%     rows              the row of X of each row of C (the time of the outputs)
%     layout            rows and columns of the mask's inputs and outputs
%     combine           [] or the combination: weight (w), linear (a, fitted
%                       on all rows, as one linear part on the outputs'
%                       levels, kind "base"), differences (1 x n, false),
%                       low and high (the range of each modelled output,
%                       widened)
%     index             the training rows grouped by their input classes,
%                       with the measured values (or residuals) a forecast
%                       from measured values averages
%     X                 the measured values the model was fitted on
%     baselines         the training mean and the equations of the
%                       baselines of qualitative_validate, fitted on X
%                       ([] where a fit would warn; qualitative_validate
%                       then fits them)
%     options           the options of the call
%     system            cell of the models of other columns ("system"),
%                       each chosen in the same way
%     significance      with "significance": surrogate, n, seed, and the
%                       p-values p (every level) and mask_p (the mask's);
%                       otherwise []
%
%   A mask that reads inputs at the time of the output gives the warning
%   qualitative_fit:sameTime; a linear model better on the held-out rows,
%   qualitative_fit:linearBetter. Errors have identifiers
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
if isfield(model.selection, 'linear_better') && model.selection.linear_better
  [low, at] = min(model.selection.baseline_mae);
  warning('qualitative_fit:linearBetter', ...
          ['qualitative_fit: on the held-out rows of the choice, %s forecasts %s better (MAE %.4g) than the ' ...
           'qualitative model (MAE %.4g); model.selection holds both'], ...
          model.selection.baselines{at}, strjoin(options.names(options.output), ', '), low, ...
          model.selection.mae_chosen);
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
model = fit_significance(model, X, options);
% The equations of qualitative_validate's baselines on the training rows,
% fitted once here rather than at every validation.
model.baselines = validation_baselines(model, true);
end

function options = read_options(args, n)
options = struct('output', 1, 'depth', 3, 'inputs', 1:n, 'same_time', [], 'classes', 3, ...
                 'landmarks', 'frequency', 'differences', [], 'max_complexity', [], 'select', 'holdout', ...
                 'holdout', 0.25, 'qualms', [0 1], 'system', false, 'neighbors', 5, 'shape', 0, ...
                 'names', {{}}, 'report', false, 'budget', 10, 'origins', 3, 'value', '', 'linear', '', ...
                 'verbose', false, 'significance', 0, 'surrogate', 'shuffle', 'seed', [], 'search', 'auto', 'width', 16);
given = struct();
for name = fieldnames(options)'
  given.(name{1}) = false;
end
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
  check_option_kind('qualitative_fit', name, value, {'landmarks', 'select', 'value', 'linear', 'surrogate', 'search'}, {'names'});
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
    case {'budget', 'origins'}
      ok = is_whole(value, 1);
      value = double(value);
    case 'value'
      ok = ischar(value) && any(strcmp(value, {'triples', 'measured'}));
    case 'linear'
      ok = ischar(value) && any(strcmp(value, {'none', 'own', 'mask', 'candidates'}));
    case {'system', 'report', 'verbose'}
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
    case 'significance'
      ok = is_whole(value, 0) && value <= 2147483647;
      value = double(value);
    case 'surrogate'
      ok = ischar(value) && any(strcmp(value, {'shuffle', 'shift', 'fourier'}));
    case 'seed'
      ok = isempty(value) || (is_whole(value, 0) && value <= 2147483647);
    case 'search'
      ok = ischar(value) && any(strcmp(value, {'auto', 'exhaustive', 'beam'}));
    case 'width'
      ok = isnumeric(value) && isreal(value) && isscalar(value) && value >= 1 && (value == fix(value) || value == Inf);
      value = double(value);
    otherwise
      error('qualitative_fit:badOption', 'qualitative_fit: unknown option "%s"', name);
  end
  if ~ok
    error('qualitative_fit:badOption', 'qualitative_fit: invalid value of option "%s"', name);
  end
  options.(name) = value;
  given.(name) = true;
end
options.given = given;
if strcmp(options.value, 'triples') && ~any(strcmp(options.linear, {'', 'none'}))
  error('qualitative_fit:badOption', ...
        'qualitative_fit: a linear part needs the forecast from measured values ("value", "measured")');
end
% What the held-out choice tries of the ways of forecasting.
options.neighbors_grid = [5 10 20 40];
if given.neighbors
  options.neighbors_grid = options.neighbors;
end
options.value_grid = {'triples', 'measured'};
if given.value
  options.value_grid = {options.value};
end
options.linear_grid = {'none', 'own', 'mask', 'candidates'};
if given.linear
  options.linear_grid = {options.linear};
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
% The model of the columns OUTPUT: its configuration chosen by held-out
% error (or taken from OPTIONS), then built over all rows.
n = size(X, 2);
base = struct('depth', options.depth, 'classes', options.classes, 'landmarks', options.landmarks, ...
              'differences', ismember(1:n, options.differences));
if strcmp(options.select, 'holdout')
  [config, selection] = choose(X, output, options, same_time, base);
else
  config = base;
  config.qualms = options.qualms(1);
  config.level = [];
  config.neighbors = options.neighbors;
  config.value = first_of(options.value, 'triples');
  config.linear = first_of(options.linear, 'none');
  selection = struct('qualms', zeros(0, 1), 'level', zeros(0, 1), 'mae', zeros(0, 1), 'quality', zeros(0, 1), ...
                     'mask', {cell(0, 1)}, 'rows', zeros(0, 1));
end
model = build(X, output, options, same_time, config);
model.selection = selection;
if options.verbose && strcmp(options.select, 'holdout')
  fprintf('%s', selection_text(model, options));
end
end

function value = first_of(choices, fallback)
% The option's value where the user fixed one, else FALLBACK.
value = fallback;
if ~isempty(choices)
  value = choices;
end
end

function model = build(X, output, options, same_time, config)
% The model of CONFIG over all rows of X.
T = size(X, 1);
n = size(X, 2);
Z = modelled_values(X, config.differences);
candidates = candidate_mask(config.depth, n, options.inputs, same_time, output);
[from, to, C, M, S] = recode_all(Z, 1:T, config.classes, config.landmarks, options.shape);
[best_mask, ~, ~, quality, masks] = search(C, M, candidates, options, config.qualms);
levels = numel(quality);
level_masks = arrayfun(@(k) masks(:, (k - 1) * n + (1:n)), 1:levels, 'UniformOutput', false);
if isempty(config.level)
  mask = best_mask;
else
  % The chosen level, or the nearest level with inputs where the search on
  % all rows has none at it.
  usable = find(cellfun(@(m) any(m(:) < 0), level_masks));
  if isempty(usable)
    mask = best_mask;
  else
    [~, nearest] = min(abs(usable - config.level));
    mask = level_masks{usable(nearest)};
  end
end
if ~any(mask(:) < 0)
  error('qualitative_fit:noMask', 'qualitative_fit: the search found no mask with inputs');
end
model = struct('names', {options.names}, 'output', output, 'depth', config.depth, 'shape', options.shape, ...
               'neighbors', config.neighbors, 'differences', config.differences);
model.from = from;
model.to = to;
model.candidates = candidates;
model.mask = mask;
model.qualms = config.qualms;
model.quality = quality(:);
model.level_masks = level_masks;
[model.C, model.M, model.S] = brastow(C, M, S, mask);
model.rows = qualitative_model_rows(C, mask);
model.layout = mask_layout(mask);
model.value = config.value;
model.linear = fit_linear(config.linear, Z, 1:T, model.layout, output, candidates);
values = measured_targets(model.linear, X, Z, model.rows, output, config.differences);
model.index = training_index(model.C, model.M, model.S, numel(model.layout.in_row), -1, values);
model.combine = [];
if isfield(config, 'combine')
  % The autoregression the forecast is combined with, on all rows, and the
  % range of the modelled outputs that the neighbors' values cover, widened
  % by the autoregression's held-out error.
  part = base_part(X, output, config.combine.base_weight, candidates);
  model.combine = struct('weight', config.combine.weight, 'linear', part, 'differences', false(1, n), ...
                         'low', min(Z(:, output), [], 1) - config.combine.spread, ...
                         'high', max(Z(:, output), [], 1) + config.combine.spread);
end
model.classes = config.classes;
model.landmarks = config.landmarks;
model.X = X;
model.options = options;
model.options.search = search_method(candidates, options, true);
end

function candidates = candidate_mask(depth, n, inputs, same_time, output)
% Past-only candidates: every input column at every row before the last;
% in the last row the outputs and the inputs asked for at the same time.
candidates = zeros(depth, n);
candidates(1:depth - 1, inputs) = -1;
candidates(depth, same_time) = -1;
candidates(depth, output) = 1:numel(output);
end

function values = measured_targets(linear, X, Z, rows, output, differences)
% The measured values of the outputs at the model's rows ROWS that a
% forecast from measured values averages: the modelled values, less the
% linear part where there is one.
values = Z(rows, output);
if ~isempty(linear)
  values = values - linear_values(linear, X, rows, differences);
end
end

function linear = fit_linear(kind, Z, rows, layout, output, candidates)
% The linear part of a model: none, least squares on the output's own
% lags (order 1 to 12 by AIC), on the values the mask reads or on every
% value the candidate mask CANDIDATES may read, each with a constant,
% fitted on the rows ROWS of the modelled values Z.
linear = [];
if strcmp(kind, 'none')
  return;
end
if strcmp(kind, 'candidates')
  [r, c] = find(candidates < 0);
  layout = struct('in_row', r, 'in_col', c, 'depth', size(candidates, 1));
end
for o = 1:numel(output)
  if strcmp(kind, 'own')
    part = ar_by_aic(Z(rows, output(o)), 12);
    part.column = repmat(output(o), 1, numel(part.lag));
    part.kind = kind;
  else
    lag = (layout.depth - layout.in_row(:))';
    column = layout.in_col(:)';
    part = least_squares(Z(rows, :), Z(rows, output(o)), lag, column);
    part.kind = kind;
  end
  linear = [linear, part]; %#ok<AGROW>
end
end

function part = ar_by_aic(z, most, constant)
% Least squares on the lags 1 to p of z with a constant (none where
% CONSTANT is false; the coefficient of the constant is then 0), p from 1
% to MOST chosen by AIC on the rows that every order can use (MOST
% lowered until they are at least half of the measured values).
if nargin < 3
  constant = true;
end
z = z(:);
most = max(1, min(most, floor(sum(~isnan(z)) / 4) - 1));
T = numel(z);
design = ones(T, most + 1);
for l = 1:most
  design(:, l + 1) = [NaN(l, 1); z(1:T - l)];
end
use = all(~isnan(design), 2) & ~isnan(z);
% Missing values leave fewer rows that read every lag: fewer orders, so
% that those rows are at least half of the measured ones.
while most > 1 && sum(use) < 0.5 * sum(~isnan(z))
  most = most - 1;
  use = all(~isnan(design(:, 1:most + 1)), 2) & ~isnan(z);
end
design = design(:, 1:most + 1);
first = 1 + ~constant;
count = sum(use);
best = Inf;
order = 0;
% One QR of the design beside z gives the residual sum of squares of
% every order: that of the columns up to lag p is the sum of squares of
% the last column of R below their count.
[~, R] = qr([design(use, first:end), z(use)], 0);
for p = 1:most
  columns = p + constant;
  if count <= columns + 1
    break;
  end
  aic = count * log(max(sum(R(columns + 1:end, end) .^ 2), realmin) / count) + 2 * columns;
  if aic < best
    best = aic;
    order = p;
  end
end
part = struct('lag', 1, 'column', 0, 'coefficients', [mean(z(~isnan(z))); 0]);
if order > 0
  b = design(use, first:order + 1) \ z(use);
  if ~constant
    b = [0; b];
  end
  part = struct('lag', 1:order, 'column', zeros(1, order), 'coefficients', b);
elseif ~constant
  part.coefficients(1) = 0;
end
end

function part = least_squares(Z, z, lag, column)
% Least squares of z on the values of Z's columns COLUMN at lags LAG.
T = size(Z, 1);
design = ones(T, numel(lag) + 1);
for j = 1:numel(lag)
  design(:, j + 1) = [NaN(lag(j), 1); Z(1:T - lag(j), column(j))];
end
use = all(~isnan(design), 2) & ~isnan(z);
if sum(use) <= numel(lag) + 1
  b = [mean(z(~isnan(z))); zeros(numel(lag), 1)];
else
  b = design(use, :) \ z(use);
end
part = struct('lag', lag, 'column', column, 'coefficients', b);
end

function [config, selection] = choose(X, output, options, same_time, base)
% The configuration with the smallest one-step held-out error from rolling
% origins: the rows after split point k up to split point k+1 forecast by
% a model searched and built on the rows up to split point k.
T = size(X, 1);
first = floor((1 - options.holdout) * T);
if first < options.depth + 1 || T - first < 1
  error('qualitative_fit:tooFewRows', ...
        'qualitative_fit: X has too few rows (%d) to hold out %g of them beside a mask of depth %d', ...
        T, options.holdout, options.depth);
end
origins = min(options.origins, T - first);
splits = first + round((0:origins) * (T - first) / origins);
grid = structure_grid(options, base, size(X, 2), output);
evaluated = {};
entries = [];
cache = struct('coding', {{}}, 'recoded', {{}}, 'parts', containers.Map('KeyType', 'char', 'ValueType', 'any'), ...
               'values', containers.Map('KeyType', 'char', 'ValueType', 'any'), ...
               'sorted', containers.Map('KeyType', 'char', 'ValueType', 'any'));
best = struct('mae', Inf);
stage = 0;
used = 0;
while stage < numel(grid) && used < options.budget
  stage = stage + 1;
  if stage == 1
    trials = {base};
  else
    trials = variants(best.structure, grid{stage});
  end
  for i = 1:numel(trials)
    candidate = trials{i};
    if used >= options.budget || any(cellfun(@(e) isequal(e, candidate), evaluated))
      continue;
    end
    used = used + 1;
    evaluated{end + 1} = candidate; %#ok<AGROW>
    [found, cache] = evaluate(X, output, options, same_time, candidate, splits, numel(evaluated), cache);
    entries = [entries; found]; %#ok<AGROW>
    [low, at] = min([found.mae]);
    if ~isempty(found) && low < best.mae
      best = found(at);
      best.number = best.structure;
      best.structure = candidate;
    end
  end
end
if ~isfinite(best.mae)
  error('qualitative_fit:noMask', ...
        'qualitative_fit: no mask gives a forecast of the held-out rows (are their inputs missing?); try "select", "quality"');
end
config = best.structure;
config.qualms = best.qualms;
config.level = best.level;
config.neighbors = best.neighbors;
config.value = best.value;
config.linear = best.linear;
% The table of every configuration scored, in the order tried.
selection.structure = [entries.structure]';
selection.qualms = [entries.qualms]';
selection.level = [entries.level]';
selection.neighbors = [entries.neighbors]';
selection.value = {entries.value}';
selection.linear = {entries.linear}';
selection.mae = [entries.mae]';
selection.quality = [entries.quality]';
selection.mask = {entries.mask}';
selection.structures = [evaluated{:}];
selection.rows = held_rows(splits);
selection.origins = splits(1:end - 1);
selection.budget = options.budget;
selection.mae_chosen = best.mae;
selection.chosen = find(selection.structure == best.number & selection.mae == best.mae, 1);
[selection.baselines, selection.baseline_mae, baseline_errors] = linear_baselines(X, output, options, same_time, splits, cache);
% Better beyond rounding: equal errors (an exact fit of both) are no news.
selection.linear_better = min(selection.baseline_mae) < best.mae * (1 - 1e-6);
selection.combine = combination(X, output, splits, best, entries, baseline_errors);
% A linear part given in the call is the user's choice: nothing combined.
if ~options.given.linear
  config.combine = struct('weight', selection.combine.weight, 'base_weight', selection.combine.base_weight, ...
                          'spread', selection.combine.spread);
end
end

function combine = combination(X, output, splits, best, entries, errors)
% How the forecast combines the chosen qualitative model (q) with a
% simple forecast (a, choose_base: an autoregression on the outputs' own
% levels or differences, their average, or the training mean; ERRORS
% holds the autoregressions' held-out errors): a + w (q - a), for a
% weight w of 0, 1/2 or 1. a is the simpler model: a weight above 0 is
% taken only where its gain over it, the mean over the held-out rows of
% the difference of their absolute errors, exceeds the standard error of
% that mean; among those, the smallest error. The best of many
% configurations looks better on the rows that chose it than it
% forecasts: with two origins or more, the rows after each origin but
% the first are forecast by the configuration best on the rows before
% that origin (ENTRIES, every configuration scored), the choice scored
% as it is made. Where a forecasts a modelled value (level or increment)
% beyond the range of the rows before the origin by more than its own
% root-mean-square error, the forecast is a alone: the neighbors' values
% cannot reach it. Where a forecasts fewer than half the rows the
% qualitative model forecasts (lags missing), w is 1; else, where fewer
% than 30 rows score the weights, w is 0.
n = size(X, 2);
outputs = numel(output);
reach = all(~isnan(best.errors), 2);
held = held_rows(splits);
Z = modelled_values(X, best.structure.differences);
scale = output_scales(Z, output, splits);
base = choose_base(X, output, splits, held, errors(:, :, 1:2), scale);
a_error = zeros(numel(held), outputs);
for j = find(base.weight > 0)
  a_error = a_error + base.weight(j) * base.errors(:, :, j);
end
covered = sum(all(~isnan(a_error), 2) & reach);
usable = covered > 0 && covered >= 0.5 * sum(reach);
a = a_error + X(held, output);
step = best.structure.differences(output);
z = a;
z(:, step) = a(:, step) - X(held(:) - 1, output(step));
spread = zeros(1, outputs);
for o = 1:outputs
  e = a_error(~isnan(a_error(:, o)), o);
  if ~isempty(e)
    spread(o) = sqrt(mean(e .^ 2));
  end
  % Not less than rounding, where the autoregression is exact.
  spread(o) = max(spread(o), sqrt(eps) * max(abs(Z(1:splits(1), output(o)))));
end
outside = false(size(z));
for f = 1:numel(splits) - 1
  rows = held > splits(f) & held <= splits(f + 1);
  past = Z(1:splits(f), output);
  outside(rows, :) = bsxfun(@lt, z(rows, :), min(past, [], 1) - spread) | ...
                     bsxfun(@gt, z(rows, :), max(past, [], 1) + spread);
end
q_error = best.errors;
if numel(splits) > 2
  q_error = chosen_ahead(entries, splits, held, scale);
end
weights = [0 0.5 1];
scored = all(~isnan(a_error), 2) & all(~isnan(q_error), 2);
loss = zeros(sum(scored), numel(weights));
for i = 1:numel(weights)
  e = a_error + weights(i) * (q_error - a_error);
  e(outside) = a_error(outside);
  loss(:, i) = mean(bsxfun(@rdivide, abs(e(scored, :)), scale), 2);
end
count = size(loss, 1);
gain = bsxfun(@minus, loss(:, 1), loss);
mean_gain = mean(gain, 1);
standard_error = std(gain, 0, 1) / sqrt(max(count, 1));
taken = mean(loss, 1);
taken(~(mean_gain > standard_error)) = Inf;
taken(1) = mean(loss(:, 1));
[~, pick] = min(taken);
if count == 0 || ~usable
  % No row that both forecast: nothing speaks against the model.
  pick = numel(weights);
elseif count < 30
  % Too few rows for a standard error to trust (choose_base): the simpler
  % forecast stays.
  pick = 1;
end
combine = struct('weight', weights(pick), 'spread', spread, 'weights', weights, 'mae', mean(loss, 1), ...
                 'gain', mean_gain, 'standard_error', standard_error, 'outside', sum(any(outside(scored, :), 2)), ...
                 'rows', count, 'bases', {base.names}, 'base_weight', base.weight, 'base_mae', base.mae, ...
                 'base_gain', base.gain, 'base_standard_error', base.standard_error, 'base_rows', base.rows);
end

function base = choose_base(X, output, splits, held, ar_errors, scale)
% The simple forecast the qualitative model is combined with, chosen by
% the held-out errors from the same origins: of the autoregressions on
% the outputs' levels and on their differences (AR_ERRORS, order by AIC)
% the better, averaged with the other where its gain is within its
% standard error (the rows cannot tell them apart, and the average is the
% safer bet); the mean of the training rows, the simpler forecast, where
% it beats that by more than the standard error of its gain. Fewer than
% 30 rows cannot give a standard error to trust (the errors of
% neighbouring rows are correlated): where fewer than 30 held-out rows
% score all three, the choice is made on the last rows instead
% (refitted_base_errors), each forecast by the fits on all rows before
% it, as those fits are cheap. Where those are fewer than 30 too, a is
% the autoregression on differences without a constant, which follows
% the last value and the recent increments, or persistence, the last
% value alone with nothing estimated, where that forecast those rows
% better; unless two signs agree that the levels revert to a mean: a
% unit root rejected (levels_revert) and a smaller error on those rows.
% On so few rows each sign alone errs often, and a mean or a drift
% estimated on them, which an autoregression on levels pulls towards or
% one with a constant adds at every step, costs more than it gains.
% BASE.weight gives the weight of each of the five (base.names);
% BASE.errors holds their errors on the held-out rows HELD (NaN for the
% last two where they have no weight).
base.names = {'autoregression on levels'; 'autoregression on differences'; 'training mean'; ...
              'autoregression on differences without a constant'; 'persistence'};
mean_error = NaN(numel(held), numel(output));
for f = 1:numel(splits) - 1
  at = held > splits(f) & held <= splits(f + 1);
  for o = 1:numel(output)
    past = X(1:splits(f), output(o));
    mean_error(at, o) = mean(past(~isnan(past))) - X(held(at), output(o));
  end
end
base.errors = cat(3, ar_errors, mean_error, NaN([size(mean_error), 2]));
chooses = base.errors;
if sum(all(all(~isnan(chooses(:, :, 1:3)), 3), 2)) < 30
  chooses = refitted_base_errors(X, output);
end
scored = all(all(~isnan(chooses(:, :, 1:3)), 3), 2);
loss = NaN(sum(scored), 5);
for j = 1:5
  loss(:, j) = mean(bsxfun(@rdivide, abs(chooses(scored, :, j)), scale), 2);
end
base.rows = size(loss, 1);
base.mae = mean(loss, 1);
base.gain = zeros(1, 5);
base.standard_error = zeros(1, 5);
if base.rows < 30
  all_read = all(~isnan(loss(:, 4:5)), 2);
  base.mae(4:5) = mean(loss(all_read, 4:5), 1);
  revert = any(all_read) && mean(loss(all_read, 1)) < min(base.mae(4:5)) && ...
           all(arrayfun(@(o) levels_revert(X(:, o)), output));
  last = base.mae(5) < base.mae(4);
  base.weight = [revert, 0, 0, ~revert && ~last, ~revert && last];
  if base.weight(4) > 0
    base.errors(:, :, 4) = increments_errors(X, output, splits, held);
  end
  if base.weight(5) > 0
    base.errors(:, :, 5) = X(held - 1, output) - X(held, output);
  end
  return;
end
[~, best] = min(base.mae(1:2));
gain = bsxfun(@minus, loss(:, 1:3), loss(:, best));
base.gain(1:3) = mean(gain, 1);
base.standard_error(1:3) = std(gain, 0, 1) / sqrt(base.rows);
alike = [true, true, false] & base.gain(1:3) <= base.standard_error(1:3);
base.weight = [alike / sum(alike), 0, 0];
mean_gain = loss(:, 1:2) * base.weight(1:2)' - loss(:, 3);
if mean(mean_gain) > std(mean_gain, 0, 1) / sqrt(base.rows)
  base.weight = [0 0 1 0 0];
end
end

function errors = refitted_base_errors(X, output)
% The one-step errors of choose_base's five simple forecasts on the last
% 30 rows of X (at most its last half, so that every fit has at least
% half of the rows), rows x outputs x forecasts, each row forecast by the
% autoregressions and the mean fitted on all rows before it.
T = size(X, 1);
n = size(X, 2);
rows = (T - min(30, T - floor(T / 2)) + 1:T)';
errors = NaN(numel(rows), numel(output), 5);
modelled = {X, modelled_values(X, true(1, n))};
for i = 1:numel(rows)
  t = rows(i);
  for m = 1:2
    differences = repmat(m == 2, 1, n);
    part = fit_linear('own', modelled{m}, 1:t - 1, [], output, []);
    forecast = linear_values(part, X, t, differences);
    step = differences(output);
    forecast(step) = forecast(step) + X(t - 1, output(step));
    errors(i, :, m) = forecast - X(t, output);
  end
  for o = 1:numel(output)
    past = X(1:t - 1, output(o));
    errors(i, o, 3) = mean(past(~isnan(past))) - X(t, output(o));
  end
  errors(i, :, 4) = increments_errors(X, output, [t - 1, t], t);
  errors(i, :, 5) = X(t - 1, output) - X(t, output);
end
end

function errors = increments_errors(X, output, splits, held)
% The one-step errors at the rows HELD of the autoregressions on the
% outputs' increments without a constant (increments_part), fitted from
% each origin of SPLITS on the rows up to it, as held_rows orders them.
errors = NaN(numel(held), numel(output));
for f = 1:numel(splits) - 1
  at = held > splits(f) & held <= splits(f + 1);
  part = increments_part(X, 1:splits(f), output);
  errors(at, :) = linear_values(part, X, held(at), true(1, size(X, 2))) + X(held(at) - 1, output) - ...
                  X(held(at), output);
end
end

function part = increments_part(X, rows, output)
% For each output, least squares of its increments on its own lagged
% increments without a constant (order 1 to 12 by AIC), fitted on ROWS,
% as a linear part on the differences (linear_values).
Z = modelled_values(X, true(1, size(X, 2)));
part = [];
for o = 1:numel(output)
  one = ar_by_aic(Z(rows, output(o)), 12, false);
  one.column = repmat(output(o), 1, numel(one.lag));
  part = [part, one]; %#ok<AGROW>
end
end

function revert = levels_revert(x)
% True where the Dickey-Fuller test with a constant rejects a unit root in
% x at 5 %: the t statistic of g in x(t) - x(t-1) = c + g x(t-1) below
% the critical value of MacKinnon's response surface for the rows used.
% No lagged differences: on the few rows this is for, the lags that AIC
% would add take most of the test's power.
x = x(:);
previous = x(1:end - 1);
step = diff(x);
use = ~isnan(previous) & ~isnan(step);
n = sum(use);
revert = false;
if n < 4
  return;
end
previous = previous(use) - mean(previous(use));
step = step(use);
spread = sum(previous .^ 2);
if ~(spread > 0)
  return;
end
g = sum(previous .* step) / spread;
residual = step - mean(step) - g * previous;
t = g / sqrt(sum(residual .^ 2) / (n - 2) / spread);
revert = t < -2.86154 - 2.8903 / n - 4.234 / n ^ 2;
end

function part = base_part(X, output, weight, candidates)
% The forecast of the weights WEIGHT of choose_base's simple forecasts,
% each fitted on all rows of X, as one linear part on the outputs'
% levels: the autoregressions on differences and the mean rewritten as
% lags of the levels.
n = size(X, 2);
part = [];
levels = [];
increments = {[], []};
if weight(1) > 0
  levels = fit_linear('own', X, 1:size(X, 1), [], output, candidates);
end
if weight(2) > 0
  increments{1} = fit_linear('own', modelled_values(X, true(1, n)), 1:size(X, 1), [], output, candidates);
end
if numel(weight) > 3 && weight(4) > 0
  increments{2} = increments_part(X, 1:size(X, 1), output);
end
share = [weight(2), 0];
if numel(weight) > 3
  share(2) = weight(4);
end
for o = 1:numel(output)
  % b(1) the constant, b(l + 1) the coefficient of lag l.
  b = zeros(1, 2);
  if weight(1) > 0
    b = add_lags(b, weight(1) * levels(o).coefficients(:)', levels(o).lag);
  end
  for k = find(share > 0)
    % x(t) = x(t-1) + c + sum_j d_j (x(t-j) - x(t-j-1))
    d = increments{k}(o).coefficients(:)';
    lag = increments{k}(o).lag;
    b = add_lags(b, share(k) * [d(1), 1], [1]);
    b = add_lags(b, share(k) * [0, d(2:end)], lag);
    b = add_lags(b, -share(k) * [0, d(2:end)], lag + 1);
  end
  if weight(3) > 0
    z = X(:, output(o));
    b = add_lags(b, [weight(3) * mean(z(~isnan(z))), 0], 1);
  end
  if numel(weight) > 4 && weight(5) > 0
    b = add_lags(b, [0, weight(5)], 1);
  end
  % No lag read beyond the last that counts: the mean alone reads none.
  lags = find(b(2:end) ~= 0, 1, 'last');
  if isempty(lags)
    lags = 0;
  end
  b = b(1:lags + 1);
  part = [part, struct('lag', 1:lags, 'column', repmat(output(o), 1, lags), 'coefficients', b(:), ...
                       'kind', 'base')]; %#ok<AGROW>
end
end

function b = add_lags(b, c, lag)
% B plus the constant C(1) and the coefficients C(2:end) at the lags LAG.
b(1) = b(1) + c(1);
for j = 1:numel(lag)
  if numel(b) < lag(j) + 1
    b(lag(j) + 1) = 0;
  end
  b(lag(j) + 1) = b(lag(j) + 1) + c(j + 1);
end
end

function grid = structure_grid(options, base, n, output)
% The values tried for each choice of the configuration's structure, most
% telling first; a choice the user fixed is not varied.
grid = {{}};
if ~options.given.differences
  outputs_only = ismember(1:n, output);
  grid{end + 1} = {'differences', {true(1, n), outputs_only, false(1, n)}};
end
if ~options.given.depth
  grid{end + 1} = {'depth', {2, 4, 6}};
end
if ~options.given.classes
  grid{end + 1} = {'classes', {repmat(5, 1, n), repmat(7, 1, n), repmat(2, 1, n)}};
end
if ~options.given.landmarks
  grid{end + 1} = {'landmarks', {'width', 'frequency'}};
end
end

function trials = variants(structure, choice)
trials = {};
for i = 1:numel(choice{2})
  candidate = structure;
  candidate.(choice{1}) = choice{2}{i};
  trials{end + 1} = candidate; %#ok<AGROW>
end
end

function [entries, cache] = evaluate(X, output, options, same_time, structure, splits, number, cache)
% The held-out errors of every quality formula, level, neighbor count and
% way of forecasting for one structure, pooled over the origins. Each
% distinct mask of an origin is scored once, whichever formulas and levels
% found it; CACHE keeps what structures share across calls (the recoded
% rows of each origin, by differences, classes and landmarks, and the
% linear parts of each origin, by kind, differences and regressors).
n = size(X, 2);
Z = modelled_values(X, structure.differences);
candidates = candidate_mask(structure.depth, n, options.inputs, same_time, output);
ks = options.neighbors_grid;
values = options.value_grid;
linears = options.linear_grid;
kinds = {};
for v = 1:numel(values)
  for l = 1:numel(linears)
    if strcmp(values{v}, 'triples') && ~strcmp(linears{l}, 'none')
      continue;
    end
    kinds(end + 1, :) = {values{v}, linears{l}}; %#ok<AGROW>
  end
end
origins = numel(splits) - 1;
[rows, at] = held_rows(splits);
held = numel(rows);
outputs = numel(output);
% The errors of each formula, level, neighbor count and way of forecasting
% (the third dimension of ERRORS), in the order first scored: a block for
% each formula and level, by neighbor count and then way of forecasting;
% FIRST gives the place of each block (its first slot less one, or -1).
per_block = numel(ks) * size(kinds, 1);
first = -ones(numel(options.qualms), 0);
errors = NaN(held, outputs, 0);
info = {};
coding = {structure.differences, structure.classes, structure.landmarks};
at_coding = find(cellfun(@(c) isequal(c, coding), cache.coding), 1);
if isempty(at_coding)
  cache.coding{end + 1} = coding;
  cache.recoded{end + 1} = cell(1, origins);
  at_coding = numel(cache.coding);
end
for f = 1:origins
  split = splits(f);
  test = scored_rows(splits, f);
  if isempty(cache.recoded{at_coding}{f})
    sorted = sorted_columns(cache, Z, split, structure.differences);
    [from, to, C, M, S] = recode_all(Z, 1:split, structure.classes, structure.landmarks, options.shape, sorted);
    cache.recoded{at_coding}{f} = {from, to, C, M, S};
  end
  [from, to, C, M, S] = cache.recoded{at_coding}{f}{:};
  % What the origin's masks share, taken once: the training rows (for its
  % searches and models), those of them whose class of each column
  % truncates to -1, the linear parts that do not depend on the mask with
  % their forecasts of the scored rows, and the targets of the training
  % rows, less those parts (the columns of the linear parts of the mask
  % are filled for each mask).
  origin = struct('f', f, 'split', split, 'test', test, 'measured', X(test, output), 'last', X(test - 1, output), ...
                  'step', structure.differences(output));
  origin.fold = {C(1:split, :), M(1:split, :), S(1:split, :)};
  origin.missing = arrayfun(@(j) find(fix(origin.fold{1}(:, j)) == -1), 1:n, 'UniformOutput', false);
  origin.parts = cell(1, numel(linears));
  origin.lin = cell(1, numel(linears));
  origin.targets = zeros(split, outputs * numel(linears));
  for l = 1:numel(linears)
    columns = (l - 1) * outputs + (1:outputs);
    origin.targets(:, columns) = Z(1:split, output);
    if ~any(strcmp(linears{l}, {'none', 'mask'}))
      [origin.parts{l}, values] = cached_linear(cache, f, linears{l}, Z, split, [], output, candidates, ...
                                                structure.differences, X, test(end));
      if ~isempty(origin.parts{l})
        origin.targets(:, columns) = origin.targets(:, columns) - values(1:split, :);
        origin.lin{l} = values(test, :);
      end
    end
  end
  seen_masks = {};
  seen_errors = {};
  for formula = 1:numel(options.qualms)
    q = options.qualms(formula);
    [~, ~, ~, quality, masks] = search(origin.fold{1}, origin.fold{2}, candidates, options, q);
    for level = 1:numel(quality)
      mask = masks(:, (level - 1) * n + (1:n));
      if ~any(mask(:) < 0)
        continue;
      end
      seen = find(cellfun(@(m) isequal(m, mask), seen_masks), 1);
      if isempty(seen)
        found = score_mask(X, Z, C, M, S, from, to, origin, mask, structure, output, candidates, linears, kinds, ...
                           ks, cache);
        seen_masks{end + 1} = mask; %#ok<AGROW>
        seen_errors{end + 1} = found; %#ok<AGROW>
      else
        found = seen_errors{seen};
      end
      if isempty(found)
        continue;
      end
      if level > size(first, 2)
        first(:, end + 1:level) = -1;
      end
      % By the formula's place in QUALMS, not its value.
      if first(formula, level) < 0
        first(formula, level) = size(errors, 3);
        errors(:, :, end + 1:end + per_block) = NaN;
        for i = 1:numel(ks)
          for kind = 1:size(kinds, 1)
            info(end + 1, :) = {q, level, ks(i), kinds{kind, 1}, kinds{kind, 2}, quality(level), mask}; %#ok<AGROW>
          end
        end
      end
      errors(at{f}, :, first(formula, level) + (1:per_block)) = found;
    end
  end
end
scale = output_scales(Z, output, splits);
slots = size(errors, 3);
% Of every slot at once: the rows scored (no output missing), and the mean
% of each output's absolute errors over them, as mean takes it (the sum in
% row order, the rows not scored adding 0, over the count), scaled.
e = abs(errors);
scored = all(~isnan(e), 2);
count = reshape(sum(scored, 1), 1, slots);
e(repmat(~scored, [1, outputs, 1])) = 0;
per_output = bsxfun(@rdivide, bsxfun(@rdivide, sum(e, 1), sum(scored, 1)), scale);
% A mask or way of forecasting that misses most of the rows that others
% forecast (reading missing values) is not compared on the few left.
mae = Inf(1, slots);
compared = count > 0 & count >= 0.5 * max(count);
means = reshape(sum(per_output, 2), 1, slots) / outputs;
mae(compared) = means(compared);
entries = struct('structure', {}, 'qualms', {}, 'level', {}, 'neighbors', {}, 'value', {}, 'linear', {}, ...
                 'mae', {}, 'quality', {}, 'mask', {}, 'errors', {});
if slots > 0
  entries = struct('structure', number, 'qualms', info(:, 1)', 'level', info(:, 2)', 'neighbors', info(:, 3)', ...
                   'value', info(:, 4)', 'linear', info(:, 5)', 'mae', num2cell(mae), 'quality', info(:, 6)', ...
                   'mask', info(:, 7)', 'errors', reshape(num2cell(errors, [1 2]), 1, slots));
end
entries = entries(:);
end

function found = score_mask(X, Z, C, M, S, from, to, origin, mask, structure, output, candidates, linears, kinds, ...
                            ks, cache)
% The errors (forecast less measured value) of the rows ORIGIN.test
% forecast by the model of MASK built on the rows up to ORIGIN.split, for
% every neighbor count and way of forecasting (the third dimension of
% FOUND, by count and then way of forecasting); [] where the mask gives no
% model. ORIGIN: what the masks of the origin share (evaluate).
found = [];
outputs = numel(output);
test = origin.test;
[mc, mm, ms] = brastow(origin.fold{:}, mask);
if isempty(mc) || all(any(mc == -1, 2))
  return;
end
rows = placement_rows(origin.missing, origin.split, mask);
layout = mask_layout(mask);
d = layout.depth;
% The nearest of the most neighbors tried, among the training rows without
% a missing class (as training_index keeps them; the grouping by input
% classes that it adds serves forecasts of a few rows only): the fewer
% are the first of them.
keep = find(~any(mc == -1, 2));
if numel(keep) < size(mc, 1)
  [mc, mm, ms, rows] = deal(mc(keep, :), mm(keep, :), ms(keep, :), rows(keep));
end
% The measured values (less each linear part) of the model's rows, and
% the linear parts' forecasts of the scored rows.
targets = origin.targets(rows, :);
parts = origin.parts;
lin = origin.lin;
for l = 1:numel(linears)
  if strcmp(linears{l}, 'mask')
    [parts{l}, values] = cached_linear(cache, origin.f, 'mask', Z, origin.split, layout, output, candidates, ...
                                       structure.differences, X, test(end));
    if ~isempty(parts{l})
      targets(:, (l - 1) * outputs + (1:outputs)) = Z(rows, output) - values(rows, :);
      lin{l} = values(test, :);
    end
  end
end
inputs = numel(layout.in_row);
at = bsxfun(@plus, test - d, layout.in_row(:)') + (repmat(layout.in_col(:)', numel(test), 1) - 1) * size(C, 1);
in_class = reshape(C(at), numel(test), inputs);
made = ~any(in_class == -1 | isnan(in_class), 2);
in_class = in_class(made, :);
in_membership = reshape(M(at(made, :)), [], inputs);
in_side = reshape(S(at(made, :)), [], inputs);
% For each neighbor count, in one call, the triples of the rule of
% qualitative_predict (columns of each count after those of the count
% before) and the weighted means of the targets, as neighbor_mean takes
% them.
[fc, fm, fs, ~, ~, ~, means] = qualitative_neighbors(mc, mm, ms, inputs, in_class, in_membership, in_side, ks, [], ...
                                                    targets);
% The forecasts of every neighbor count at once (the third dimension),
% each element computed as for one count alone.
columns_per_k = size(targets, 2);
counts = numel(ks);
step = origin.step;
ways = size(kinds, 1);
found = zeros(numel(test), outputs, counts * ways);
for kind = 1:ways
  forecast = NaN(numel(test), outputs, counts);
  if strcmp(kinds{kind, 1}, 'triples')
    for o = 1:outputs
      c = layout.out_col(o);
      at_k = (0:counts - 1) * outputs + o;
      value = regenerate(reshape(fc(:, at_k), [], 1), reshape(fm(:, at_k), [], 1), reshape(fs(:, at_k), [], 1), ...
                         from{c}, to{c});
      forecast(made, c == output, :) = reshape(value, [], 1, counts);
    end
  else
    l = find(strcmp(linears, kinds{kind, 2}));
    columns = bsxfun(@plus, (l - 1) * outputs + (1:outputs)', (0:counts - 1) * columns_per_k);
    forecast(made, :, :) = reshape(means(:, columns(:)), [], outputs, counts);
    if ~isempty(parts{l})
      forecast = bsxfun(@plus, forecast, lin{l});
    end
  end
  forecast(:, step, :) = bsxfun(@plus, forecast(:, step, :), origin.last(:, step));
  found(:, :, (0:counts - 1) * ways + kind) = bsxfun(@minus, forecast, origin.measured);
end
end

function rows = placement_rows(missing, split, mask)
% The rows of the model of MASK over the rows 1 to SPLIT of the classes,
% those of qualitative_model_rows(C(1:SPLIT, :), MASK) with the missing
% class -1 (as the fit sets miss_data): the last row of each placement in
% which no entry of MASK reads a class that truncates to -1, MISSING{j}
% the rows of column j whose class does.
depth = size(mask, 1);
[r, c] = find(mask ~= 0);
count = split - depth + 1;
dropped = false(max(count, 0), 1);
for e = 1:numel(r)
  first = missing{c(e)} - r(e) + 1;
  dropped(first(first >= 1 & first <= count)) = true;
end
rows = find(~dropped) + depth - 1;
end

function [part, values] = cached_linear(cache, f, kind, Z, split, layout, output, candidates, differences, X, last)
% The linear part KIND (fit_linear) fitted on the rows up to SPLIT of
% origin F, from CACHE.parts where a structure before fitted the same:
% the same kind on the same modelled values and regressors; VALUES, its
% values (linear_values) at the rows 1 to LAST of X, from CACHE.values
% where a structure before computed them.
if strcmp(kind, 'mask')
  key = sprintf('mask %d %s %s %s', f, mat2str(differences), mat2str(layout.depth - layout.in_row(:)'), ...
                mat2str(layout.in_col(:)'));
elseif strcmp(kind, 'candidates')
  key = sprintf('candidates %d %s %s', f, mat2str(differences), mat2str(candidates));
else
  key = sprintf('%s %d %s', kind, f, mat2str(differences(output)));
end
if isKey(cache.parts, key)
  part = cache.parts(key);
else
  part = fit_linear(kind, Z, 1:split, layout, output, candidates);
  cache.parts(key) = part;
end
if nargout > 1
  key = sprintf('%s rows %d', key, last);
  if isKey(cache.values, key)
    values = cache.values(key);
  else
    values = linear_values(part, X, (1:last)', differences);
    cache.values(key) = values;
  end
end
end

function q_error = chosen_ahead(entries, splits, held, scale)
% The errors of the rows after each origin but the first, each forecast by
% the configuration of ENTRIES with the smallest error on the rows before
% that origin; NaN on the first origin's rows.
% HELD: the rows scored, those of the errors.
time = held;
loss = zeros(numel(held), numel(entries));
for i = 1:numel(entries)
  loss(:, i) = mean(bsxfun(@rdivide, abs(entries(i).errors), scale), 2);
end
usable = isfinite([entries.mae]);
q_error = NaN(size(entries(1).errors));
for f = 2:numel(splits) - 1
  before = loss(time <= splits(f), :);
  have = ~isnan(before);
  before(~have) = 0;
  count = sum(have, 1);
  score = sum(before, 1) ./ max(count, 1);
  score(count == 0 | count < 0.5 * max(count) | ~usable) = Inf;
  [low, pick] = min(score);
  if isfinite(low)
    rows = time > splits(f) & time <= splits(f + 1);
    q_error(rows, :) = entries(pick).errors(rows, :);
  end
end
end

function [rows, at] = held_rows(splits)
% The rows scored from every origin, in order (those of the held-out
% errors), and AT{F} the places of origin F's among them.
origins = numel(splits) - 1;
parts = arrayfun(@(f) scored_rows(splits, f), 1:origins, 'UniformOutput', false);
rows = cell2mat(parts(:));
ends = cumsum(cellfun(@numel, parts));
at = arrayfun(@(f) (ends(f) - numel(parts{f}) + 1:ends(f))', 1:origins, 'UniformOutput', false);
end

function test = scored_rows(splits, f)
% The rows scored from origin F: those after it, up to the next origin and
% at most 1000 of them, so that a long series is scored from origins
% across its held-out part at a bounded cost.
test = (splits(f) + 1:min(splits(f + 1), splits(f) + 1000))';
end

function [methods, mae, errors] = linear_baselines(X, output, options, same_time, splits, cache)
% The held-out errors, from the same origins, of the linear models a
% user would try instead: least squares on the output's own lags (order
% by AIC) on levels and on differences, and on every candidate input at
% the DEPTH-1 rows before (and at the same time where asked); the fits
% that the structures made already come from CACHE.
n = size(X, 2);
methods = {'autoregression (order by AIC)'; 'autoregression of differences (order by AIC)'; ...
           sprintf('least squares on the candidate lags (depth %d)', options.depth)};
[rows, at] = held_rows(splits);
held = numel(rows);
outputs = numel(output);
errors = NaN(held, outputs, numel(methods));
candidates = candidate_mask(options.depth, n, options.inputs, same_time, output);
for f = 1:numel(splits) - 1
  split = splits(f);
  test = scored_rows(splits, f);
  for m = 1:numel(methods)
    differences = false(1, n);
    if m == 2
      differences(:) = true;
    end
    Z = modelled_values(X, differences);
    if m == 3
      part = cached_linear(cache, f, 'candidates', Z, split, [], output, candidates, differences);
    else
      part = cached_linear(cache, f, 'own', Z, split, [], output, candidates, differences);
    end
    forecast = linear_values(part, X, test, differences);
    step = differences(output);
    forecast(:, step) = forecast(:, step) + X(test - 1, output(step));
    errors(at{f}, :, m) = forecast - X(test, output);
  end
end
scale = output_scales(X, output, splits);
mae = Inf(numel(methods), 1);
for m = 1:numel(methods)
  e = abs(errors(:, :, m));
  scored = all(~isnan(e), 2);
  if any(scored)
    mae(m) = mean(bsxfun(@rdivide, mean(e(scored, :), 1), scale));
  end
end
end

function text = selection_text(model, options)
% The choice and its held-out errors, as "verbose" prints them.
s = model.selection;
text = sprintf('qualitative_fit: %s from %d origins (rows %d to %d held out), %d of budget %d structures tried\n', ...
               strjoin(options.names(model.output), ', '), numel(s.origins), s.rows(1), s.rows(end), ...
               numel(s.structures), s.budget);
text = [text, sprintf('  %-3s %-5s %-8s %-9s %-14s %s\n', '#', 'depth', 'classes', 'landmarks', 'differences', ...
                      'best held-out MAE: qualms, level, neighbors, value, linear')];
for i = 1:numel(s.structures)
  st = s.structures(i);
  rows = find(s.structure == i);
  [low, at] = min(s.mae(rows));
  if isempty(rows)
    line = 'none scored';
  else
    r = rows(at);
    line = sprintf('%.5g: %d, %d, %d, %s, %s', low, s.qualms(r), s.level(r), s.neighbors(r), s.value{r}, s.linear{r});
  end
  differences = 'none';
  if any(st.differences)
    differences = strjoin(options.names(st.differences), ',');
  end
  text = [text, sprintf('  %-3d %-5d %-8s %-9s %-14s %s\n', i, st.depth, mat2str(st.classes), st.landmarks, ...
                        differences, line)]; %#ok<AGROW>
end
text = [text, sprintf('  chosen: depth %d, classes %s, %s landmarks, qualms %d, neighbors %d, value %s, linear %s, mask %s; held-out MAE %.5g\n', ...
                      model.depth, mat2str(model.classes), model.landmarks, model.qualms, model.neighbors, ...
                      model.value, linear_name(model), mat2str(model.mask), s.mae_chosen)];
for m = 1:numel(s.baselines)
  text = [text, sprintf('  %-48s held-out MAE %.5g\n', s.baselines{m}, s.baseline_mae(m))]; %#ok<AGROW>
end
end

function name = linear_name(model)
name = 'none';
if ~isempty(model.linear)
  name = model.linear(1).kind;
end
end

function [from, to, C, M, S] = recode_all(Z, rows, classes, landmarks, shape, sorted)
% Landmarks of the rows ROWS of every column, and the triples of all rows.
% SORTED (optional): for each column its values at ROWS, sorted, without
% the missing ones, which give the same landmarks.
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
  if nargin < 6
    values = Z(rows, j);
    values = values(~isnan(values));
  else
    values = sorted{j};
  end
  if isempty(values)
    error('qualitative_fit:badX', 'qualitative_fit: column %d of X holds no measured value', j);
  end
  [from{j}, to{j}] = qualitative_landmarks(values, classes(j), landmarks);
  [C(:, j), M(:, j), S(:, j)] = qualitative_recode(Z(:, j), from{j}, to{j}, shape, -1);
end
end

function sorted = sorted_columns(cache, Z, split, differences)
% The values of each column of Z at the rows 1 to SPLIT, sorted, without
% the missing ones, from CACHE.sorted where a structure before sorted the
% same column, modelled in the same way (DIFFERENCES), up to the same row.
n = size(Z, 2);
sorted = cell(1, n);
for j = 1:n
  key = sprintf('%d %d %d', j, differences(j), split);
  if isKey(cache.sorted, key)
    sorted{j} = cache.sorted(key);
  else
    values = Z(1:split, j);
    sorted{j} = sort(values(~isnan(values)));
    cache.sorted(key) = sorted{j};
  end
end
end

function [mask, entropy, reduction, quality, masks] = search(C, M, candidates, options, q)
global qualms
qualms = q;
if strcmp(search_method(candidates, options, false), 'beam')
  [mask, entropy, reduction, quality, masks] = ...
      qualitative_search_beam(C, M, candidates, options.max_complexity, options.width);
else
  [mask, entropy, reduction, quality, masks] = mexquendel(C, M, candidates, options.max_complexity);
end
end

function method = search_method(candidates, options, say)
% The search of "search", "auto" resolved: the exhaustive search while its
% masks are at most the budget, the beam search beyond, which it says
% when SAY is true.
method = options.search;
if ~strcmp(method, 'auto')
  return;
end
budget = 1e6;
n_in = sum(candidates(:) < 0);
levels = min(options.max_complexity - sum(candidates(:) > 0), n_in);
masks = 0;
level = 1;
for k = 1:levels
  level = level * (n_in - k + 1) / k;  % nchoosek(n_in, k), without its warning for large values
  masks = masks + level;
end
method = 'exhaustive';
if masks > budget
  method = 'beam';
end
if say && strcmp(method, 'beam')
  warning('qualitative_fit:beamSearch', ...
          'qualitative_fit: the exhaustive search would evaluate %.4g masks, more than 10^6; the beam search of width %g is used', ...
          masks, options.width);
end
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
% The columns the mask and the linear part read as inputs.
columns = model.layout.in_col(:)';
for o = 1:numel(model.linear)
  columns = [columns, model.linear(o).column(:)']; %#ok<AGROW>
end
columns = unique(columns);
end

function scale = output_scales(X, output, splits)
% The scale of each output's errors where the fit models several outputs:
% the mean absolute deviation of its values before the first origin (at
% least eps); 1 for a single output.
outputs = numel(output);
scale = ones(1, outputs);
if outputs > 1
  for o = 1:outputs
    past = X(1:splits(1), output(o));
    past = past(~isnan(past));
    scale(o) = max(mean(abs(past - mean(past))), eps);
  end
end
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
%! assert(model.system{1}.candidates, [-ones(model.system{1}.depth - 1, 2); 0 1]);
%! assert(isempty(qualitative_fit(X(1:240, :)).system));

%!test
%! % The choice: structures in the documented order within the budget, the
%! % model's configuration that of the smallest held-out error, the rows
%! % scored from three origins, and the linear models scored beside.
%! warning("off", "qualitative_fit:linearBetter", "local");
%! model = qualitative_fit(X(1:240, :), "budget", 4);
%! s = model.selection;
%! assert(numel(s.structures), 4);
%! assert({s.structures.depth}, {3, 3, 3, 2});
%! assert(vertcat(s.structures.differences), logical([0 0; 1 1; 1 0; 0 0]));
%! assert(s.origins, [180 200 220]);
%! assert(s.rows, (181:240)');
%! best = s.chosen;
%! assert(s.mae(best), s.mae_chosen);
%! assert(s.mae(best), min(s.mae));
%! st = s.structures(s.structure(best));
%! assert({model.depth, model.classes, model.landmarks, model.differences}, ...
%!        {st.depth, st.classes, st.landmarks, st.differences});
%! assert({model.qualms, model.neighbors, model.value}, {s.qualms(best), s.neighbors(best), s.value{best}});
%! assert(isempty(model.linear), strcmp(s.linear{best}, "none"));
%! assert(unique(s.neighbors)', [5 10 20 40]);
%! assert(sort(unique(s.value))', {"measured", "triples"});
%! assert(numel(s.baseline_mae), 3);
%! assert(s.linear_better, min(s.baseline_mae) < s.mae_chosen * (1 - 1e-6));
%! % One structure: the options as given.
%! s = qualitative_fit(X(1:240, :), "budget", 1).selection;
%! assert(numel(s.structures), 1);
%! assert(all(s.structure == 1));

%!test
%! % An option given stays fixed; the others are still chosen.
%! warning("off", "qualitative_fit:linearBetter", "local");
%! cases = {"depth", 4, @(m, s) m.depth == 4 && all([s.structures.depth] == 4)
%!          "classes", 5, @(m, s) isequal(m.classes, [5 5]) && all([s.structures.classes] == 5)
%!          "landmarks", "width", @(m, s) strcmp(m.landmarks, "width") && all(strcmp({s.structures.landmarks}, "width"))
%!          "differences", 2, @(m, s) isequal(m.differences, [false true]) && all(vertcat(s.structures.differences)(:, 2))
%!          "neighbors", 7, @(m, s) m.neighbors == 7 && all(s.neighbors == 7)
%!          "qualms", 1, @(m, s) m.qualms == 1 && all(s.qualms == 1)
%!          "qualms", 0.5, @(m, s) m.qualms == 0.5 && all(s.qualms == 0.5)
%!          "value", "triples", @(m, s) strcmp(m.value, "triples") && all(strcmp(s.value, "triples")) && isempty(m.linear)
%!          "linear", "own", @(m, s) strcmp(m.linear.kind, "own") && all(strcmp(s.linear, "own")) && strcmp(m.value, "measured")};
%! for i = 1:rows(cases)
%!   model = qualitative_fit(X(1:240, :), cases{i, 1}, cases{i, 2}, "budget", 3);
%!   assert(cases{i, 3}(model, model.selection), "option %s", cases{i, 1});
%! endfor

%!test
%! % "verbose" prints the structures, the choice and the linear models;
%! % a linear series gets the warning where a linear model is better.
%! text = evalc("qualitative_fit(X(1:240, :), \"budget\", 2, \"verbose\", true);");
%! prefix = "qualitative_fit: x1 from 3 origins (rows 181 to 240 held out), 2 of budget 2 structures tried\n";
%! assert(strncmp(text, prefix, numel(prefix)));
%! assert(! isempty(strfind(text, "  chosen: depth 3")));
%! assert(! isempty(strfind(text, "autoregression (order by AIC)")));
%! state = 7;
%! e = zeros(400, 1);
%! for i = 1:400
%!   state = mod(16807 * state, 2147483647);
%!   e(i) = state / 2147483647 - 0.5;
%! endfor
%! x = filter(1, [1 -0.5 -0.3], e);
%! % Regenerated triples of five neighbors, on the depth and classes given:
%! % an autoregression does better.
%! lastwarn("");
%! model = qualitative_fit(x, "budget", 1, "value", "triples", "neighbors", 5);
%! [msg, id] = lastwarn();
%! assert(model.selection.linear_better);
%! assert(id, "qualitative_fit:linearBetter");
%! assert(regexp(msg, "^qualitative_fit: on the held-out rows of the choice, least squares .* forecasts x1 better"));
%! % The choice among all ways of forecasting says so only where it holds.
%! lastwarn("");
%! model = qualitative_fit(x, "budget", 2);
%! [~, id] = lastwarn();
%! assert(strcmp(id, "qualitative_fit:linearBetter"), model.selection.linear_better);

%!test
%! % A linear autoregression: the qualitative model's gain is within its
%! % noise, and the fit forecasts by the autoregression on the output's own
%! % lags; beyond the training range, whatever the weight, by it alone.
%! warning("off", "qualitative_fit:linearBetter", "local");
%! warning("off", "qualitative_recode:outOfRange", "local");
%! state = 3;
%! e = zeros(500, 1);
%! for i = 1:500
%!   state = mod(16807 * state, 2147483647);
%!   e(i) = state / 2147483647 - 0.5;
%! endfor
%! x = filter(1, [1 -0.6 -0.25], e);
%! model = qualitative_fit(x(1:400), "budget", 3);
%! c = model.selection.combine;
%! assert(model.combine.weight, 0);
%! assert(c.weight, 0);
%! assert(c.gain(2:3) <= c.standard_error(2:3));
%! % Scored as the choice is made: the rows after the second and third origins.
%! assert(c.rows, 400 - model.selection.origins(2));
%! part = model.combine.linear;
%! assert(strcmp(part.kind, "base") && all(part.column == 1));
%! assert(sum(c.base_weight), 1);
%! t = (401:500)';
%! ar = repmat(part.coefficients(1), 100, 1);
%! for j = 1:numel(part.lag)
%!   ar += part.coefficients(j + 1) * x(t - part.lag(j));
%! endfor
%! Y = qualitative_predict(model, x);
%! assert(Y(t), ar, 1e-12);
%! % Ten times the values: the autoregression leaves the range, also with
%! % the qualitative model's forecast weighted in full.
%! model.combine.weight = 1;
%! Y = qualitative_predict(model, 10 * x);
%! big = 10 * x;
%! ar = repmat(part.coefficients(1), 100, 1);
%! for j = 1:numel(part.lag)
%!   ar += part.coefficients(j + 1) * big(t - part.lag(j));
%! endfor
%! outside = ar < model.combine.low | ar > model.combine.high;
%! assert(sum(outside) > 10);
%! assert(Y(t(outside)), ar(outside), 1e-12);
%! alone = model;
%! alone.combine = [];
%! inside = ! outside;
%! assert(Y(t(inside)), qualitative_predict(alone, big)(t(inside)), 1e-12);

%!test
%! % The simple forecast a: the autoregressions on the levels and on the
%! % increments (order 1 to 12 by AIC, on the rows every order can use),
%! % each with its weight of the choice, rewritten as one linear part on
%! % the levels that forecasts what they forecast.
%! warning("off", "qualitative_fit:linearBetter", "local");
%! warning("off", "qualitative_recode:outOfRange", "local");
%! state = 5;
%! e = zeros(400, 1);
%! for i = 1:400
%!   state = mod(16807 * state, 2147483647);
%!   e(i) = state / 2147483647 - 0.5;
%! endfor
%! cases = {cumsum(0.05 + filter(1, [1 -0.5], e)), filter(1, [1 -0.6 -0.25], e)};
%! for i = 1:numel(cases)
%!   x = cases{i};
%!   model = qualitative_fit(x(1:300), "budget", 2);
%!   w = model.selection.combine.base_weight;
%!   assert(sum(w), 1, eps);
%!   assert(w(3) == 0 || w(3) == 1);
%!   t = (321:400)';
%!   expected = zeros(numel(t), 1);
%!   for m = find(w(1:2) > 0)
%!     z = x;
%!     if m == 2
%!       z = [NaN; diff(x)];
%!     endif
%!     train = z(1:300);
%!     design = ones(300, 13);
%!     for l = 1:12
%!       design(:, l + 1) = [NaN(l, 1); train(1:300 - l)];
%!     endfor
%!     use = all(! isnan(design), 2) & ! isnan(train);
%!     aic = arrayfun(@(p) sum(use) * log(sumsq(train(use) - design(use, 1:p + 1) * (design(use, 1:p + 1) \ train(use))) / sum(use)) + 2 * (p + 1), 1:12);
%!     [~, p] = min(aic);
%!     b = design(use, 1:p + 1) \ train(use);
%!     f = repmat(b(1), numel(t), 1);
%!     for l = 1:p
%!       f += b(l + 1) * z(t - l);
%!     endfor
%!     if m == 2
%!       f += x(t - 1);
%!     endif
%!     expected += w(m) * f;
%!   endfor
%!   if w(3) == 1
%!     expected(:) = mean(x(1:300));
%!   endif
%!   part = model.combine.linear;
%!   a = repmat(part.coefficients(1), numel(t), 1);
%!   for j = 1:numel(part.lag)
%!     a += part.coefficients(j + 1) * x(t - part.lag(j));
%!   endfor
%!   assert(a, expected, 1e-9 * max(abs(expected)));
%! endfor
%! % The random walk with drift: the autoregression on increments counts.
%! assert(qualitative_fit(cases{1}(1:300), "budget", 2).selection.combine.base_weight(2) > 0);
%! % 60 or 80 training rows leave fewer than 30 held-out rows: a is chosen
%! % on the last 30 rows, each forecast by the fits on the rows before it,
%! % and the increments count for the random walk, the levels for the
%! % AR(2), whatever the chosen structure models (levels for both at 80).
%! for T = [60 80]
%!   c = arrayfun(@(i) qualitative_fit(cases{i}(1:T), "budget", 2).selection.combine, 1:2);
%!   assert([c.base_rows], [30 30]);
%!   assert([c(1).base_weight(2), c(2).base_weight(1)] > 0);
%! endfor
%! % 40 rows leave 20 of those: the autoregression on increments without
%! % a constant, which follows the last value and adds no drift, or
%! % persistence where that forecast those rows better (as on these rows
%! % of the AR(2)), unless a unit root is rejected and the levels forecast
%! % those rows better, as for white noise.
%! models = cellfun(@(x) qualitative_fit(x(1:40), "budget", 2), {cases{:}, e});
%! c = arrayfun(@(m) m.selection.combine, models);
%! assert([c.base_rows], [20 20 20]);
%! assert(vertcat(c.base_weight), [0 0 0 1 0; 0 0 0 0 1; 1 0 0 0 0]);
%! b = models(1).combine.linear.coefficients;
%! assert(b(1), 0);
%! assert(sum(b(2:end)), 1, 1e-12);
%! assert(models(2).combine.linear.coefficients, [0; 1]);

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
%!error id=qualitative_fit:badOption qualitative_fit(ones(20, 2), "budget", 0)
%!error id=qualitative_fit:badOption qualitative_fit(ones(20, 2), "origins", 1.5)
%!error id=qualitative_fit:badOption qualitative_fit(ones(20, 2), "value", "mean")
%!error id=qualitative_fit:badOption qualitative_fit(ones(20, 2), "linear", "ar")
%!error id=qualitative_fit:badOption qualitative_fit(ones(20, 2), "verbose", 2)
%!error <linear part needs> qualitative_fit(ones(20, 2), "value", "triples", "linear", "own")

%!error id=qualitative_fit:badOption qualitative_fit(ones(20, 2), "search", "greedy")
%!error id=qualitative_fit:badOption qualitative_fit(ones(20, 2), "width", 0)
%!error id=qualitative_fit:badOption qualitative_fit(ones(20, 2), "width", 2.5)

%!test
%! % The beam at full width fits the exhaustive search's model; "auto" keeps
%! % the exhaustive search of a few masks, silently.
%! exhaustive = qualitative_fit(X(1:240, :), "search", "exhaustive");
%! beam = qualitative_fit(X(1:240, :), "search", "beam", "width", Inf);
%! assert({beam.mask, beam.quality, beam.selection}, {exhaustive.mask, exhaustive.quality, exhaustive.selection});
%! assert({exhaustive.options.search, beam.options.search}, {"exhaustive", "beam"});
%! lastwarn("none", "none:none");
%! auto = qualitative_fit(X(1:240, :));
%! assert(auto.options.search, "exhaustive");
%! [~, id] = lastwarn();
%! assert(id, "none:none");
%! assert(auto.mask, exhaustive.mask);

%!warning <the beam search of width 4 is used>
%! rand("seed", 1);
%! qualitative_fit(rand(80, 60), "max_complexity", 5, "width", 4, "select", "quality");

%!test
%! % Beyond 10^6 masks "auto" takes the beam (120 candidate inputs, 4
%! % levels: 8.5e6 masks); the warning above says so.
%! rand("seed", 1);
%! state = warning("off", "qualitative_fit:beamSearch");
%! restore = onCleanup(@() warning(state));
%! model = qualitative_fit(rand(80, 60), "max_complexity", 5, "width", 4, "select", "quality");
%! assert(model.options.search, "beam");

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
