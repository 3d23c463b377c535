% The three plug-ins against vectorised Octave expressions of the same
% formulas, in one run: regenerate and brastow at 10^6 rows, each pair of
% results asserted equal (bit for bit, NaN and -0 included) before it is
% timed; mexquendel on a search of 2 * 10^4 rows, whose Octave form sums in
% Octave's own order, so that its measures are asserted equal to within
% single-precision rounding. Not a test. Run from the project root after a
% release build:
%   cmake --preset release && cmake --build build-release -j8
%   octave-cli --eval "addpath(fullfile(pwd, 'build-release', 'mex')); run('bench/plugins_vs_octave.m')"
% Each time is the best of seven runs (three for the search), in milliseconds.

1;  % a script, with functions defined before their use

function t = best_ms(f, nout, runs = 7)
  t = inf;
  out = cell(1, nout);
  for run = 1:runs
    start = tic();
    [out{:}] = f();
    t = min(t, 1000 * toc(start));
  end
end

function same_bits(a, b, what)
  assert(isequal(size(a), size(b)), '%s: sizes differ', what);
  assert(isequal(typecast(a(:), 'uint64'), typecast(b(:), 'uint64')), '%s: values differ', what);
end

% regenerate's formulas: the class shapes from TO, each sample's shape by its
% class (FROM is 1:n, so the class is the column), the distance of its
% membership from the center, on the side of its side; missing samples get
% miss_data.
function v = regenerate_octave(class, membership, side, from, to, miss, shape)
  n = columns(to);
  lower = to(1, :);
  upper = to(2, :);
  width = upper - lower;
  center = (lower + upper) * 0.5;
  half = center - lower;
  center(n) = upper(n);
  half(n) = width(n);
  center(1) = lower(1);
  half(1) = width(1);
  if (shape == 0)
    spread = log(0.5) ./ (half .* half);
  else
    spread = width;
    spread([1 n]) = width([1 n]) + width([1 n]);
  end
  center = center(:);  % columns, so that indexing them by a column gives columns
  spread = spread(:);
  class = fix(class);
  missing = class == miss;
  class(missing) = 1;
  c = center(class);
  s = spread(class);
  if (shape == 0)
    d = sqrt(log(membership) ./ s);
  else
    d = s .* (1 - membership);
  end
  v = c + sign(fix(side)) .* d;
  v(missing) = miss;
end

% The mask row and column of every non-zero mask entry, and the order that
% puts them as model columns: inputs by number, then outputs by number.
function [r, col, p] = model_positions(mask)
  codes = fix(mask);
  n_in = nnz(codes < 0);
  [r, col] = find(codes);
  k = codes(codes != 0);
  order = zeros(numel(k), 1);
  order(k < 0) = -k(k < 0);
  order(k > 0) = n_in + k(k > 0);
  [~, p] = sort(order);
end

% brastow's formulas, as one index matrix of windows × model columns through
% which the samples are gathered; the windows with a missing class dropped.
function [c, u, s] = brastow_octave_index(class, membership, side, mask, miss)
  [r, col, p] = model_positions(mask);
  m = rows(class);
  index = (1:m - rows(mask) + 1)' + ((r(p) - 1) + (col(p) - 1) * m)';
  c = fix(class(index));
  keep = ! any(c == fix(miss), 2);
  c = c(keep, :);
  u = membership(index(keep, :));
  s = fix(side(index(keep, :)));
end

% brastow's formulas again, the fastest form we know: each model column a contiguous slice of its data
% column, starting at its mask row, and the windows with a missing class
% dropped (only when there are any).
function [c, u, s] = brastow_octave(class, membership, side, mask, miss)
  [r, col, p] = model_positions(mask);
  m = rows(class);
  depth = rows(mask);
  windows = m - depth + 1;
  c = zeros(windows, numel(p));
  u = c;
  s = c;
  for j = 1:numel(p)
    range = r(p(j)):r(p(j)) + windows - 1;
    c(:, j) = class(range, col(p(j)));
    u(:, j) = membership(range, col(p(j)));
    s(:, j) = side(range, col(p(j)));
  end
  c = fix(c);
  s = fix(s);
  drop = any(c == fix(miss), 2);
  if (any(drop))
    c = c(! drop, :);
    u = u(! drop, :);
    s = s(! drop, :);
  end
end

% The place value of each of the states of some sampling variables in the
% number of their combination, the first variable most significant.
function w = place_values(counts)
  w = flip(cumprod([1, flip(counts(2:end))]))(:);
end

% mexquendel's three measures of one candidate mask (sampling rows r and
% variables v, the k inputs first), over all its windows at once: the states
% of each sampling variable by unique, the membership mass of every (input
% state, output state) pair and the observations of every input state by
% accumarray.
function [H, U, Q] = evaluate_octave(class, membership, r, v, k, depth, qualms, miss)
  [m, n] = size(class);
  windows = m - depth + 1;
  index = (0:windows - 1)' + r + (v - 1) * m;
  c = class(index);
  u = membership(index);
  if (miss != 0)
    keep = ! any(c == miss, 2);
    c = c(keep, :);
    u = u(keep, :);
  end
  used = rows(c);
  entries = numel(r);
  states = ones(used, entries);
  counts = ones(1, entries);
  for j = 1:entries
    [list, ~, states(:, j)] = unique(c(:, j));
    counts(j) = max(numel(list), 1);
  end
  n_in = prod(counts(1:k));
  n_out = prod(counts(k + 1:end));
  input = 1 + (states(:, 1:k) - 1) * place_values(counts(1:k));
  output = 1 + (states(:, k + 1:end) - 1) * place_values(counts(k + 1:end));
  row_membership = double(min([ones(used, 1, 'single'), u], [], 2));
  mass = accumarray([input, output], row_membership, [n_in, n_out]);
  seen = accumarray(input, 1, [n_in, 1]);
  ratio = single(sum(min(seen, 5)) / (5 * n_in));
  row_mass = sum(mass, 2);
  q = mass ./ max(row_mass, realmin);
  p = row_mass / max(sum(row_mass), realmin);
  log2_constant = double(single(0.30103));
  terms = q .* log10(q + (q == 0)) / log2_constant;
  H = single(-sum(p .* sum(terms, 2)));
  largest = log10(n_out) / log2_constant;
  U = single(1);
  if (largest != 0)
    U = single(1 - double(H) / largest);
  end
  span = depth - min(r) + 1;
  if (qualms != 0)
    Q = ratio * U;
  else
    Q = single(double(U) / (span * entries * n / depth));
  end
end

% mexquendel's level search over the candidate inputs and outputs of MASKCAND
% (negative and positive entries), level by level, the first of equal
% qualities kept; the entropy, reduction and quality of each level's best.
function [H, U, Q] = search_octave(class, membership, maskcand, maxcomp, qualms, miss)
  [depth, n] = size(maskcand);
  by_rows = maskcand.';
  inputs = find(by_rows < 0)';
  outputs = find(by_rows > 0)';
  levels = maxcomp - numel(outputs);
  [H, U, Q] = deal(zeros(levels, 1));
  membership = single(membership);
  for k = 1:levels
    candidates = nchoosek(inputs, k);
    best = single(0);
    for i = 1:rows(candidates)
      positions = [candidates(i, :), outputs];
      r = floor((positions - 1) / n) + 1;
      v = positions - n * (r - 1);
      [h, u, q] = evaluate_octave(class, membership, r, v, k, depth, qualms, miss);
      if (q > best)
        best = q;
        [H(k), U(k), Q(k)] = deal(h, u, q);
      end
    end
  end
end

function same_measures(a, b, what)
  assert(max(abs(a(:) - b(:)) ./ max(abs(b(:)), 1)) < 1e-5, '%s: measures differ', what);
end

global miss_data memb_shape valida_dat
miss_data = -1;
valida_dat = 0;
m = 1e6;
rand('seed', 42);

printf('%-52s %12s %12s %10s\n', 'call (10^6 rows)', 'plug-in ms', 'Octave ms', 'ratio');
row = @(what, plugin, octave) printf('%-52s %12.2f %12.2f %9.2fx\n', what, plugin, octave, octave / plugin);

% regenerate: 5 classes, 1 % missing samples.
from = 1:5;
to = [0 10 20 30 40; 10 20 30 40 50];
class = floor(rand(m, 1) * 5) + 1;
class(rand(m, 1) < 0.01) = -1;
membership = 0.5 + 0.5 * rand(m, 1);
side = floor(rand(m, 1) * 3) - 1;
for shape = [0 1]
  memb_shape = shape;
  names = {'bell', 'triangle'};
  same_bits(regenerate(class, membership, side, from, to), ...
            regenerate_octave(class, membership, side, from, to, miss_data, shape), 'regenerate');
  plugin = best_ms(@() regenerate(class, membership, side, from, to), 1);
  octave = best_ms(@() regenerate_octave(class, membership, side, from, to, miss_data, shape), 1);
  row(sprintf('regenerate, %s shape', names{shape + 1}), plugin, octave);
end

% brastow: 3 variables of 5 classes, a mask of depth 2 with 4 model columns.
mask = [-1 -2 0; -3 0 1];
class = floor(rand(m, 3) * 5) + 1;
membership = 0.5 + 0.5 * rand(m, 3);
side = floor(rand(m, 3) * 3) - 1;
missing_class = class;
missing_class(rand(m, 3) < 0.01) = -1;
cases = {class, 'no missing class'; missing_class, '1 % missing classes'};
for i = 1:rows(cases)
  data = cases{i, 1};
  [c, u, s] = brastow(data, membership, side, mask);
  forms = {@brastow_octave_index, 'index matrix'; @brastow_octave, 'column slices'};
  plugin = best_ms(@() brastow(data, membership, side, mask), 3);
  for f = 1:rows(forms)
    [oc, ou, os] = forms{f, 1}(data, membership, side, mask, miss_data);
    same_bits(c, oc, 'brastow classes');
    same_bits(u, ou, 'brastow memberships');
    same_bits(s, os, 'brastow sides');
    octave = best_ms(@() forms{f, 1}(data, membership, side, mask, miss_data), 3);
    row(sprintf('brastow, %s; %s', cases{i, 2}, forms{f, 2}), plugin, octave);
  end
end

% mexquendel: 2 * 10^4 rows of 6 variables of 3 to 5 classes, depth 3, 17
% candidate inputs and 1 output, MAXCOMP 4 (833 masks), on one thread and on
% every core.
global qualms repo meth_search search_threads
qualms = 1;
repo = 0;
meth_search = 1;
rows_searched = 2e4;
class = floor(rand(rows_searched, 6) .* [3 4 5 3 4 5]) + 1;
membership = 0.5 + 0.5 * rand(rows_searched, 6);
maskcand = -ones(3, 6);
maskcand(3, 6) = 1;
[oh, ou, oq] = search_octave(class, membership, maskcand, 4, qualms, miss_data);
octave = best_ms(@() search_octave(class, membership, maskcand, 4, qualms, miss_data), 3, 3);
for threads = [1 0]
  search_threads = threads;
  [~, h, u, q, ~] = mexquendel(class, membership, maskcand, 4);
  same_measures(h, oh, 'mexquendel entropy');
  same_measures(u, ou, 'mexquendel reduction');
  same_measures(q, oq, 'mexquendel quality');
  plugin = best_ms(@() mexquendel(class, membership, maskcand, 4), 5);
  names = {'every core', 'one thread'};
  row(sprintf('mexquendel, 2 * 10^4 rows, 833 masks, %s', names{threads + 1}), plugin, octave);
end
clear -global search_threads
