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

[Y, info] = predict_within('qualitative_predict', model, X, steps, future);
info.reads = model.names(unique(model.layout.in_col(:)'));
report(info, model);
end

function check_model(model)
check_fitted_model(model, 'qualitative_predict');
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
%! % Combined with a simple forecast of weight 0, the forecasts are that
%! % forecast alone (the neighbors are not searched), and INFO.unseen still
%! % marks the same forecasts.
%! alone = model;
%! alone.combine = struct("weight", 0, "linear", struct("lag", 1, "column", 1, "coefficients", [0.1; 0.5], ...
%!                        "kind", "base"), "differences", false(1, 3), "low", -Inf, "high", Inf);
%! [Y, info] = qualitative_predict(alone, Z(301:end, :));
%! assert(Y, [NaN; 0.1 + 0.5 * Z(301:399, 1)]);
%! assert(info.unseen, expected);
%! [Y, info] = qualitative_predict(alone, Z(1:300, :), 2, "future", [NaN 1 1; NaN NaN NaN]);
%! assert(Y, 0.1 + 0.5 * [Z(300, 1); 0.1 + 0.5 * Z(300, 1)]);
%! assert(info.unseen, [false; true]);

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
