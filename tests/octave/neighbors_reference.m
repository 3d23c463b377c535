function [class, membership, side] = neighbors_reference(c, m, s, inputs, in_class, in_membership, in_side, neighbors)
% NEIGHBORS_REFERENCE  The nearest-neighbor forecast written plainly in
% m-code, the reference of the MEX file qualitative_neighbors, called as it
% is: the training triples [C, M, S] (brastow's model, the first INPUTS
% columns the inputs), the input triples of the forecast rows and the number
% of neighbors. The nearest NEIGHBORS among the training rows of the same
% input classes (all rows when none has them), among equal distances the
% earlier row first, each weighted by 1/(distance + 0.01). For each output
% the class of the largest summed weight wins, the lowest class among equal
% sums; its position p is the weighted mean of the positions of the
% neighbors of that class, and the forecast is membership 1 - abs(p) (at
% least 0.5) and side sign(p).
persistent partial
if isempty(partial)
  % Octave's selection of the k-th smallest value, in linear time.
  partial = exist('nth_element') ~= 0; %#ok<EXIST>
end
index = group_rows(c, m, s, inputs);
rows = size(in_class, 1);
outputs = size(index.out_class, 2);
class = zeros(rows, outputs);
membership = ones(rows, outputs);
side = zeros(rows, outputs);
for i = 1:rows
  inputs = in_class(i, :);
  position = inputs + in_side(i, :) .* (1 - in_membership(i, :));
  q = find(all(bsxfun(@eq, index.keys, inputs), 2), 1);
  if isempty(q)
    block = index.position;
    out_class = index.out_class;
    out_position = index.out_position;
  else
    % The rows of a group lie together, in training order.
    at = index.first(q):index.first(q) + index.count(q) - 1;
    block = index.group_position(at, :);
    out_class = index.group_out_class(at, :);
    out_position = index.group_out_position(at, :);
  end
  squared = sum(bsxfun(@minus, block, position) .^ 2, 2);
  count = min(neighbors, numel(squared));
  near = (1:numel(squared))';
  if partial && numel(squared) > 4 * count
    % Only rows whose distance can be among the nearest, with a margin for
    % square roots that round equal: sorted as the full sort orders them.
    % NaN distances sort last; a NaN k-th one leaves all rows in.
    kth = nth_element(squared, count);
    if ~isnan(kth)
      near = find(squared <= kth * (1 + 8 * eps));
    end
  end
  distance = sqrt(squared(near));
  [distance, order] = sort(distance);
  near = near(order(1:count));
  weight = 1 ./ (distance(1:count) + 0.01);
  for o = 1:outputs
    % The summed weight of each class of the neighbors, the lowest class
    % first among equal sums.
    near_class = out_class(near, o);
    sorted = sort(near_class);
    if isnan(sorted(end))
      % NaN classes (a model that brastow did not give) count one by one,
      % as unique counts them.
      [classes, ~, which] = unique(near_class);
      score = accumarray(which(:), weight, [numel(classes), 1]);
      [~, best] = max(score);
      same = which == best;
    else
      classes = sorted([true; diff(sorted) ~= 0]);
      score = sum(bsxfun(@times, bsxfun(@eq, near_class, classes'), weight), 1);
      [~, best] = max(score);
      same = near_class == classes(best);
    end
    p = sum(weight(same) .* out_position(near(same), o)) / sum(weight(same));
    class(i, o) = classes(best);
    membership(i, o) = max(1 - abs(p), 0.5);
    side(i, o) = sign(p);
  end
end
end

function index = group_rows(c, m, s, inputs)
% The positions of the inputs and outputs, the rows of each combination of
% input classes, and those rows together, in training order.
in = 1:inputs;
out = inputs + 1:size(c, 2);
index.position = c(:, in) + s(:, in) .* (1 - m(:, in));
index.out_class = c(:, out);
index.out_position = s(:, out) .* (1 - m(:, out));
[index.keys, ~, group] = unique(c(:, in), 'rows');
% A stable sort keeps the rows of each group in training order.
[~, index.by_group] = sort(group);
counts = accumarray(group(:), 1, [size(index.keys, 1), 1]);
index.first = cumsum([1; counts(1:end - 1)]);
index.count = counts;
index.group_position = index.position(index.by_group, :);
index.group_out_class = index.out_class(index.by_group, :);
index.group_out_position = index.out_position(index.by_group, :);
end
