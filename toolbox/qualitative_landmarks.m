function [from, to] = qualitative_landmarks(x, count, method)
%QUALITATIVE_LANDMARKS  Classes and landmarks for recoding measured values.
%
%   [FROM, TO] = qualitative_landmarks(X, N)
%   [FROM, TO] = qualitative_landmarks(X, N, "frequency")
%   [FROM, TO] = qualitative_landmarks(X, N, "width")
%   [FROM, TO] = qualitative_landmarks(X, LANDMARKS, "given")
%
%   Chooses N classes for the measured values X and their landmarks, in
%   the form that qualitative_recode and regenerate take.
%
%   Inputs
%     X          vector of real values; NaN (a missing value) is left out.
%     N          number of classes, a whole number from 1 up.
%     METHOD     "frequency" (the default): equal frequency, each class
%                holds about as many values as the others. Landmark k
%                (k = 0, ..., N) is the value of rank max(1, round(k*m/N))
%                among the m sorted values, so the first landmark is the
%                smallest value and the last the largest. Many equal values
%                can make landmarks coincide: the class between them has
%                width 0 and receives no value.
%                "width": equal width, N+1 landmarks evenly spaced from the
%                smallest to the largest value.
%                "given": the N+1 landmarks LANDMARKS, a vector that never
%                decreases; -Inf as the first or Inf as the last is
%                replaced by the smallest or largest value of X, so that
%                only the landmarks between need be given.
%
%   Outputs (n classes)
%     FROM   1 x n   the classes 1, 2, ..., n.
%     TO     2 x n   TO(1,j) the lower and TO(2,j) the upper landmark of
%                    class j; TO(1,j+1) = TO(2,j).
%
%   Errors have identifiers qualitative_landmarks:<reason>: usage, badX,
%   noData, badCount, badMethod, badLandmarks, outOfMemory (N needs more
%   memory than the process can obtain).
%
%   Example
%     x = [3 1 4 1 5 9 2 6 5 3 5 NaN]';
%     [FROM, TO] = qualitative_landmarks(x, 3)
%     % FROM = [1 2 3], TO = [1 3 5; 3 5 9]
%     [FROM, TO] = qualitative_landmarks(x, 2, 'width')
%     % FROM = [1 2], TO = [1 5; 5 9]
%     [FROM, TO] = qualitative_landmarks(x, [-Inf 2 Inf], 'given')
%     % FROM = [1 2], TO = [1 2; 2 9]
%
%   See also QUALITATIVE_RECODE, REGENERATE.

if nargin < 2 || nargin > 3
  error('qualitative_landmarks:usage', ...
        'qualitative_landmarks: call as qualitative_landmarks(X, N [, METHOD]) or qualitative_landmarks(X, LANDMARKS, "given")');
end
if nargin < 3
  method = 'frequency';
else
  method = from_string(method);  % MATLAB's string class
end
if ~ischar(method) || ~any(strcmp(method, {'frequency', 'width', 'given'}))
  error('qualitative_landmarks:badMethod', ...
        'qualitative_landmarks: METHOD must be "frequency", "width" or "given"');
end
if ~(isnumeric(x) || islogical(x)) || ~isreal(x) || ~(isvector(x) || isempty(x))
  error('qualitative_landmarks:badX', 'qualitative_landmarks: X must be a real vector');
end
x = sort(double(x(~isnan(x))));
x = x(:);

if strcmp(method, 'given')
  points = double(count(:));
  if ~isnumeric(count) || ~isreal(count) || numel(points) < 2 || any(isnan(points)) || ...
     any(diff(points) < 0) || any(isinf(points(2:end - 1))) || points(1) == Inf || points(end) == -Inf
    error('qualitative_landmarks:badLandmarks', ...
          'qualitative_landmarks: LANDMARKS must be 2 or more values that never decrease, infinite only at the ends');
  end
  if (points(1) == -Inf || points(end) == Inf) && isempty(x)
    error('qualitative_landmarks:noData', 'qualitative_landmarks: X holds no value to replace an infinite landmark');
  end
  if points(1) == -Inf
    points(1) = min(x(1), points(2));
  end
  if points(end) == Inf
    points(end) = max(x(end), points(end - 1));
  end
else
  if ~isnumeric(count) || ~isreal(count) || ~isscalar(count) || count < 1 || count ~= fix(count) || isinf(count)
    error('qualitative_landmarks:badCount', 'qualitative_landmarks: N must be a whole number from 1 up');
  end
  if isempty(x)
    error('qualitative_landmarks:noData', 'qualitative_landmarks: X holds no value that is not missing');
  end
  count = double(count);
  check_memory('qualitative_landmarks', sprintf('N = %d', count), 48 * (count + 1));
  if strcmp(method, 'frequency')
    points = x(max(1, round((0:count)' / count * numel(x))));
  else
    points = linspace(x(1), x(end), count + 1)';
    points(end) = x(end);
  end
end

n = numel(points) - 1;
from = 1:n;
to = [points(1:n)'; points(2:n + 1)'];
end

%!test
%! x = [3 1 4 1 5 9 2 6 5 3 5 NaN]';
%! [from, to] = qualitative_landmarks(x, 3);
%! assert({from, to}, {[1 2 3], [1 3 5; 3 5 9]});
%! assert(qualitative_landmarks(x, 3, "frequency"), [1 2 3]);
%! [from, to] = qualitative_landmarks(x, 2, "width");
%! assert({from, to}, {[1 2], [1 5; 5 9]});
%! [from, to] = qualitative_landmarks(x, [-Inf 2 Inf], "given");
%! assert({from, to}, {[1 2], [1 2; 2 9]});
%! [from, to] = qualitative_landmarks([], [0 10 20 30], "given");
%! assert({from, to}, {[1 2 3], [0 10 20; 10 20 30]});

%!test
%! % Equal frequency: each class gets its share of the values; row or column X.
%! x = (1:100)';
%! [from, to] = qualitative_landmarks(x', 4);
%! assert(to, [1 25 50 75; 25 50 75 100]);
%! [c, m, s] = qualitative_recode(x, from, to, 0, -1);
%! assert(accumarray(c, 1)', [24 25 25 26]);
%! % Equal width: landmarks evenly spaced, the last one exactly the largest value.
%! [~, to] = qualitative_landmarks([0.1 0.7 0.3], 3, "width");
%! assert(to(:, end), [0.5; 0.7], eps);
%! assert(to(1, 2:end), to(2, 1:end - 1));
%! % One class; equal values make landmarks coincide.
%! [from, to] = qualitative_landmarks([5 2 8], 1);
%! assert({from, to}, {1, [2; 8]});
%! [~, to] = qualitative_landmarks([1 1 1 1 2], 2);
%! assert(to, [1 1; 1 2]);
%! [~, to] = qualitative_landmarks([4 4], 2, "width");
%! assert(to, [4 4; 4 4]);

%!test
%! % Infinite ends of given landmarks take the data's extremes, but never
%! % pass the landmark beside them.
%! [~, to] = qualitative_landmarks([5 6], [-Inf 7 Inf], "given");
%! assert(to, [5 7; 7 7]);
%! [~, to] = qualitative_landmarks([8 9], [-Inf 7 Inf], "given");
%! assert(to, [7 7; 7 9]);

%!test
%! % The landmarks are what regenerate takes.
%! names = {"miss_data", "memb_shape"};
%! declared = ismember(names, who("global"));
%! global miss_data memb_shape
%! saved = {miss_data, memb_shape};
%! unwind_protect
%!   [from, to] = qualitative_landmarks(3 * sin(1:50)', 4);
%!   x = linspace(to(1), to(end), 7)';
%!   [c, m, s] = qualitative_recode(x, from, to, 1, -1);
%!   miss_data = -1; memb_shape = 1;
%!   assert(regenerate(c, m, s, from, to), x, 1e-12);
%! unwind_protect_cleanup
%!   [miss_data, memb_shape] = saved{:};
%!   if (any (! declared))
%!     clear("-global", names{! declared});
%!   endif
%! end_unwind_protect

%!error id=qualitative_landmarks:usage qualitative_landmarks(1)
%!error id=qualitative_landmarks:badMethod qualitative_landmarks(1:5, 2, "quantile")
%!error id=qualitative_landmarks:badMethod qualitative_landmarks(1:5, 2, 1)
%!error id=qualitative_landmarks:badX qualitative_landmarks(magic(3), 2)
%!error id=qualitative_landmarks:badX qualitative_landmarks([1+2i, 3], 2)
%!error id=qualitative_landmarks:noData qualitative_landmarks([NaN NaN], 2)
%!error id=qualitative_landmarks:noData qualitative_landmarks([], [-Inf 1], "given")
%!error id=qualitative_landmarks:badCount qualitative_landmarks(1:5, 0)
%!error id=qualitative_landmarks:badCount qualitative_landmarks(1:5, 2.5)
%!error id=qualitative_landmarks:badCount qualitative_landmarks(1:5, [2 3])
%!error id=qualitative_landmarks:badCount qualitative_landmarks(1:5, Inf)
%!error id=qualitative_landmarks:badLandmarks qualitative_landmarks(1:5, 3, "given")
%!error id=qualitative_landmarks:badLandmarks qualitative_landmarks(1:5, [3 2], "given")
%!error id=qualitative_landmarks:badLandmarks qualitative_landmarks(1:5, [1 NaN 3], "given")
%!error id=qualitative_landmarks:badLandmarks qualitative_landmarks(1:5, [1 Inf 3], "given")

%!demo
%! % Ozone in ppb of twelve days, in three classes chosen two ways.
%! ozone = [41 36 12 18 NaN 28 23 19 8 NaN 7 16]';
%! [FROM, TO] = qualitative_landmarks(ozone, 3)
%! [FROM, TO] = qualitative_landmarks(ozone, 3, "width")
%! [c, m, s] = qualitative_recode(ozone, FROM, TO, 0, -1);
%! disp([ozone, c])
