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
outputs = cell(1, max(nargout, 3));
[outputs{:}] = qualitative_neighbors(index.class, index.membership, index.side, index.inputs, in_class, ...
                                     in_membership, in_side, neighbors);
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
