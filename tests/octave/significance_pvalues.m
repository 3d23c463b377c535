function [p, named] = significance_pvalues(system, surrogate, runs, n, first_seed)
% SIGNIFICANCE_PVALUES  The p-values of qualitative_significance over RUNS
% data sets of one SYSTEM, each with N surrogates of the kind SURROGATE
% ("shuffle" or "shift"); run i takes the data seed FIRST_SEED + i - 1 and
% the same number as the surrogates' seed; the data sets of one call are
% consecutive draws of rand's Mersenne twister started from FIRST_SEED
% (rand's state is put back). P is L x RUNS (every level);
% NAMED (1 x RUNS) the p-value of the mask [0 0; -1 -2; 1 0], y(t) from
% y(t-1) and u(t-1). Every data set has 200 rows of y and u, each recoded
% into 4 classes of equal frequency, searched with the candidates
% [-1 -1; -1 -1; 1 0] (both columns two steps back) and qualms = 1.
%   "independent"  y and u independent, each with no dynamics of its own:
%                  the null of "shuffle" holds.
%   "dynamics"     y an autoregression of its own (y(t) = 0.8 y(t-1) + e),
%                  u another, independent of y: the null of "shift" holds.
%   "deadzone"     the dead zone of examples/deadzone_system: y depends on
%                  u(t-1) and on its own past; no null holds.
%   "linear"       a linear Gaussian process, y(t) = 0.6 y(t-1) + 0.8 u(t-1)
%                  + e, u an autoregression of its own: the null of
%                  "fourier" holds.
% SURROGATE "fourier" fits a model of y to the rows with qualitative_fit
% ("select", "quality", the same candidates, 4 classes) and tests it with
% qualitative_fit_significance; NAMED is then the p-value of the model's
% mask.
% The globals the search reads are put back.
names = {'qualms', 'repo', 'meth_search', 'miss_data'};
saved = cell(size(names));
declared = ismember(names, who('global'));
global qualms repo meth_search miss_data
for i = 1:numel(names)
  if declared(i)
    eval(sprintf('saved{i} = %s;', names{i}));
  end
end
qualms = 1; repo = 0; meth_search = 1; miss_data = -1;
cleanup = onCleanup(@() put_back(names, declared, saved)); %#ok<NASGU>
rows = 200;
p = NaN(4, runs);  % levels past the search's stay NaN
state = rand('twister');
rand('twister', first_seed);
generator = onCleanup(@() rand('twister', state)); %#ok<NASGU>
named = zeros(1, runs);
for i = 1:runs
  seed = first_seed + i - 1;
  switch system
    case 'independent'
      draws = rand(2 * rows, 1);
      y = draws(1:rows);
      u = draws(rows + 1:end);
    case 'dynamics'
      e = gaussian_draws(2 * rows + 100);
      y = filter(1, [1 -0.8], e(1:rows + 50));
      u = filter(1, [1 -0.5], e(rows + 51:end));
      y = y(51:end);
      u = u(51:end);
    case 'deadzone'
      [y, u] = deadzone_system(rows, seed);
    case 'linear'
      e = gaussian_draws(2 * rows + 100);
      u = filter(1, [1 -0.5], e(1:rows + 50));
      y = filter(1, [1 -0.6], [0; 0.8 * u(1:end - 1)] + 0.5 * e(rows + 51:end));
      u = u(51:end);
      y = y(51:end);
  end
  if strcmp(surrogate, 'fourier')
    state_warning = warning('off', 'qualitative_recode:outOfRange');
    model = qualitative_fit([y u], 'select', 'quality', 'classes', 4, 'qualms', 1);
    r = qualitative_fit_significance(model, [y u], n, 'seed', seed);
    warning(state_warning);
    p(1:numel(r.p), i) = r.p;
    named(i) = r.mask_p;
    continue;
  end
  [C, M] = recode([y u]);
  r = qualitative_significance(C, M, [-1 -1; -1 -1; 1 0], 0, n, 'surrogate', surrogate, 'seed', seed, ...
                               'mask', [0 0; -1 -2; 1 0]);
  p(:, i) = r.p;
  named(i) = r.mask_p;
end
end

function [C, M] = recode(X)
C = zeros(size(X));
M = zeros(size(X));
for j = 1:size(X, 2)
  [from, to] = qualitative_landmarks(X(:, j), 4);
  [C(:, j), M(:, j)] = qualitative_recode(X(:, j), from, to, 0, -1);
end
end

function e = gaussian_draws(count)
% Box and Muller from pairs of uniform draws.
draws = rand(2 * count, 1);
e = sqrt(-2 * log(draws(1:count))) .* cos(2 * pi * draws(count + 1:end));
end

function put_back(names, declared, saved)
for i = 1:numel(names)
  if declared(i)
    eval(sprintf('global %s; %s = saved{i};', names{i}, names{i}));
  else
    clear('global', names{i});
  end
end
end
