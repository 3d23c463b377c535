function varargout = qualitative_neighbors(varargin)
%QUALITATIVE_NEIGHBORS  The MEX file behind the nearest-neighbor forecasts.
%
%   [CLASS, MEMBERSHIP, SIDE] = qualitative_neighbors(C, M, S, INPUTS, NEW_CLASS, NEW_MEMBERSHIP, NEW_SIDE, K)
%   [CLASS, MEMBERSHIP, SIDE, NEAR, WEIGHT, UNSEEN] = qualitative_neighbors(...)
%   [...] = qualitative_neighbors(C, M, S, INPUTS, NEW_CLASS, NEW_MEMBERSHIP, NEW_SIDE, K, ROWS)
%   [..., UNSEEN, MEANS] = qualitative_neighbors(C, M, S, INPUTS, NEW_CLASS, NEW_MEMBERSHIP, NEW_SIDE, K, ROWS, VALUES)
%
%   Called by qualitative_forecast, qualitative_predict, qualitative_fit's
%   held-out choice (every neighbor count it tries and the means of the
%   measured values in one call) and qualitative_validate for the
%   forecast of the output triples of each forecast row, and by
%   qualitative_validate for its nearest-neighbor baseline; a caller that
%   wants the neighbors themselves may call it directly.
%
%   Method. A triple lies on a line at CLASS + SIDE*(1-MEMBERSHIP). For each
%   row i of NEW_CLASS, NEW_MEMBERSHIP, NEW_SIDE:
%     1. The candidates are the training rows (rows of C) whose input
%        classes all equal those of row i; when no training row has them
%        (or a class of row i is NaN), all training rows are candidates.
%     2. The K candidates nearest in the inputs (Euclidean distance of the
%        input positions; NaN distances last; among equal distances the
%        earlier training row first) are the neighbors.
%     3. Each neighbor weighs 1/(distance + 0.01). For each output the
%        class with the largest summed weight wins: the lowest class among
%        equal sums, NaN sums passed over unless all are NaN (then the
%        lowest class), a NaN class counted on its own for each neighbor.
%        Its position p is the weighted mean of the positions of the
%        neighbors of that class; the forecast is MEMBERSHIP =
%        max(1 - abs(p), 0.5) and SIDE = sign(p).
%   The result is the same for every number of threads.
%
%   Inputs (r training rows, t model columns, m forecast rows)
%     C, M, S     r x t   training triples, as brastow gives them: the first
%                         INPUTS columns are the inputs, the rest the
%                         outputs. Every row is used: leave out rows that
%                         hold a missing class.
%     INPUTS      the number of input columns, 1 to t.
%     NEW_CLASS, NEW_MEMBERSHIP, NEW_SIDE   m x INPUTS
%                         the input triples of the forecast rows.
%     K           the number of neighbors, a whole number from 1 up; or a
%                 vector of them: one forecast for each, from the first
%                 K(i) neighbors of the search of the largest (which are
%                 the K(i) nearest), the same as a call with K(i) alone.
%     ROWS        [FIRST, LAST] (optional): the forecast reads training
%                 rows FIRST to LAST of C alone, in place (as if C, M and
%                 S held only those rows; NEAR still numbers rows of C):
%                 for a caller that keeps the training rows grouped and
%                 forecasts from one group, without copying it. Whole
%                 numbers, 1 <= FIRST <= LAST <= r. Default (or []):
%                 [1, r].
%     VALUES      r x v (optional): measured values of the training rows
%                 (one row for each row of C) that MEANS averages.
%
%   Outputs
%     CLASS, MEMBERSHIP, SIDE   m x (t - INPUTS): the forecast triples;
%                    for a vector K, those of K(1), then of K(2), ...
%     NEAR, WEIGHT   m x min(K, r) (r: the rows read): the neighbors of each forecast row, as
%                    rows of C, nearest first, and their weights; row 0
%                    and weight 0 where a row has fewer candidates than K.
%     UNSEEN         m x 1: 1 where no training row has the input classes
%                    of the forecast row (its candidates are all rows),
%                    else 0.
%     MEANS          m x v for each count of K, one block after the other:
%                    the mean of the VALUES of the neighbors, each weighted
%                    by its weight, those whose value is NaN left out (NaN
%                    where none is left); the weights and their products
%                    summed from 0 in the neighbors' order. m x 0 without
%                    VALUES.
%
%   The global search_threads sets the threads as it does for mexquendel:
%   absent, empty or 0, every CPU the process may run on; at most 64. In
%   Octave, Ctrl-C (and SIGTERM) stops the forecast as it stops any
%   command, within milliseconds, and no output is returned.
%
%   Errors have identifiers qualitative_neighbors:<reason>: wrongInputCount,
%   wrongOutputCount, searchThreadsNotScalar, negativeSearchThreads,
%   classNotRealDouble, membershipNotRealDouble, sideNotRealDouble,
%   badInputs, tooManyRows, newClassNotRealDouble,
%   newMembershipNotRealDouble, newSideNotRealDouble, badNeighbors,
%   noTraining, badRows, badValues.
%
%   Example: training rows whose output follows the input's class
%     C = [1 2; 1 2; 2 3; 3 1];
%     [class, membership, side, near] = qualitative_neighbors(C, ones(4, 2), zeros(4, 2), 1, [1; 3], [1; 1], [0; 0], 2)
%     % class = [2; 1], near = [1 2; 4 0]
%
%   See also QUALITATIVE_FORECAST, QUALITATIVE_PREDICT, BRASTOW.

error('qualitative_neighbors:notBuilt', ...
      'The MEX file qualitative_neighbors is not built: run build_mex in the toolbox folder, or build with CMake.');

%!test
%! % The group of the same input class; a class no training row has reads
%! % all rows; the neighbors' rows and weights.
%! C = [1 2; 1 2; 2 3; 3 1];
%! [c, m, s, near, w, unseen] = qualitative_neighbors(C, ones(4, 2), zeros(4, 2), 1, [1; 3; 5], ones(3, 1), zeros(3, 1), 2);
%! assert(c, [2; 1; 1]);
%! assert(unseen, [0; 0; 1]);
%! assert({m, s}, {ones(3, 1), zeros(3, 1)});
%! assert(near, [1 2; 4 0; 4 3]);
%! assert(w, [100 100; 100 0; 1 / 2.01, 1 / 3.01], eps);

%!test
%! % Positions: the weighted mean of the winners' positions; the lower
%! % class wins a tie.
%! C = [1 4; 1 4; 1 6];
%! M = [1 0.8; 1 0.6; 1 0.9];
%! S = [0 1; 0 -1; 0 1];
%! [c, m, s] = qualitative_neighbors(C, M, S, 1, 1, 1, 0, 3);
%! assert({c, m, s}, {4, 0.9, -1}, eps);
%! [c, m, s] = qualitative_neighbors([1 4; 1 6], [1 1; 1 1], [0 0; 0 0], 1, 1, 1, 0, 2);
%! assert({c, m, s}, {4, 1, 0});
%! % NaN classes of the outputs each count alone; a NaN distance is last.
%! [c, ~, s] = qualitative_neighbors([1 NaN; 1 NaN; 1 7], [1 1; 1 1; 1 1], [0 0; 0 0; 0 0], 1, 1, 1, 0, 3);
%! assert(c, 7);
%! [c, m, s] = qualitative_neighbors([1 4; 1 6], [1 1; NaN 1], [0 0; 1 0], 1, 1, 1, 0, 1);
%! assert({c, m, s}, {4, 1, 0});

%!test
%! % ROWS: the forecast from a run of training rows, as from a copy of them,
%! % the neighbors numbered as rows of C.
%! C = [1 2; 1 2; 2 3; 1 1; 1 3; 3 1];
%! M = [1 1; 0.8 1; 1 1; 0.6 0.9; 0.7 1; 1 1];
%! S = [0 0; 1 0; 0 0; -1 1; 1 0; 0 0];
%! new = {[1; 1; 3], [0.9; 0.6; 1], [1; -1; 0]};
%! for run = {[1 6], [2 5], [4 5], [3 3]}
%!   r = run{1}(1):run{1}(2);
%!   out = cell(1, 6);
%!   [out{:}] = qualitative_neighbors(C, M, S, 1, new{:}, 2, run{1});
%!   copy = cell(1, 6);
%!   [copy{:}] = qualitative_neighbors(C(r, :), M(r, :), S(r, :), 1, new{:}, 2);
%!   copy{4}(copy{4} > 0) += r(1) - 1;
%!   assert(out, copy);
%! endfor

%!test
%! % A vector of counts: each forecast that of its count alone; the means
%! % of VALUES weighted over the neighbors of each count, NaN values left out.
%! rand("seed", 3);
%! C = [randi(3, 400, 2), randi(4, 400, 1)];
%! M = 0.5 + randi([0 4], 400, 3) / 8;
%! S = randi(3, 400, 3) - 2;
%! new = {randi(4, 120, 2), 0.5 + randi([0 4], 120, 2) / 8, randi(3, 120, 2) - 2};
%! V = randi(9, 400, 2) / 4;
%! V(rand(400, 2) < 0.1) = NaN;
%! ks = [6 1 3];
%! [c, m, s, near, w, ~, means] = qualitative_neighbors(C, M, S, 2, new{:}, ks, [], V);
%! assert(size(near, 2), 6);
%! for i = 1:numel(ks)
%!   [ci, mi, si, ni, wi] = qualitative_neighbors(C, M, S, 2, new{:}, ks(i));
%!   assert({c(:, i), m(:, i), s(:, i)}, {ci, mi, si});
%!   for j = 1:2
%!     v = zeros(size(ni));
%!     v(ni > 0) = V(ni(ni > 0), j);
%!     wj = wi;
%!     wj(ni == 0 | isnan(v)) = 0;
%!     v(wj == 0) = 0;
%!     expected = sum(wj .* v, 2) ./ sum(wj, 2);
%!     expected(sum(wj, 2) == 0) = NaN;
%!     assert(means(:, (i - 1) * 2 + j), expected);
%!   endfor
%! endfor

%!test
%! % Every number of threads gives the same result.
%! declared = ismember("search_threads", who("global"));
%! global search_threads
%! saved = search_threads;
%! C = [randi(3, 500, 2), randi(4, 500, 1)];
%! M = 0.5 + rand(500, 3) / 2;
%! S = randi(3, 500, 3) - 2;
%! new = randi(4, 300, 2);
%! results = cell(1, 3);
%! threads = [1 3 0];
%! for t = 1:3
%!   search_threads = threads(t);
%!   out = cell(1, 6);
%!   [out{:}] = qualitative_neighbors(C, M, S, 2, new, ones(300, 2) * 0.7, ones(300, 2), 4);
%!   results{t} = out;
%! endfor
%! search_threads = saved;
%! if (! declared)
%!   clear -global search_threads
%! endif
%! assert(isequal(results{1}, results{2}, results{3}));

%!error <eight to ten input> qualitative_neighbors(1)
%!error <at most seven outputs> [a, b, c, d, e, f, g, h] = qualitative_neighbors(1, 1, 1, 1, 1, 1, 1, 1)
%!error <INPUTS must be a whole number> qualitative_neighbors([1 2], [1 1], [0 0], 3, 1, 1, 0, 1)
%!error <INPUTS must be a whole number> qualitative_neighbors([1 2], [1 1], [0 0], 0.5, 1, 1, 0, 1)
%!error <NEW_CLASS must be real double> qualitative_neighbors([1 2], [1 1], [0 0], 1, [1 1], 1, 0, 1)
%!error <the size of NEW_CLASS> qualitative_neighbors([1 2], [1 1], [0 0], 1, 1, [1 1], 0, 1)
%!error <K must be a whole number> qualitative_neighbors([1 2], [1 1], [0 0], 1, 1, 1, 0, 0)
%!error <K must be a whole number> qualitative_neighbors([1 2], [1 1], [0 0], 1, 1, 1, 0, NaN)
%!error <no training row> qualitative_neighbors(zeros(0, 2), zeros(0, 2), zeros(0, 2), 1, 1, 1, 0, 1)
%!error <ROWS must be \[FIRST, LAST\]> qualitative_neighbors([1 2; 1 3], ones(2), zeros(2), 1, 1, 1, 0, 1, [2 3])
%!error <ROWS must be \[FIRST, LAST\]> qualitative_neighbors([1 2; 1 3], ones(2), zeros(2), 1, 1, 1, 0, 1, [2 1])
%!error <eight to ten input> qualitative_neighbors(1, 1, 1, 1, 1, 1, 1, 1, [1 1], 1, 1)
%!error <K must be a whole number> qualitative_neighbors([1 2], [1 1], [0 0], 1, 1, 1, 0, [2 0])
%!error <VALUES must be real double> qualitative_neighbors([1 2], [1 1], [0 0], 1, 1, 1, 0, 1, [], [1; 2])

%!demo
%! % The output class of a repeating series from the class before: the
%! % neighbors of each forecast, nearest first.
%! x = repmat([1; 2; 3], 5, 1);
%! C = [x(1:end - 1), x(2:end)];
%! [class, ~, ~, near] = qualitative_neighbors(C, ones(14, 2), zeros(14, 2), 1, [1; 2; 3], ones(3, 1), zeros(3, 1), 3)
