function R = qualitative_fit_significance(model, X, n, varargin)
%QUALITATIVE_FIT_SIGNIFICANCE  Is a fitted model's dependence more than linear? P-values from Fourier surrogates.
%
%   R = qualitative_fit_significance(MODEL, X, N)
%   R = qualitative_fit_significance(MODEL, X, N, NAME, VALUE, ...)
%
%   Tests a model of qualitative_fit against the null hypothesis that the
%   measured series X are a linear Gaussian process, observed through a
%   monotone static function (any amplitude distribution): every
%   dependence between the columns and in time is then linear, and a
%   qualitative model can explain nothing more than an autoregression.
%   Each of N surrogates of X keeps the amplitude distribution of every
%   column, its spectrum (its autocorrelation) and the cross-spectra
%   between the columns (their cross-correlations), with the phases made
%   random: iterated amplitude-adjusted Fourier transform surrogates, the
%   phases of all columns turned alike, so that the linear links between
%   the columns stay. Each surrogate is recoded with the model's own
%   landmarks (of its differences where the model takes them) and
%   searched as the model was (its candidates, MAXCOMP and quality
%   formula), and its best quality of every level is set against the
%   data's:
%
%       p = (1 + surrogates whose best is at or above the data's) / (N + 1).
%
%   A level's best over all its masks is the statistic, in the data and in
%   every surrogate, so a p-value already accounts for the number of masks
%   searched. A small p-value says the data show a dependence that the
%   linear process cannot give: a nonlinearity, in the system or in time.
%   (For "does the output depend on the inputs at all?" use
%   qualitative_fit(..., "significance", N) or qualitative_significance.)
%
%   A Fourier surrogate is periodic: a jump between the last and the first
%   row of X would be spread over every surrogate as noise, and make the
%   data look more predictable than their surrogates. The test therefore
%   runs on the stretch of X whose ends match best (level and slope),
%   leaving out at most a tenth of the rows (at most 200) at its ends; the
%   data's qualities are those of that stretch (R.rows).
%
%   X must be the measured values the model was fitted on, or other rows of
%   the same columns, without missing values; the surrogates of a trending
%   series trend alike only where the model takes differences. The globals
%   the MEX files read are set here and put back, as qualitative_fit does.
%
%   Options (name, value)
%     "seed"        a whole number from 0 to 2147483647: the same seed gives
%                   the same surrogates. Default: taken from the clock and
%                   returned in R.seed.
%     "iterations"  the most iterations of each surrogate (default 100); it
%                   ends earlier where the ranks no longer change.
%
%   R is a struct with the fields surrogate ("fourier"), n, seed, rows (the
%   first and last row of X tested), quality (L x 1, the data's best of
%   each level on those rows), surrogates (L x N), p (L x 1),
%   and mask, level, mask_quality and mask_p: the model's mask, its level,
%   its quality in the data and its p-value among the bests of its level.
%
%   Errors (identifiers qualitative_fit_significance:*): usage, badModel,
%   badX (not the model's columns, or missing values), badSurrogateCount,
%   badOption.
%
%   Example: y(t) = u(t-1)^2, which no linear process gives (y and u are uncorrelated)
%     u = 6 * rand(400, 1) - 3;
%     y = [0; u(1:end - 1) .^ 2] + 0.1 * rand(400, 1);
%     model = qualitative_fit([y u], 'names', {'y', 'u'}, 'select', 'quality');
%     r = qualitative_fit_significance(model, [y u], 99, 'seed', 1);
%     r.mask_p                                % 0.01: more than linear
%
%   See also QUALITATIVE_FIT, QUALITATIVE_SIGNIFICANCE.

if nargin < 3 || mod(numel(varargin), 2) ~= 0
  error('qualitative_fit_significance:usage', ...
        'qualitative_fit_significance: call as qualitative_fit_significance(MODEL, X, N [, NAME, VALUE ...])');
end
if ~isstruct(model) || ~all(isfield(model, {'from', 'to', 'candidates', 'mask', 'qualms', 'differences', 'shape', 'options'}))
  error('qualitative_fit_significance:badModel', 'qualitative_fit_significance: MODEL must be a model of qualitative_fit');
end
columns = numel(model.from);
if ~isnumeric(X) || ~isreal(X) || ~ismatrix(X) || size(X, 2) ~= columns || size(X, 1) < size(model.candidates, 1) + 2 || ...
   any(~isfinite(X(:)))
  error('qualitative_fit_significance:badX', ...
        'qualitative_fit_significance: X must hold the model''s %d columns, finite values, and more rows than its mask', columns);
end
if ~isnumeric(n) || ~isreal(n) || ~isscalar(n) || n ~= fix(n) || n < 1 || n > 2147483647
  error('qualitative_fit_significance:badSurrogateCount', ...
        'qualitative_fit_significance: N must be a whole number of at least 1');
end
options = struct('seed', [], 'iterations', 100);
for i = 1:2:numel(varargin)
  name = from_string(varargin{i});
  value = varargin{i + 1};
  if ~ischar(name) || ~any(strcmpi(name, {'seed', 'iterations'}))
    error('qualitative_fit_significance:badOption', 'qualitative_fit_significance: unknown option');
  end
  name = lower(name);
  low = double(strcmp(name, 'iterations'));
  if ~isnumeric(value) || ~isreal(value) || ~isscalar(value) || value ~= fix(value) || value < low || value > 2147483647
    error('qualitative_fit_significance:badOption', ...
          'qualitative_fit_significance: option "%s" must be a whole number', name);
  end
  options.(name) = double(value);
end
if isempty(options.seed)
  options.seed = mod(floor(now * 8.64e7), 2147483647);
end
X = double(X);
n = double(n);

restore = set_globals({'qualms', 'repo', 'meth_search', 'miss_data', 'memb_shape'}, ...
                      {model.qualms, 0, 1, -1, model.shape}); %#ok<NASGU>
state = warning('off', 'qualitative_recode:outOfRange');
warnings = onCleanup(@() warning(state)); %#ok<NASGU>
generator = rand('twister');
put_back = onCleanup(@() rand('twister', generator)); %#ok<NASGU>
maxcomp = model.options.max_complexity;
[first, last] = matched_ends(X);
X = X(first:last, :);
[C, M] = recoded(model, X);
[~, ~, ~, quality, ~] = mexquendel(C, M, model.candidates, maxcomp);
[~, ~, ~, own, ~] = mexquendel(C, M, model.mask, 0);
levels = numel(quality);
surrogates = zeros(levels, n);
for s = 1:n
  rand('twister', mod(options.seed + 7919 * s, 4294967296));
  [C, M] = recoded(model, iaaft(X, options.iterations));
  [~, ~, ~, q, ~] = mexquendel(C, M, model.candidates, maxcomp);
  surrogates(:, s) = q;
end
R = struct('surrogate', 'fourier', 'n', n, 'seed', options.seed, 'rows', [first last]);
R.quality = quality;
R.surrogates = surrogates;
R.p = (1 + sum(surrogates >= repmat(quality, 1, n), 2)) / (n + 1);
R.mask = model.mask;
R.level = sum(model.mask(:) <= -1);
R.mask_quality = own(end);
R.mask_p = 1;
if R.level >= 1 && R.level <= levels && R.mask_quality > 0
  R.mask_p = (1 + sum(surrogates(R.level, :) >= R.mask_quality)) / (n + 1);
end
end

function [C, M] = recoded(model, X)
% The triples of X as the model recodes them: its landmarks, of the
% differences where it takes them.
Z = modelled_values(X, model.differences);
C = zeros(size(Z));
M = zeros(size(Z));
for j = 1:size(Z, 2)
  [C(:, j), M(:, j)] = qualitative_recode(Z(:, j), model.from{j}, model.to{j}, model.shape, -1);
end
end

function [first, last] = matched_ends(X)
% The rows first..last of X whose ends match best, of all stretches that
% leave out at most a tenth of the rows (and at most 200): the jump from the
% last row to the first and the change of slope there, each over the
% column's variance, summed over the columns. A Fourier surrogate is
% periodic, so a jump between the ends of the data becomes, in every
% surrogate, a burst of noise spread over the whole series, and the data
% then look more predictable than their surrogates even where the process
% is linear.
T = size(X, 1);
spare = min(floor(T / 10), 200);
scale = var(X, 1, 1);
scale(scale == 0) = 1;
Z = X ./ repmat(sqrt(scale), T, 1);
slope = [Z(2:end, :) - Z(1:end - 1, :); zeros(1, size(Z, 2))];  % from each row to the next
starts = (1:spare + 1)';
ends = (T - spare:T)';
mismatch = zeros(numel(starts), numel(ends));
for j = 1:size(Z, 2)
  jump = repmat(Z(starts, j), 1, numel(ends)) - repmat(Z(ends, j)', numel(starts), 1);
  bend = repmat(slope(starts, j), 1, numel(ends)) - repmat(slope(ends - 1, j)', numel(starts), 1);
  mismatch = mismatch + jump .^ 2 + bend .^ 2;
end
[~, best] = min(mismatch(:));
[a, b] = ind2sub(size(mismatch), best);
first = starts(a);
last = ends(b);
end

function s = iaaft(X, iterations)
% A surrogate of the columns of X with their amplitude distributions and,
% as far as the iterations reach, their spectra and cross-spectra: from a
% random shuffle of every column, the spectral step gives every column its
% own amplitudes and the data's phases turned by one angle per frequency
% (the angle nearest to the surrogate's phases), the rank step gives it
% back its values; until the ranks no longer change.
[T, n] = size(X);
sorted = sort(X, 1);
spectrum = fft(X);
amplitudes = abs(spectrum);
phases = angle(spectrum);
s = zeros(T, n);
for j = 1:n
  s(:, j) = X(randperm(T), j);
end
ranks = zeros(T, n);
for k = 1:iterations
  current = angle(fft(s));
  turn = atan2(sum(sin(current - phases), 2), sum(cos(current - phases), 2));
  spectral = real(ifft(amplitudes .* exp(1i * (phases + repmat(turn, 1, n)))));
  [~, order] = sort(spectral, 1);
  previous = ranks;
  for j = 1:n
    ranks(order(:, j), j) = (1:T)';
    s(:, j) = sorted(ranks(:, j), j);
  end
  if isequal(ranks, previous)
    break;
  end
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

%!shared SAVED, X, MODEL
%! SAVED = __saved_globals__();
%! % y(t) = u(t-1)^2 + noise, u uniform on [-3, 3], from the minimal
%! % standard generator.
%! state = 2;
%! draws = zeros(600, 1);
%! for i = 1:600
%!   state = mod(16807 * state, 2147483647);
%!   draws(i) = state / 2147483647;
%! end
%! u = 6 * draws(1:300) - 3;
%! y = [0; u(1:end - 1) .^ 2] + 0.3 * draws(301:600);
%! X = [y u];
%! warning("off", "qualitative_recode:outOfRange", "local");
%! MODEL = qualitative_fit(X, "names", {"y", "u"}, "select", "quality");

%!test
%! % y(t) = u(t-1)^2 is more than linear: the model's mask at the minimum.
%! r = qualitative_fit_significance(MODEL, X, 19, "seed", 3);
%! assert({r.surrogate, r.n, r.seed, r.mask}, {"fourier", 19, 3, MODEL.mask});
%! assert(r.mask_p, 0.05);
%! assert(size(r.surrogates), [numel(r.quality), 19]);
%! % The same seed, the same surrogates.
%! again = qualitative_fit_significance(MODEL, X, 19, "seed", 3);
%! assert(again.surrogates, r.surrogates);

%!error <call as> qualitative_fit_significance(1, 2)
%!error <must be a model of qualitative_fit> qualitative_fit_significance(struct(), X, 9)
%!error <finite values> qualitative_fit_significance(MODEL, [X(1:end - 1, :); NaN 0], 9)
%!error <N must be a whole number of at least 1> qualitative_fit_significance(MODEL, X, 0)
%!error <unknown option> qualitative_fit_significance(MODEL, X, 9, "surrogate", "shift")

%!test
%! __saved_globals__(SAVED);

%!demo
%! % A linear autoregression: its dependence is linear, and the test says so
%! % in most runs (p above 0.05 in 95 % of them).
%! warning("off", "qualitative_recode:outOfRange", "local");
%! y = filter(1, [1 -0.7], sin((1:300)' * 2.1) + cos((1:300)' * 0.37));
%! model = qualitative_fit(y, "select", "quality");
%! r = qualitative_fit_significance(model, y, 39, "seed", 1);
%! printf("mask p-value %.3f; levels: %s\n", r.mask_p, mat2str(r.p', 3));
