function [class, membership, side, near, weight, unseen] = neighbors_forecast(index, in_class, in_membership, ...
                                                                        in_side, neighbors)
% NEIGHBORS_FORECAST  The nearest-neighbor forecast of the outputs for each
% row of input triples, from the training rows of training_index, by the MEX
% file qualitative_neighbors (its help gives the rule). NEAR and WEIGHT are
% rows x min(NEIGHBORS, training rows): the neighbors of each forecast, as
% rows of the C that training_index was given (0 where a forecast has fewer),
% nearest first, and their weights; UNSEEN is true where no training row has
% the row's input classes. The caller leaves out rows that read a missing
% class.
count = size(in_class, 1);
if count > 0 && count <= 4
  % A forecast of a few rows, as many steps ahead forecast one at a time:
  % each from the training rows of its own input classes alone, which give
  % the same forecast as all of them, without a pass over all.
  results = cell(count, 6);
  for i = 1:count
    q = find(all(bsxfun(@eq, index.keys, in_class(i, :)), 2), 1);
    if isempty(q)
      rows = (1:size(index.class, 1))';
      [results{i, :}] = qualitative_neighbors(index.class, index.membership, index.side, index.inputs, ...
                                              in_class(i, :), in_membership(i, :), in_side(i, :), neighbors);
    else
      at = index.first(q):index.first(q) + index.count(q) - 1;
      rows = index.by_group(at);
      [results{i, :}] = qualitative_neighbors(index.group_class(at, :), index.group_membership(at, :), ...
                                              index.group_side(at, :), index.inputs, in_class(i, :), ...
                                              in_membership(i, :), in_side(i, :), neighbors);
      results{i, 6} = 0;
    end
    near_rows = results{i, 4};
    found = near_rows > 0;
    near_rows(found) = rows(near_rows(found));
    % As many columns as all rows give, row 0 beyond the group's.
    width = min(neighbors, size(index.class, 1));
    results{i, 4} = [near_rows, zeros(1, width - numel(near_rows))];
    results{i, 5} = [results{i, 5}, zeros(1, width - numel(results{i, 5}))];
  end
  outputs = arrayfun(@(k) vertcat(results{:, k}), 1:6, 'UniformOutput', false);
else
  outputs = cell(1, max(nargout, 3));
  [outputs{:}] = qualitative_neighbors(index.class, index.membership, index.side, index.inputs, in_class, ...
                                       in_membership, in_side, neighbors);
end
[class, membership, side] = outputs{1:3};
if nargout > 3
  near = outputs{4};
  found = near > 0;
  near(found) = index.rows(near(found));
end
if nargout > 4
  weight = outputs{5};
end
if nargout > 5
  unseen = outputs{6} ~= 0;
end
end
