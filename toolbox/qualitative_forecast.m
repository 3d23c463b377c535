function [class, membership, side] = qualitative_forecast(model_class, model_membership, model_side, mask, ...
                                                         new_class, new_membership, new_side, varargin)
%QUALITATIVE_FORECAST  Forecast of the outputs of a qualitative model, by nearest neighbors.
%
%   [CLASS, MEMBERSHIP, SIDE] = qualitative_forecast(C, M, S, MASK, NEW_CLASS, NEW_MEMBERSHIP, NEW_SIDE)
%   [...] = qualitative_forecast(..., "neighbors", K, "steps", STEPS, "miss_data", MISS)
%
%   Forecasts the output triples of new time steps. The model [C, M, S] =
%   brastow(CLASS, MEMBERSHIP, SIDE, MASK) of training data holds the known
%   cases; MASK is laid over the new data at every row where it fits, and
%   each placement gives the forecast of the outputs at its last row.
%
%   Method. A triple is placed on a line by its class plus its position in
%   the class, SIDE*(1-MEMBERSHIP), which runs from -0.5 to 0.5. For each
%   placement of MASK over the new data:
%     1. The candidates are the training rows (rows of C) whose input
%        classes all equal those of the placement; when no training row
%        has them, all training rows are candidates.
%     2. The K candidates nearest in the inputs (Euclidean distance of the
%        input positions) are the neighbors; among equal distances the
%        earlier training row comes first.
%     3. Each neighbor weighs 1/(distance + 0.01). For each output, the
%        class with the largest summed weight wins (a tie goes to the
%        lowest class); its position p is the weighted mean of the
%        positions of the neighbors of that class, and the forecast is
%        MEMBERSHIP = 1 - abs(p) (at least 0.5) and SIDE = sign(p).
%   A placement whose inputs read the missing-data class gets the missing-
%   data class with membership 1 and side 0. Training rows that hold the
%   missing-data class are not used.
%
%   Inputs (r training rows, t model columns, m new time steps, n variables)
%     C, M, S      r x t   the model that brastow gives for MASK: input
%                          columns first, then the outputs.
%     MASK         d x n   the mask of the model, as brastow takes it.
%     NEW_CLASS, NEW_MEMBERSHIP, NEW_SIDE   m x n, m >= d
%                          the new data, oldest first, with the variables
%                          of the training data. Classes and sides are
%                          truncated to whole numbers as brastow does; a
%                          NaN class is a missing one.
%
%   Options (name, value)
%     "neighbors"  K, a whole number from 1 up: the number of neighbors.
%                  Default 5.
%     "steps"      "one" (default): one step ahead, every input read from
%                  the new data as measured. "multi": many steps ahead;
%                  rows 1 to d-1 are the measured history and the forecast
%                  of each output at row d-1+w becomes the value of that
%                  variable there, which later placements read where MASK
%                  takes the variable as an input at an earlier row. The
%                  output variables of rows d to m of the new data are then
%                  not read (they may be NaN). Every other variable that
%                  MASK reads is read as measured, also at rows d to m:
%                  only the outputs are forecast many steps ahead, and the
%                  warning qualitative_forecast:measuredFuture says so.
%                  qualitative_predict forecasts every variable read (or
%                  takes known future values), for a true forecast.
%     "miss_data"  the missing-data value; default: the global miss_data,
%                  as brastow reads it. 0 or NaN: no class is missing.
%
%   Outputs (m-d+1 placements, o outputs)
%     CLASS, MEMBERSHIP, SIDE   (m-d+1) x o
%                  row w is the forecast of output 1, ..., o at row w+d-1
%                  of the new data; regenerate turns a column back into
%                  values.
%
%   Warnings, one a call each: qualitative_forecast:missingClass, with the
%   number of placements whose inputs read the missing-data class;
%   qualitative_forecast:measuredFuture, "multi" reading measured values
%   of variables that are not outputs after the history rows.
%
%   Errors have identifiers qualitative_forecast:<reason>: usage, badModel,
%   badMask, badData, badOption, noMissData, noTraining.
%
%   Example: a variable that runs through the classes 1, 2, 3, 1, ...
%     global miss_data valida_dat
%     miss_data = -1; valida_dat = 1;
%     x = repmat([1; 2; 3], 5, 1);
%     [C, M, S] = brastow(x, ones(15, 1), zeros(15, 1), [-1; 1]);
%     new = [1; NaN; NaN; NaN];
%     one = qualitative_forecast(C, M, S, [-1; 1], new, ones(4, 1), zeros(4, 1))
%     % one = [2; -1; -1]: the inputs of the later steps are missing
%     multi = qualitative_forecast(C, M, S, [-1; 1], new, ones(4, 1), zeros(4, 1), 'steps', 'multi')
%     % multi = [2; 3; 1]: each forecast is the input of the next step
%
%   See also BRASTOW, QUALITATIVE_MODEL_ROWS, QUALITATIVE_RECODE, REGENERATE.

if nargin < 7 || mod(nargin - 7, 2) ~= 0
  error('qualitative_forecast:usage', ...
        'qualitative_forecast: call as qualitative_forecast(C, M, S, MASK, NEW_CLASS, NEW_MEMBERSHIP, NEW_SIDE [, NAME, VALUE ...])');
end
options = read_options(varargin);
layout = read_mask(mask);
check_model(model_class, model_membership, model_side, layout);
[m, d] = check_new_data(new_class, new_membership, new_side, mask);

miss_value = options.miss_data;
missing_in_use = miss_value ~= 0 && ~isnan(miss_value);
miss_code = fix(miss_value);
if isnan(miss_code)
  miss_code = 0;
end

train = training_cases(model_class, model_membership, model_side, layout, missing_in_use, miss_code);

% The new data as brastow converts it: a NaN class, or one equal to the
% missing-data value, is the missing-data class; the rest is truncated.
codes = fix(double(new_class));
codes(isnan(new_class) | (missing_in_use & new_class == miss_value)) = miss_code;
memberships = double(new_membership);
sides = fix(double(new_side));
sides(isnan(sides)) = 0;

windows = m - d + 1;
outputs = numel(layout.out_col);
% Linear index of every input sample of every placement.
at = bsxfun(@plus, (0:windows - 1)', (layout.in_row - 1)' + (layout.in_col - 1)' * m + 1);
out_at = bsxfun(@plus, (d:m)', (layout.out_col - 1)' * m);
multi = strcmp(options.steps, 'multi');
if multi
  measured = setdiff(layout.in_col(:)', layout.out_col(:)');
  future_rows = layout.in_row(ismember(layout.in_col, measured)) + windows - 1 >= d;
  if any(future_rows)
    warning('qualitative_forecast:measuredFuture', ...
            ['qualitative_forecast: "multi" forecasts only the outputs; it reads the measured values of ' ...
             'column(s) %s after the history rows'], mat2str(measured));
  end
end
missing_placements = 0;
class = zeros(windows, outputs);
membership = ones(windows, outputs);
side = zeros(windows, outputs);
if ~multi
  % Every placement reads measured values only: one call for all of them.
  inputs = reshape(codes(at), windows, []);
  missing = false(windows, 1);
  if missing_in_use
    missing = any(inputs == miss_code, 2);
  end
  class(missing, :) = miss_code;
  made = ~missing;
  if any(made)
    [class(made, :), membership(made, :), side(made, :)] = neighbors_forecast(train, inputs(made, :), ...
        reshape(memberships(at(made, :)), sum(made), []), reshape(sides(at(made, :)), sum(made), []), ...
        options.neighbors);
  end
  missing_placements = sum(missing);
else
  % Many steps: each placement reads the forecasts before it.
  for w = 1:windows
    % One row, also when the data have a single column.
    here = at(w, :);
    inputs = reshape(codes(here), 1, []);
    if missing_in_use && any(inputs == miss_code)
      class(w, :) = miss_code;
      missing_placements = missing_placements + 1;
    else
      [class(w, :), membership(w, :), side(w, :)] = neighbors_forecast(train, inputs, reshape(memberships(here), 1, []), ...
                                                                       reshape(sides(here), 1, []), options.neighbors);
    end
    codes(out_at(w, :)) = class(w, :);
    memberships(out_at(w, :)) = membership(w, :);
    sides(out_at(w, :)) = side(w, :);
  end
end
if missing_placements > 0
  warning('qualitative_forecast:missingClass', ...
          'qualitative_forecast: %d of %d placements read the missing-data class; their forecast is the missing class', ...
          missing_placements, windows);
end
end

function options = read_options(args)
options = struct('neighbors', 5, 'steps', 'one', 'miss_data', []);
for i = 1:2:numel(args)
  [name, value] = args{i:i + 1};
  % MATLAB's string class as text.
  name = from_string(name);
  value = from_string(value);
  if ~ischar(name)
    error('qualitative_forecast:badOption', 'qualitative_forecast: option names must be text');
  end
  switch lower(name)
    case 'neighbors'
      if ~isnumeric(value) || ~isreal(value) || ~isscalar(value) || value < 1 || value ~= fix(value) || isinf(value)
        error('qualitative_forecast:badOption', 'qualitative_forecast: "neighbors" must be a whole number from 1 up');
      end
      options.neighbors = double(value);
    case 'steps'
      if ~ischar(value) || ~any(strcmp(value, {'one', 'multi'}))
        error('qualitative_forecast:badOption', 'qualitative_forecast: "steps" must be "one" or "multi"');
      end
      options.steps = value;
    case 'miss_data'
      if ~isnumeric(value) || ~isreal(value) || ~isscalar(value)
        error('qualitative_forecast:badOption', 'qualitative_forecast: "miss_data" must be a real scalar');
      end
      options.miss_data = double(value);
    otherwise
      error('qualitative_forecast:badOption', 'qualitative_forecast: unknown option "%s"', name);
  end
end
if isempty(options.miss_data)
  if any(strcmp(who('global'), 'miss_data'))
    eval('global miss_data; options.miss_data = miss_data;');
  end
  if ~isnumeric(options.miss_data) || ~isreal(options.miss_data) || ~isscalar(options.miss_data)
    error('qualitative_forecast:noMissData', ...
          'qualitative_forecast: declare the global miss_data (a real scalar) or give the option "miss_data"');
  end
  options.miss_data = double(options.miss_data);
end
end

function layout = read_mask(mask)
% Mask row and column of every input, in the order of their numbers, and
% the column of every output, as brastow orders its model columns.
if ~isnumeric(mask) || ~isreal(mask) || ~ismatrix(mask) || isempty(mask)
  error('qualitative_forecast:badMask', 'qualitative_forecast: MASK must be a real matrix');
end
codes = fix(double(mask));
[in_row, in_col] = find(codes < 0);
in_number = -codes(codes < 0);
[out_row, out_col] = find(codes > 0);
out_number = codes(codes > 0);
% Columns, also for a mask of one row.
[in_row, in_col, in_number, out_row, out_col, out_number] = ...
  deal(in_row(:), in_col(:), in_number(:), out_row(:), out_col(:), out_number(:));
if isempty(in_number) || isempty(out_number) || any(out_row ~= size(codes, 1)) || ...
   ~isequal(sort(in_number)', 1:numel(in_number)) || ~isequal(sort(out_number)', 1:numel(out_number))
  error('qualitative_forecast:badMask', ...
        'qualitative_forecast: MASK must number its inputs and its outputs from 1 without gaps or repeats, outputs in its last row only');
end
[~, order] = sort(in_number);
layout.in_row = in_row(order);
layout.in_col = in_col(order);
[~, order] = sort(out_number);
layout.out_col = out_col(order);
end

function check_model(c, m, s, layout)
columns_expected = numel(layout.in_row) + numel(layout.out_col);
if ~isnumeric(c) || ~isnumeric(m) || ~isnumeric(s) || ~isreal(c) || ~isreal(m) || ~isreal(s) || ...
   ~ismatrix(c) || ~isequal(size(c), size(m), size(s)) || size(c, 2) ~= columns_expected
  error('qualitative_forecast:badModel', ...
        'qualitative_forecast: C, M and S must be real matrices of one size, with a column for each of the %d entries of MASK', ...
        columns_expected);
end
end

function [m, d] = check_new_data(c, memb, s, mask)
[d, n] = size(mask);
if ~isnumeric(c) || ~isnumeric(memb) || ~isnumeric(s) || ~isreal(c) || ~isreal(memb) || ~isreal(s) || ...
   ~ismatrix(c) || ~isequal(size(c), size(memb), size(s)) || size(c, 2) ~= n || size(c, 1) < d
  error('qualitative_forecast:badData', ...
        'qualitative_forecast: NEW_CLASS, NEW_MEMBERSHIP and NEW_SIDE must be real matrices of one size, with the %d columns of MASK and at least its %d rows', ...
        n, d);
end
m = size(c, 1);
end

function train = training_cases(c, m, s, layout, missing_in_use, miss_code)
% The training rows without a missing class, grouped once by their input
% classes for neighbors_forecast.
missing = [];
if missing_in_use
  missing = miss_code;
end
train = training_index(double(c), double(m), double(s), numel(layout.in_row), missing);
if isempty(train.class)
  error('qualitative_forecast:noTraining', 'qualitative_forecast: the model has no row without missing data');
end
end

%!function saved = __saved_globals__(saved)
%!  % The caller's globals, kept across the tests that clear them:
%!  % __saved_globals__() returns the name and value of each,
%!  % __saved_globals__(SAVED) clears every global and declares those again.
%!  if (nargin == 0)
%!    saved = struct("names", {who("global")}, "values", {{}});
%!    for i = 1:numel(saved.names)
%!      eval(sprintf("global %s; saved.values{i} = %s;", saved.names{i}, saved.names{i}));
%!    endfor
%!  else
%!    clear -global
%!    for i = 1:numel(saved.names)
%!      eval(sprintf("global %s; %s = saved.values{i};", saved.names{i}, saved.names{i}));
%!    endfor
%!  endif
%!endfunction
%!function [class, membership, side] = plain_forecast(c, m, s, c_in, m_in, s_in)
%!  % The rule written out for one output, searching all rows for every
%!  % forecast: the reference of the grouped search of neighbors_forecast.
%!  output = columns(c);
%!  position = c(:, 1:output - 1) + s(:, 1:output - 1) .* (1 - m(:, 1:output - 1));
%!  out_position = s(:, output) .* (1 - m(:, output));
%!  count = rows(c_in);
%!  class = zeros(count, 1);
%!  membership = ones(count, 1);
%!  side = zeros(count, 1);
%!  for i = 1:count
%!    here = c_in(i, :) + s_in(i, :) .* (1 - m_in(i, :));
%!    near = find(all(bsxfun(@eq, c(:, 1:output - 1), c_in(i, :)), 2));
%!    if (isempty(near))
%!      near = (1:rows(c))';
%!    endif
%!    distance = sqrt(sum(bsxfun(@minus, position(near, :), here) .^ 2, 2));
%!    [distance, order] = sort(distance);
%!    keep = 1:min(5, numel(near));
%!    near = near(order(keep));
%!    weight = 1 ./ (distance(keep) + 0.01);
%!    classes = unique(c(near, output));
%!    score = zeros(size(classes));
%!    for k = 1:numel(classes)
%!      score(k) = sum(weight(c(near, output) == classes(k)));
%!    endfor
%!    [~, best] = max(score);
%!    class(i) = classes(best);
%!    same = c(near, output) == class(i);
%!    p = sum(weight(same) .* out_position(near(same))) / sum(weight(same));
%!    membership(i) = 1 - abs(p);
%!    side(i) = sign(p);
%!  endfor
%!endfunction

%!shared SAVED, C, M, S
%! SAVED = __saved_globals__();
%! clear -global
%! % One input, one output: rows 1 to 3 share input class 1 at positions
%! % 1, 1.2 and 0.6; row 4 has input class 2.
%! C = [1 2; 1 2; 1 3; 2 1];
%! M = [1 1; 0.8 0.8; 0.6 1; 1 1];
%! S = [0 0; 1 1; -1 0; 0 0];

%!test
%! % Input class 1 at position 1.15: the rows of class 1 are at distances
%! % 0.15, 0.05 and 0.4; class 2 wins, and its position is the weighted
%! % mean of 0 and 0.2.
%! w = 1 ./ ([0.15; 0.05; 0.45] + 0.01);
%! p = w(2) * 0.2 / (w(1) + w(2));
%! [c, m, s] = qualitative_forecast(C, M, S, [-1 1], [1 0], [0.85 1], [1 0], "miss_data", -1);
%! assert([c, m, s], [2, 1 - p, 1], 1e-12);
%! % The one nearest neighbor alone: row 2.
%! [c, m, s] = qualitative_forecast(C, M, S, [-1 1], [1 0], [0.85 1], [1 0], "miss_data", -1, "neighbors", 1);
%! assert([c, m, s], [2, 0.8, 1], 1e-12);
%! % No training row has input class 7: all rows are candidates, row 4 is nearest.
%! [c, m, s] = qualitative_forecast(C, M, S, [-1 1], [7 0], [1 1], [0 0], "miss_data", -1, "neighbors", 1);
%! assert([c, m, s], [1, 1, 0]);
%! % A mask of one row with two inputs, numbered against the column order.
%! c = qualitative_forecast([1 1 2; 2 1 3], ones(2, 3), zeros(2, 3), [-2 -1 1], [1 2 0; 1 1 0], ones(2, 3), zeros(2, 3), ...
%!                          "miss_data", -1, "neighbors", 1);
%! assert(c, [3; 2]);
%! % Equal weights: the lower class wins.
%! [c, m, s] = qualitative_forecast([5 3; 5 1], ones(2), zeros(2), [-1 1], [5 0], [1 1], [0 0], "miss_data", -1);
%! assert([c, m, s], [1, 1, 0]);
%! % A training output of membership 0.2 (brastow checks none unless
%! % valida_dat is 1) lies 0.8 above its class: the forecast's membership
%! % stops at 0.5.
%! [c, m, s] = qualitative_forecast([1 2], [1 0.2], [0 1], [-1 1], [1 0], [1 1], [0 0], "miss_data", -1);
%! assert([c, m, s], [2, 0.5, 1]);

%!test
%! % Missing inputs give the missing class; training rows holding it are not
%! % used; the global miss_data is the default; miss_data 0 means nothing is missing.
%! global miss_data
%! miss_data = -1;
%! c = [C; -1 9];
%! m = [M; 1 1];
%! s = [S; 0 0];
%! new = [1 0; -1 0; NaN 0; 7 0];
%! [fc, fm, fs] = qualitative_forecast(c, m, s, [-1; 1], new(:, 1), ones(4, 1), zeros(4, 1), "neighbors", 1);
%! assert([fc, fm, fs], [2 1 0; -1 1 0; -1 1 0]);
%! [fc, fm, fs] = qualitative_forecast(c, m, s, [-1 1], new, ones(4, 2), zeros(4, 2), "neighbors", 1);
%! assert([fc, fm, fs], [2 1 0; -1 1 0; -1 1 0; 1 1 0]);
%! [fc, fm, fs] = qualitative_forecast(c, m, s, [-1 1], new, ones(4, 2), zeros(4, 2), "neighbors", 1, "miss_data", 0);
%! % NaN is then class 0, whose nearest row is row 3 at position 0.6.
%! assert([fc, fm, fs], [2 1 0; 9 1 0; 3 1 0; 1 1 0]);
%! % Placements that read a missing class say so, once.
%! lastwarn("");
%! qualitative_forecast(c, m, s, [-1; 1], new(:, 1), ones(4, 1), zeros(4, 1));
%! [msg, id] = lastwarn();
%! assert(id, "qualitative_forecast:missingClass");
%! assert(msg, "qualitative_forecast: 2 of 3 placements read the missing-data class; their forecast is the missing class");
%! % A model with no row left: error.
%! fail("qualitative_forecast([-1 1], [1 1], [0 0], [-1 1], [1 1], [1 1], [0 0])", "no row without missing data");
%! clear -global

%!test
%! % Two outputs, numbered against the column order: x1 runs through 1, 2, 3
%! % and x2 = 4 - x1. Multi-step forecasts feed the input x1(t-1) of the
%! % next step; one-step forecasts read it as measured.
%! x1 = repmat([1; 2; 3], 6, 1);
%! mask = [-1 0; 2 1];
%! global miss_data valida_dat
%! miss_data = -1; valida_dat = 1;
%! [c, m, s] = brastow([x1, 4 - x1], ones(18, 2), zeros(18, 2), mask);
%! new = [2 NaN; NaN(4, 2)];
%! multi = qualitative_forecast(c, m, s, mask, new, ones(5, 2), zeros(5, 2), "steps", "multi");
%! assert(multi, [1 3; 3 1; 2 2; 1 3]);
%! one = qualitative_forecast(c, m, s, mask, new, ones(5, 2), zeros(5, 2));
%! assert(one, [1 3; -1 -1; -1 -1; -1 -1]);
%! % Measured values of x1 after the history are what one-step reads and
%! % what multi-step replaces.
%! new(2:5, 1) = 1;
%! assert(qualitative_forecast(c, m, s, mask, new, ones(5, 2), zeros(5, 2)), [1 3; 2 2; 2 2; 2 2]);
%! assert(qualitative_forecast(c, m, s, mask, new, ones(5, 2), zeros(5, 2), "steps", "multi"), multi);
%! % Only outputs are read here: "multi" gives no warning of measured values.
%! lastwarn("");
%! qualitative_forecast(c, m, s, mask, new, ones(5, 2), zeros(5, 2), "steps", "multi");
%! assert(lastwarn(), "");
%! % A mask reading a variable that is not an output, after the history:
%! % "multi" says that it reads its measured values.
%! [c2, m2, s2] = brastow([x1, 4 - x1], ones(18, 2), zeros(18, 2), [-1 0; 0 1]);
%! qualitative_forecast(c2, m2, s2, [-1 0; 0 1], new, ones(5, 2), zeros(5, 2), "steps", "multi");
%! [msg, id] = lastwarn();
%! assert(id, "qualitative_forecast:measuredFuture");
%! assert(msg, "qualitative_forecast: \"multi\" forecasts only the outputs; it reads the measured values of column(s) 1 after the history rows");
%! % Memberships and sides of a forecast travel with it.
%! [~, fm, fs] = qualitative_forecast(c, m, s, mask, new, ones(5, 2), zeros(5, 2), "steps", "multi");
%! assert({fm, fs}, {ones(4, 2), zeros(4, 2)});
%! clear -global

%!test
%! % The grouped search gives what the plain search over all rows gives.
%! global miss_data valida_dat
%! miss_data = -1; valida_dat = 1;
%! rows = 400;
%! % Scattered values in [0, 1) without touching the random generators.
%! scatter = @(k) mod((1:rows)' * k * [0.6180339887, 0.4142135624, 0.7320508076], 1);
%! class = 1 + floor(3 * scatter(1));
%! membership = 0.5 + 0.5 * scatter(7);
%! side = floor(3 * scatter(13)) - 1;
%! side(membership == 1) = 0;
%! mask = [-1 0 -3; 0 -2 1];
%! [c, m, s] = brastow(class, membership, side, mask);
%! train = 1:300;
%! [fc, fm, fs] = qualitative_forecast(c(train, :), m(train, :), s(train, :), mask, ...
%!                                     class(300:end, :), membership(300:end, :), side(300:end, :));
%! test = 300:rows - 1;
%! [rc, rm, rs] = plain_forecast(c(train, :), m(train, :), s(train, :), c(test, 1:3), m(test, 1:3), s(test, 1:3));
%! assert({fc, fm, fs}, {rc, rm, rs});
%! % Input classes that no training row has: the fallback to all rows agrees too.
%! class(300:end, 1) = 4;
%! [c, m, s] = brastow(class, membership, side, mask);
%! [fc, fm, fs] = qualitative_forecast(c(train, :), m(train, :), s(train, :), mask, ...
%!                                     class(300:end, :), membership(300:end, :), side(300:end, :));
%! [rc, rm, rs] = plain_forecast(c(train, :), m(train, :), s(train, :), c(test, 1:3), m(test, 1:3), s(test, 1:3));
%! assert({fc, fm, fs}, {rc, rm, rs});
%! clear -global

%!test
%! % The help example gives what it says.
%! global miss_data valida_dat
%! miss_data = -1; valida_dat = 1;
%! x = repmat([1; 2; 3], 5, 1);
%! [c, m, s] = brastow(x, ones(15, 1), zeros(15, 1), [-1; 1]);
%! new = [1; NaN; NaN; NaN];
%! assert(qualitative_forecast(c, m, s, [-1; 1], new, ones(4, 1), zeros(4, 1)), [2; -1; -1]);
%! assert(qualitative_forecast(c, m, s, [-1; 1], new, ones(4, 1), zeros(4, 1), "steps", "multi"), [2; 3; 1]);
%! clear -global

%!error id=qualitative_forecast:usage qualitative_forecast(1, 1, 1, [-1 1], 1, 1)
%!error id=qualitative_forecast:usage qualitative_forecast(1, 1, 1, [-1 1], 1, 1, 1, "steps")
%!error id=qualitative_forecast:badOption qualitative_forecast(C, M, S, [-1 1], [1 1], [1 1], [0 0], "miss_data", -1, "neighbors", 0)
%!error id=qualitative_forecast:badOption qualitative_forecast(C, M, S, [-1 1], [1 1], [1 1], [0 0], "miss_data", -1, "steps", "two")
%!error id=qualitative_forecast:badOption qualitative_forecast(C, M, S, [-1 1], [1 1], [1 1], [0 0], "miss_data", [1 2])
%!error id=qualitative_forecast:badOption qualitative_forecast(C, M, S, [-1 1], [1 1], [1 1], [0 0], "misdata", -1)
%!error id=qualitative_forecast:badOption qualitative_forecast(C, M, S, [-1 1], [1 1], [1 1], [0 0], 3, -1)
%!error id=qualitative_forecast:noMissData qualitative_forecast(C, M, S, [-1 1], [1 1], [1 1], [0 0])
%!error id=qualitative_forecast:badMask qualitative_forecast(C, M, S, [-1 0; 0 1; 0 0], ones(3, 2), ones(3, 2), zeros(3, 2), "miss_data", -1)
%!error id=qualitative_forecast:badMask qualitative_forecast(C, M, S, [-2 1], [1 1], [1 1], [0 0], "miss_data", -1)
%!error id=qualitative_forecast:badMask qualitative_forecast(C, M, S, [0 1], [1 1], [1 1], [0 0], "miss_data", -1)
%!error id=qualitative_forecast:badMask qualitative_forecast(C, M, S, {-1, 1}, [1 1], [1 1], [0 0], "miss_data", -1)
%!error id=qualitative_forecast:badModel qualitative_forecast(C, M, S, [-1 -2 1], [1 1 1], [1 1 1], [0 0 0], "miss_data", -1)
%!error id=qualitative_forecast:badModel qualitative_forecast(C, M(1:3, :), S, [-1 1], [1 1], [1 1], [0 0], "miss_data", -1)
%!error id=qualitative_forecast:badData qualitative_forecast(C, M, S, [-1 1], [1 1 1], [1 1 1], [0 0 0], "miss_data", -1)
%!error id=qualitative_forecast:badData qualitative_forecast(C, M, S, [-1 0; 0 1], [1 1], [1 1], [0 0], "miss_data", -1)
%!error id=qualitative_forecast:badData qualitative_forecast(C, M, S, [-1 1], [1 1; 1 1], [1 1], [0 0], "miss_data", -1)

%!test
%! % The globals of the session are back as they were.
%! __saved_globals__(SAVED);

%!demo
%! % A daily temperature cycle: trained on 60 days, forecast 12 days ahead
%! % from the last two measured ones.
%! global miss_data valida_dat memb_shape
%! miss_data = -1; valida_dat = 1; memb_shape = 0;
%! day = (1:72)';
%! temperature = 20 + 5 * sin(2 * pi * day / 12);
%! [FROM, TO] = qualitative_landmarks(temperature(1:60), 4);
%! [c, m, s] = qualitative_recode(temperature, FROM, TO);
%! mask = [-1; -2; 1];                      % two days before -> today
%! [C, M, S] = brastow(c(1:60), m(1:60), s(1:60), mask);
%! [fc, fm, fs] = qualitative_forecast(C, M, S, mask, c(59:72), m(59:72), s(59:72), "steps", "multi");
%! forecast = regenerate(fc, fm, fs, FROM, TO);
%! disp([day(61:72), temperature(61:72), forecast])
%! plot(day, temperature, "k.-", day(61:72), forecast, "ro-");
%! legend("measured", "forecast");
