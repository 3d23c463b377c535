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
  % the same forecast as all of them, without a pass over all: the rows of
  % its group, read in place in the grouped triples (ROWS of
  % qualitative_neighbors), not copied.
  width = min(neighbors, size(index.class, 1));
  results = cell(count, 6);
  for i = 1:count
    q = find(all(bsxfun(@eq, index.keys, in_class(i, :)), 2), 1);
    if isempty(q)
      [results{i, :}] = qualitative_neighbors(index.class, index.membership, index.side, index.inputs, ...
                                              in_class(i, :), in_membership(i, :), in_side(i, :), neighbors);
    else
      first = index.first(q);
      [results{i, :}] = qualitative_neighbors(index.group_class, index.group_membership, index.group_side, ...
                                              index.inputs, in_class(i, :), in_membership(i, :), ...
                                              in_side(i, :), neighbors, [first, first + index.count(q) - 1]);
      near_rows = results{i, 4};
      found = near_rows > 0;
      near_rows(found) = index.by_group(near_rows(found));
      % As many columns as all rows give, row 0 beyond the group's.
      results{i, 4} = [near_rows, zeros(1, width - numel(near_rows))];
      results{i, 5} = [results{i, 5}, zeros(1, width - numel(results{i, 5}))];
      results{i, 6} = 0;
    end
  end
  if count == 1
    outputs = results;
  else
    outputs = cell(1, 6);
    for k = 1:6
      outputs{k} = vertcat(results{:, k});
    end
  end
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
