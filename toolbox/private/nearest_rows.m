function [near, weight] = nearest_rows(index, in_class, in_membership, in_side, neighbors)
% NEAREST_ROWS  The training rows that neighbors_forecast takes as the
% neighbors of each row of input triples, and their weights: NEAR(i,:)
% the rows of INDEX (training_index's order, the training order) nearest
% first, among equal distances the earlier row first, WEIGHT(i,:) their
% weights 1/(distance + 0.01). A row with fewer candidates than NEIGHBORS
% (a small group of input classes) has 0 in NEAR and NaN in WEIGHT after
% its last neighbor. The caller leaves out rows that read a missing class.
rows = size(in_class, 1);
near = zeros(rows, neighbors);
weight = NaN(rows, neighbors);
all_rows = (1:size(index.position, 1))';
for i = 1:rows
  inputs = in_class(i, :);
  position = inputs + in_side(i, :) .* (1 - in_membership(i, :));
  q = find(all(bsxfun(@eq, index.keys, inputs), 2), 1);
  if isempty(q)
    block = index.position;
    source = all_rows;
  else
    % The rows of a group lie together, in training order.
    at = index.first(q):index.first(q) + index.count(q) - 1;
    block = index.group_position(at, :);
    source = index.by_group(at);
  end
  distance = sqrt(sum(bsxfun(@minus, block, position) .^ 2, 2));
  count = min(neighbors, numel(distance));
  [distance, order] = sort(distance);
  near(i, 1:count) = source(order(1:count))';
  weight(i, 1:count) = 1 ./ (distance(1:count)' + 0.01);
end
end
