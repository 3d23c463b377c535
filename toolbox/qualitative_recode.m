function [class, membership, side] = qualitative_recode(x, from, to, shape, miss_data, varargin)
%QUALITATIVE_RECODE  Qualitative triples of measured values.
%
%   [CLASS, MEMBERSHIP, SIDE] = qualitative_recode(X, FROM, TO)
%   [CLASS, MEMBERSHIP, SIDE] = qualitative_recode(X, FROM, TO, SHAPE)
%   [CLASS, MEMBERSHIP, SIDE] = qualitative_recode(X, FROM, TO, SHAPE, MISS_DATA)
%
%   Recodes measured values into the classes, memberships and sides that
%   regenerate turns back into values: with the global memb_shape equal to
%   SHAPE and the global miss_data equal to MISS_DATA,
%   regenerate(CLASS, MEMBERSHIP, SIDE, FROM, TO) gives X back, to rounding,
%   for every X within the range that the classes regenerate.
%
%   Inputs (m values, n classes)
%     X          vector of m real values; NaN is a missing value.
%     FROM       1 x n   the classes: distinct whole numbers.
%     TO         2 x n   landmarks: TO(1,j) the lower and TO(2,j) the upper
%                        landmark of class FROM(j), as regenerate takes
%                        them: each lower landmark equals the upper one of
%                        the column before, and they never decrease.
%                        qualitative_landmarks chooses them from data.
%     SHAPE      0: bell, 1: triangle membership functions. Default: the
%                global memb_shape when it is declared and set, else 0.
%     MISS_DATA  class of a missing value; it must not be in FROM. Default:
%                the global miss_data when it is declared and set; without
%                either, X must hold no NaN.
%
%   Outputs (m x 1 each)
%     CLASS       FROM(j) for a value x with TO(1,j) <= x < TO(2,j); values
%                 below TO(1,2) go to the first class, values from TO(1,n)
%                 up to the last one. A class whose landmarks are equal
%                 receives no value. A missing value gets MISS_DATA.
%     MEMBERSHIP  membership of x in its class, 0.5 to 1, with center c,
%                 half width h and spread s of regenerate:
%                   bell     (SHAPE 0): exp(s*(x-c)^2), s = log(0.5)/h^2
%                   triangle (SHAPE 1): 1 - abs(x-c)/s, s = 2*h
%                 The first class is centered on its lower landmark and the
%                 last on its upper one, with h their width; a class between
%                 is centered in its interval, with h half its width. A
%                 value more than h beyond an outer landmark gets 0.5, the
%                 edge of what regenerate gives back. A missing value gets 1.
%                 Values below TO(1,1) or above TO(2,n), the outer
%                 landmarks, give one warning qualitative_recode:outOfRange
%                 with their count and range: they are recoded into the end
%                 classes and regenerate gives them back as values of those
%                 classes only. Landmarks chosen from past values must
%                 cover the values to come; a trending series is better
%                 recoded by its differences (qualitative_fit's option
%                 "differences").
%     SIDE        sign(x - c): -1 below the center, 0 at it, 1 above; 0 for
%                 a missing value.
%
%   Errors have identifiers qualitative_recode:<reason>: usage, badX,
%   badFrom, badTo, badLandmarks, badShape, badMissData, missInFrom,
%   noMissData; the warning for values outside the landmarks is
%   qualitative_recode:outOfRange.
%
%   Example
%     FROM = [1 2 3]; TO = [0 10 20; 10 20 30];
%     [c, m, s] = qualitative_recode([17; 20; 4; NaN], FROM, TO, 1, -1)
%     % c = [2; 3; 1; -1], m = [0.8; 0.5; 0.8; 1], s = [1; -1; 1; 0]
%     global miss_data memb_shape
%     miss_data = -1; memb_shape = 1;
%     x = regenerate(c, m, s, FROM, TO)
%     % x = [17; 20; 4; -1]: the values back, the missing one as miss_data
%
%   See also QUALITATIVE_LANDMARKS, REGENERATE, BRASTOW, QUALITATIVE_FORECAST.

if nargin < 3 || nargin > 5
  error('qualitative_recode:usage', ...
        'qualitative_recode: call as qualitative_recode(X, FROM, TO [, SHAPE [, MISS_DATA]])');
end
if ~(isnumeric(x) || islogical(x)) || ~isreal(x) || ~(isvector(x) || isempty(x))
  error('qualitative_recode:badX', 'qualitative_recode: X must be a real vector');
end
if ~isnumeric(from) || ~isreal(from) || isempty(from) || ~isvector(from) || ...
   any(from ~= fix(from)) || numel(unique(from)) ~= numel(from)
  error('qualitative_recode:badFrom', ...
        'qualitative_recode: FROM must be a vector of distinct whole numbers');
end
n = numel(from);
if ~isnumeric(to) || ~isreal(to) || ~isequal(size(to), [2, n])
  error('qualitative_recode:badTo', 'qualitative_recode: TO must be 2 x n, for the n classes of FROM');
end
from = double(from(:)');
to = double(to);
lower = to(1, :);
upper = to(2, :);
if any(isnan(to(:))) || any(upper < lower) || any(lower(2:n) ~= upper(1:n - 1))
  error('qualitative_recode:badLandmarks', ...
        'qualitative_recode: the landmarks of TO must be consecutive and never decrease');
end
if nargin < 4
  shape = global_value('memb_shape');
  if isempty(shape)
    shape = 0;
  end
end
if ~isnumeric(shape) || ~isscalar(shape) || ~(shape == 0 || shape == 1)
  error('qualitative_recode:badShape', 'qualitative_recode: SHAPE must be 0 (bell) or 1 (triangle)');
end
if nargin < 5
  miss_data = global_value('miss_data');
end
if ~isempty(miss_data) || nargin == 5
  if ~isnumeric(miss_data) || ~isreal(miss_data) || ~isscalar(miss_data)
    error('qualitative_recode:badMissData', 'qualitative_recode: MISS_DATA must be a real scalar');
  end
  % regenerate compares the classes with the truncated missing-data value,
  % NaN counting as 0.
  miss_code = fix(double(miss_data));
  miss_code(isnan(miss_code)) = 0;
  if any(from == miss_code)
    error('qualitative_recode:missInFrom', ...
          'qualitative_recode: FROM must not hold the missing-data class %g', miss_code);
  end
end

x = double(x(:));
missing = isnan(x);
outside = x < lower(1) | x > upper(n);
if any(outside)
  warning('qualitative_recode:outOfRange', ...
          'qualitative_recode: %d of %d values lie outside the outer landmarks [%g, %g] (from %g to %g); they are recoded into the end classes', ...
          sum(outside), numel(x), lower(1), upper(n), min(x(outside)), max(x(outside)));
end
if any(missing) && isempty(miss_data)
  error('qualitative_recode:noMissData', ...
        'qualitative_recode: X holds missing values (NaN): give MISS_DATA or declare the global miss_data');
end

% Centers and spreads as regenerate builds them; the rule of the first
% class wins when there is only one.
width = upper - lower;
center = (lower + upper) * 0.5;
half = center - lower;
triangle_spread = upper - lower;
center(n) = upper(n);
half(n) = width(n);
triangle_spread(n) = width(n) + width(n);
center(1) = lower(1);
half(1) = width(1);
triangle_spread(1) = width(1) + width(1);
bell_spread = log(0.5) ./ (half .* half);

% Column j holds [TO(1,j), TO(2,j)); the lower landmarks of columns 2..n
% that x reaches count the columns above the first.
j = 1 + sum(bsxfun(@ge, x, lower(2:n)), 2);
j(missing) = 1;

distance = x - reshape(center(j), [], 1);
if shape == 0
  membership = exp(reshape(bell_spread(j), [], 1) .* distance .^ 2);
else
  membership = 1 - abs(distance) ./ reshape(triangle_spread(j), [], 1);
end
% At the center the formulas can give 0/0 or -Inf*0 for a class of width 0.
membership(distance == 0) = 1;
membership = max(membership, 0.5);
side = sign(distance);
class = reshape(from(j), [], 1);

if any(missing)
  class(missing) = miss_data;
  membership(missing) = 1;
  side(missing) = 0;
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
%!shared FROM, TO, SAVED
%! FROM = [1 2 3];
%! TO = [0 10 20; 10 20 30];
%! SAVED = __saved_globals__();
%! clear -global

%!test
%! % value, class, bell membership, triangle membership, side
%! cases = [ 0    1  1               1     0
%!           4    1  0.5^(16/100)    0.8   1
%!          -3    1  0.5^(9/100)     0.85 -1
%!          -15   1  0.5             0.5  -1
%!           10   2  0.5             0.5  -1
%!           12   2  0.5^(9/25)      0.7  -1
%!           15   2  1               1     0
%!           20   3  0.5             0.5  -1
%!           30   3  1               1     0
%!           38   3  0.5^(64/100)    0.6   1
%!           NaN -1  1               1     0];
%! warning("off", "qualitative_recode:outOfRange", "local");
%! for shape = 0:1
%!   [class, membership, side] = qualitative_recode(cases(:, 1), FROM, TO, shape, -1);
%!   assert([class, membership, side], cases(:, [2, 3 + shape, 5]), 1e-12);
%! endfor

%!test
%! % regenerate gives every value of the range back, a missing one as miss_data.
%! warning("off", "qualitative_recode:outOfRange", "local");
%! global miss_data memb_shape
%! miss_data = -1;
%! x = [linspace(-10, 40, 1001)'; NaN];
%! for shape = 0:1
%!   memb_shape = shape;
%!   [c, m, s] = qualitative_recode(x, FROM, TO, shape, miss_data);
%!   assert(regenerate(c, m, s, FROM, TO), [x(1:end - 1); -1], 1e-6);
%!   % Called with three inputs it takes the shape and missing class of the globals.
%!   [c3, m3, s3] = qualitative_recode(x, FROM, TO);
%!   assert({c3, m3, s3}, {c, m, s});
%! endfor
%! clear -global

%!test
%! % Without globals: bell shape, and no missing class needed for data without NaN.
%! warning("off", "qualitative_recode:outOfRange", "local");
%! [c, m, s] = qualitative_recode([12 17], FROM, TO);
%! assert([c, m, s], [2 2; 0.5^(9/25) 0.5^(4/25); -1 1]', 1e-12);
%! assert(isempty(who('global')));
%! % A single class is centered on its lower landmark; values beyond the
%! % regenerated range get membership 0.5; an empty X gives empty outputs.
%! [c, m, s] = qualitative_recode([2; 5; 9; -Inf], 7, [2; 5], 1, -1);
%! assert([c, m, s], [7 1 0; 7 0.5 1; 7 0.5 1; 7 0.5 -1]);
%! [c, m, s] = qualitative_recode([], FROM, TO, 0, -1);
%! assert({size(c), size(m), size(s)}, {[0 1], [0 1], [0 1]});

%!test
%! % Equal landmarks give a class of width 0, which no value enters.
%! [class, membership, side] = qualitative_recode([10; 10.5; 30], FROM, [0 10 10; 10 10 30], 0, -1);
%! assert(class, [3; 3; 3]);
%! assert(side, [-1; -1; 0]);
%! assert(membership, exp(log(0.5) / 400 * [20; 19.5; 0] .^ 2), 1e-12);

%!test
%! % Values outside the outer landmarks give one warning with their count
%! % and range; values within them, a missing one included, none.
%! lastwarn("");
%! [c, m] = qualitative_recode([0 5 100 NaN 2], [1 2], [1 3; 3 5], 0, -1);
%! [msg, id] = lastwarn();
%! assert(id, "qualitative_recode:outOfRange");
%! assert(msg, "qualitative_recode: 2 of 5 values lie outside the outer landmarks [1, 5] (from 0 to 100); they are recoded into the end classes");
%! assert(c', [1 2 2 -1 1]);
%! lastwarn("");
%! qualitative_recode([1 3 5 NaN], [1 2], [1 3; 3 5], 0, -1);
%! assert(lastwarn(), "");

%!test
%! % The help example gives what it says.
%! [c, m, s] = qualitative_recode([17; 20; 4; NaN], [1 2 3], [0 10 20; 10 20 30], 1, -1);
%! assert([c, m, s], [2 0.8 1; 3 0.5 -1; 1 0.8 1; -1 1 0], 1e-12);

%!error <TO must be 2 x n> qualitative_recode(1, [1 2], [0; 1], 0, -1)
%!error id=qualitative_recode:usage qualitative_recode(1, 1)
%!error id=qualitative_recode:badX qualitative_recode([1 2; 3 4], 1, [0; 1], 0, -1)
%!error id=qualitative_recode:badX qualitative_recode({1}, 1, [0; 1], 0, -1)
%!error id=qualitative_recode:badFrom qualitative_recode(1, [1 1], [0 1; 1 2], 0, -1)
%!error id=qualitative_recode:badFrom qualitative_recode(1, 1.5, [0; 1], 0, -1)
%!error id=qualitative_recode:badFrom qualitative_recode(1, [], zeros(2, 0), 0, -1)
%!error id=qualitative_recode:badLandmarks qualitative_recode(1, [1 2 3], [0 12 20; 10 20 30], 0, -1)
%!error id=qualitative_recode:badLandmarks qualitative_recode(1, [1 2 3], [0 8 20; 10 20 30], 0, -1)
%!error id=qualitative_recode:badLandmarks qualitative_recode(1, [1 2], [0 10; 10 NaN], 0, -1)
%!error id=qualitative_recode:badShape qualitative_recode(1, 1, [0; 1], 2, -1)
%!error id=qualitative_recode:badMissData qualitative_recode(1, 1, [0; 1], 0, [1 2])
%!error id=qualitative_recode:missInFrom qualitative_recode(1, [1 2], [0 1; 1 2], 0, 2.5)
%!error id=qualitative_recode:noMissData qualitative_recode([1; NaN], 1, [0; 1], 0)

%!test
%! % The globals of the session are back as they were.
%! __saved_globals__(SAVED);

%!demo
%! % Daily temperatures in three classes, recoded and regenerated.
%! temperature = [18.2; 21.5; NaN; 25.1; 30.4; 27.0];
%! [FROM, TO] = qualitative_landmarks(temperature, 3, "width");
%! [c, m, s] = qualitative_recode(temperature, FROM, TO, 0, -1);
%! disp([temperature, c, m, s])
%! global miss_data memb_shape
%! miss_data = -1; memb_shape = 0;
%! disp(regenerate(c, m, s, FROM, TO)')
